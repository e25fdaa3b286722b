// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/FakeHotPlug.h"
#include "jobs/RecentJobs.h"
#include "platform/Factory.h"
#include "printers/PrintSystemWatch.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/Harness.h"
#include "support/JobClient.h"
#include "support/NotificationRecorder.h"
#include "support/PrivateBus.h"
#include "ui/TrayIcons.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The queue the tests share. The test of the missing queue uses another name, and tests that
// change this queue's device put it back at their end.
const QString queue = QStringLiteral("CaptureTar");
// Full paths, as /usr/sbin need not be on the search path of the user running the tests.
const QString cupsenable = QStringLiteral("/usr/sbin/cupsenable");
const QString cupsdisable = QStringLiteral("/usr/sbin/cupsdisable");
const QString captureLister = QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-capture");

} // namespace

// The app hidden in its tray, as it spends most of its life, against a private cupsd that sends its signals on a
// private system bus: the tray and the job list follow what the scheduler does, and kept jobs go once it is back.
class TrayStateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aPauseAndAResumeByAnotherProgramReachTheHiddenTray();
    void aJobToAPausedQueueIsQueuedThenCancelledByClearQueue();
    void keptJobsPrintAsSoonAsTheSchedulerIsBack();
    void withoutABusTheTrayStillFollowsAndItIsSaidOnce_data();
    void withoutABusTheTrayStillFollowsAndItIsSaidOnce();
    void aMissingQueueIsCreatedAgainAndTheKeptJobPrints_data();
    void aMissingQueueIsCreatedAgainAndTheKeptJobPrints();
    void aPrinterOutOfPaperIsToldFromTheHiddenTrayOnce();
    void aQueueStoppedAfterThePrinterWentAwayPrintsWhenItIsPluggedInAgain();

private:
    AppDelegate& startApp();
    QSystemTrayIcon* item() const { return m_h->delegate->findChild<QSystemTrayIcon*>(QStringLiteral("item")); }
    // Empty while there is no tray item, so the waits on it can start before the item exists.
    QString toolTip() const { return item() ? item()->toolTip() : QString(); }
    // Uses the item without a check; the tests call it after a tooltip has matched, which shows
    // that the item is there.
    bool showsIcon(ui::TrayVariant variant) const
    {
        return item()->icon().pixmap(22, 22).toImage() == ui::trayIcon(variant).pixmap(22, 22).toImage();
    }
    // Empty while the list or the row does not exist yet, so a wait can poll it from the moment a
    // job is sent.
    QString shownAt(int row) const
    {
        auto* jobs = m_h->delegate->findChild<jobs::RecentJobs*>(QStringLiteral("recentJobs"));
        return jobs && jobs->rowCount() > row ? jobs->index(row).data(jobs::RecentJobs::StateTextRole).toString()
                                              : QString();
    }
    QString queueActionLine() const
    {
        auto* line = m_h->find<QLabel>(QStringLiteral("queueActionLbl"));
        // The window is usually hidden in these tests, which makes isVisible() false for
        // everything in it; isHidden() tells whether the label itself was hidden.
        return line && !line->isHidden() ? line->text() : QString();
    }
    void sendJob(const QByteArray& bytes);
    void tool(const QString& program, const QStringList& arguments);

    // One scheduler serves the whole run, while the harness below it is rebuilt for each test;
    // what a test leaves in the scheduler is put right by init() and cleanup().
    CupsFixture m_cups;
    std::unique_ptr<Harness> m_h;
    // A desktop's notification server on a session bus of the test's own, for the tests that need one.
    std::unique_ptr<PrivateBus> m_session;
    std::unique_ptr<NotificationRecorder> m_recorder;
    std::unique_ptr<platform::Notifications> m_notifications;
};

void TrayStateTest::initTestCase()
{
    // The bus comes first: the scheduler connects to it when it starts and sends its signals
    // there.
    QVERIFY2(m_cups.startSystemBus(), qPrintable(m_cups.error()));
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(queue));
}

void TrayStateTest::init()
{
    // After a test that ended the bus: a scheduler that was on it does not reach the next one until it starts again.
    if (!m_cups.systemBusProcessId()) {
        QVERIFY2(m_cups.restartSystemBus(), qPrintable(m_cups.error()));
        // Stopping it makes the next check start it again, this time on the new bus.
        m_cups.stop();
    }
    if (!m_cups.processId())
        QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // A test may leave the queue paused; each one starts with it printing.
    tool(cupsenable, {queue});
    m_h = std::make_unique<Harness>();
    m_h->useRealCommands();
    m_h->services.paths.vendorBackend = captureLister;
    m_h->services.printSystemBus = m_cups.systemBusAddress();
    // Far beyond the test's waits: a kept job that prints did not wait for its next try.
    m_h->services.jobLimits.keptRetryFirst = 10min;
    m_h->services.jobLimits.keptRetryMax = 10min;
    m_h->services.jobLimits.lprWaitAtExit = 0ms;
    // With a printer and a finished setup remembered, the app comes up showing this queue's state
    // and not the setup.
    m_h->rememberPrinter(QStringLiteral("Capture"), QStringLiteral("capture:/"), queue);
    m_h->rememberSetupComplete(true);
}

void TrayStateTest::cleanup()
{
    // The app goes first, since its services may hold a plain pointer to m_notifications; then the
    // client, the recorder, and last the bus they are both on.
    m_h.reset();
    m_notifications.reset();
    m_recorder.reset();
    m_session.reset();
    // The exit status is not looked at: having nothing to cancel, or no scheduler to ask, is no
    // failure here.
    runTool(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
    // Captured jobs are counted from this folder, so a file left behind would show up in the next
    // test.
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

// Starts the app from what the harness holds at that moment, so a test changes m_h->services and
// the remembered printer before calling this.
AppDelegate& TrayStateTest::startApp()
{
    AppDelegate& app = m_h->restart();
    app.loadInterface();
    app.awakeFromNib();
    // The bus is reached from a thread of its own; what the scheduler does before that is not heard.
    auto* watch = app.findChild<printers::PrintSystemWatch*>(QStringLiteral("printSystemWatch"));
    // The QtTest checks return from the function they stand in without a value, which this
    // function, returning a reference, does not allow; the lambda gives them a void one.
    [&] {
        QVERIFY(watch);
        // A test that sets another bus address expects no connection, so the second condition lets
        // it through at once. Otherwise the diagnostics gathered so far are shown when the 5
        // seconds run out.
        QTRY_VERIFY2_WITH_TIMEOUT(watch->listening() || m_h->services.printSystemBus != m_cups.systemBusAddress(),
                                  qPrintable(m_h->diagnostics.join(QLatin1Char('\n'))), 5000);
    }();
    return app;
}

void TrayStateTest::sendJob(const QByteArray& bytes)
{
    // The port is read from the running app, so startApp() has to come before any job.
    JobClient client(m_h->delegate->jobPort(), bytes);
    client.start();
    client.join();
}

void TrayStateTest::tool(const QString& program, const QStringList& arguments)
{
    // Starts as a failure, so a program that never ran does not pass for one that succeeded. A
    // failed comparison ends this helper alone; the test is marked failed but goes on.
    int status = -1;
    runTool(program, arguments, &status);
    QCOMPARE(status, 0);
}

void TrayStateTest::aPauseAndAResumeByAnotherProgramReachTheHiddenTray()
{
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Idle"), 10000);
    QVERIFY(showsIcon(ui::TrayVariant::Shared));
    QVERIFY(!m_h->find(QStringLiteral("window"))->isVisible());

    // A pause the user asked the app for is no news.
    m_h->find<QPushButton>(QStringLiteral("pauseResumeButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Paused"), 5000);
    QVERIFY(showsIcon(ui::TrayVariant::Waiting));

    // Run outside the app, so the change can reach the tray only by way of the scheduler.
    tool(cupsenable, {queue});
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Idle"), 2000);
    QVERIFY(showsIcon(ui::TrayVariant::Shared));

    tool(cupsdisable, {queue});
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Paused"), 2000);
    QVERIFY(showsIcon(ui::TrayVariant::Waiting));
    // Two notices, in this order, for the two changes made by the command line tools. The pause
    // from the button came before them and would stand first in the list had it been told.
    QTRY_COMPARE(m_h->notifications.summaries(),
                 (QStringList{QStringLiteral("Printing again"), QStringLiteral("Printing stopped")}));
    QCOMPARE(m_h->notifications.shown.last().body,
             QStringLiteral("Capture stopped printing. Jobs wait in its queue until it is resumed."));

    // A click on the notice opens the main window.
    m_h->notifications.click();
    QTRY_VERIFY(m_h->find(QStringLiteral("window"))->isVisible());
}

void TrayStateTest::aJobToAPausedQueueIsQueuedThenCancelledByClearQueue()
{
    // Paused before the app starts, so the first status it reads must already say so.
    tool(cupsdisable, {queue});
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Paused"), 10000);
    sendJob("%!PS a job for a paused queue\n");
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(0), QStringLiteral("queued"), 10000);
    // The state and the count of waiting jobs are joined in one line; the count goes again once
    // the queue is cleared.
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Paused \u00b7 1 job in the queue"), 3000);

    auto* clear = m_h->find<QPushButton>(QStringLiteral("clearQueueButton"));
    QVERIFY(clear);
    // The button follows the status the app has read, so it may become usable a little after the
    // job is listed.
    QTRY_VERIFY(clear->isEnabled());
    clear->click();
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(0), QStringLiteral("cancelled"), 3000);
    QCOMPARE(queueActionLine(), QStringLiteral("Cleared 1 job from the queue."));
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Paused"), 3000);
    QCOMPARE(m_h->find<QLabel>(QStringLiteral("statusLbl"))->text(), QStringLiteral("Paused"));
    // The job was cancelled in the queue: the capture backend received nothing of it.
    QVERIFY(m_cups.capturedJobs().isEmpty());
}

void TrayStateTest::keptJobsPrintAsSoonAsTheSchedulerIsBack()
{
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Idle"), 10000);

    m_cups.stop();
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Print service not running"), 3000);
    QVERIFY(showsIcon(ui::TrayVariant::Error));
    // There is no scheduler to hand the job to, so the app has to hold it itself.
    sendJob("%!PS kept while the scheduler is away\n");
    // A kept job's text goes on after a colon with more detail; the part before the first colon is
    // compared.
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(0).section(QLatin1Char(':'), 0, 0), QStringLiteral("kept"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(),
                              QStringLiteral("Tarnova\nCapture: Print service not running \u00b7 1 kept job"), 3000);

    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // The first retry is set to 10 minutes, so a job printed within 10 seconds was sent because
    // the scheduler came back. The bytes must be those that were sent.
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs(), QList<QByteArray>{"%!PS kept while the scheduler is away\n"},
                              10000);
    // An exact match, so the count of kept jobs has to be gone as well.
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Idle"), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(0), QStringLiteral("printed"), 5000);
}

void TrayStateTest::withoutABusTheTrayStillFollowsAndItIsSaidOnce_data()
{
    QTest::addColumn<bool>("lost");
    QTest::newRow("none at start") << false;
    QTest::newRow("the bus ended while the app runs") << true;
}

void TrayStateTest::withoutABusTheTrayStillFollowsAndItIsSaidOnce()
{
    QFETCH(bool, lost);
    // A socket path in the harness's own folder where no bus listens, so the connection fails from
    // the start.
    if (!lost)
        m_h->services.printSystemBus = QStringLiteral("unix:path=") + m_h->root.filePath(QStringLiteral("no-bus"));
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Idle"), 10000);
    if (lost) {
        // While the bus runs there is nothing to report, so the message counted below comes from
        // its end.
        QVERIFY(m_h->diagnostics.filter(QStringLiteral("print scheduler's signals not received")).isEmpty());
        // SIGKILL leaves the bus no chance to say goodbye. The next init() finds it gone and
        // starts both the bus and the scheduler again.
        QVERIFY(::kill(pid_t(m_cups.systemBusProcessId()), SIGKILL) == 0);
    }
    QTRY_COMPARE(m_h->diagnostics.filter(QStringLiteral("print scheduler's signals not received")).size(), 1);

    // Each job has the status read again, as before the scheduler's signals.
    tool(cupsdisable, {queue});
    sendJob("%!PS a job without the scheduler's signals\n");
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Paused \u00b7 1 job in the queue"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(0), QStringLiteral("queued"), 10000);
    // Still one: the job and the status read it caused did not report the missing signals a second
    // time.
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("print scheduler's signals not received")).size(), 1);
}

void TrayStateTest::aMissingQueueIsCreatedAgainAndTheKeptJobPrints_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the tray's menu") << QStringLiteral("tray");
    QTest::newRow("the window's button") << QStringLiteral("button");
    QTest::newRow("the printer chosen again") << QStringLiteral("list");
    QTest::newRow("the notification's action") << QStringLiteral("notification");
}

void TrayStateTest::aMissingQueueIsCreatedAgainAndTheKeptJobPrints()
{
    QFETCH(QString, how);
    // The skip covers all four rows; cleanup() still runs after it.
    if (::geteuid() != 0)
        QSKIP("lpadmin against the test scheduler needs root");
    const QString missing = QStringLiteral("CaptureAgainTar");
    // Clears what an interrupted run may have left. Usually there is no such queue and the command
    // fails, so its status is not checked.
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), missing});
    platform::AdministratorShellSettings root;
    root.alreadyRoot = true;
    const std::unique_ptr<platform::AdministratorShell> shell = platform::makeAdministratorShell(root);
    // Administrator commands are passed on to a real shell, told that it is root already, so that
    // lpadmin really creates the queue.
    m_h->adminShell.forwardTo = shell.get();
    // The queue's device is the printer's URI with an option the installation adds: the capture folder's name.
    const QString backend = QStringLiteral("capture:") + m_cups.dir() + QStringLiteral("/again");
    const QString printed = m_cups.dir() + QStringLiteral("/again&Opt=BXVG");
    QDir(printed).removeRecursively();
    QVERIFY(QDir().mkpath(printed));
    // The scheduler runs backends as an unprivileged user, not as the root that made this folder,
    // so others need write access for the job file to appear.
    QVERIFY(QFile::setPermissions(printed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther |
                                               QFileDevice::ExeOther));
    // The answer has the form backends use to list devices: class, URI, make and model, then a
    // description. The URI is the one remembered below, so the app finds its printer among those
    // listed.
    m_h->runner.canned[m_h->services.paths.vendorBackend] =
        FakeRunner::output(QStringLiteral("direct %1 \"Capture Again\" \"Capture Again\" \"\" \"\"\n").arg(backend));
    m_h->rememberPrinter(QStringLiteral("Capture Again"), backend, missing);
    // The action on a notice is tested through a real bus and a recording server. All of it must
    // stand before startApp(), which takes the services as they are.
    if (how == QLatin1String("notification")) {
        m_session = std::make_unique<PrivateBus>();
        QVERIFY2(m_session->start(), qPrintable(m_session->error()));
        m_recorder = std::make_unique<NotificationRecorder>(m_session->address());
        QVERIFY(m_recorder->own());
        m_notifications = platform::makeNotifications(m_session->address(), [](const QString&) {});
        m_h->services.notifications = m_notifications.get();
    }

    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture Again: Queue missing"), 10000);
    auto* menu = m_h->find<QMenu>(QStringLiteral("trayMenu"));
    // The action can be found as a child of the menu whether or not it is offered; being in
    // menu->actions() is what shows it, here and at the end.
    auto* create = menu->findChild<QAction*>(QStringLiteral("createQueueAction"));
    auto* button = m_h->find<QPushButton>(QStringLiteral("createQueueButton"));
    QVERIFY(menu->actions().contains(create));
    QVERIFY(!button->isHidden());
    sendJob("%!PS kept while the queue is missing\n");
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(0).section(QLatin1Char(':'), 0, 0), QStringLiteral("kept"), 10000);

    if (how == QLatin1String("notification")) {
        // Told once, with the action; the job kept for the missing queue adds nothing.
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder->summaries(), QStringList{QStringLiteral("Print queue missing")}, 5000);
        const NotificationRecorder::Received told = m_recorder->received.first();
        QCOMPARE(told.body, QStringLiteral("The print queue for Capture Again does not exist. Jobs for it are kept "
                                           "until the queue is created."));
        QVERIFY(told.actions.contains(QStringLiteral("Create Queue")));
        // The id reaches the app with the answer to its call, which may come after the server's own signals.
        QTest::qWait(200);
        // Notification actions come as a flat list of key and label in turn. With the label at
        // index 1, for example, its key is at index 0, and it is the key that the server sends
        // back.
        m_recorder->invoke(0, told.actions.at(told.actions.indexOf(QStringLiteral("Create Queue")) - 1));
    } else if (how == QLatin1String("tray")) {
        create->trigger();
    } else if (how == QLatin1String("button")) {
        button->click();
    } else {
        auto* list = m_h->find<QComboBox>(QStringLiteral("printersPopup"));
        QTRY_VERIFY(list->count() > 0);
        // The entry is looked up by the URI stored as its data, not by the text shown.
        const int index = list->findData(backend);
        QVERIFY(index >= 0);
        list->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the test emits it.
        emit list->activated(index);
    }
    // Whichever way the queue was created, the kept job must then go out by itself, and once.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(printed).entryList({QStringLiteral("job-*")}, QDir::Files).size(), 1, 10000);
    // The device shown by lpstat must hold the printer's URI; the added option follows it, so this
    // looks for a part and not for equality.
    QVERIFY(runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), missing}).contains(backend));
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture Again: Idle"), 5000);
    QVERIFY(!menu->actions().contains(create));
    QVERIFY(button->isHidden());
    QCOMPARE(queueActionLine(), QStringLiteral("The queue of Capture Again is in place."));
    QVERIFY(m_h->alerts.shown.isEmpty());
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), missing});
}

QTEST_MAIN(TrayStateTest)
void TrayStateTest::aPrinterOutOfPaperIsToldFromTheHiddenTrayOnce()
{
    // A printer that runs out of paper during a job and says so, as backends do on their standard error.
    const char* const paperless = "#!/bin/sh\n[ $# -eq 0 ] && exit 0\necho 'STATE: +media-empty-warning' >&2\n"
                                  "cat > /dev/null\n";
    // A backend run without arguments is being asked for its devices, so the script leaves at
    // once. With a job it reports the reason and reads all the data, so the job finishes while the
    // reason stays on the queue.
    QVERIFY(writeFile(QDir(m_cups.backendDir()).filePath(QStringLiteral("paperless")), paperless, programMode));
    // For a queue that exists, this changes its device and leaves the rest.
    tool(QStringLiteral("/usr/sbin/lpadmin"),
         {QStringLiteral("-p"), queue, QStringLiteral("-v"), QStringLiteral("paperless:/")});
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Idle"), 10000);
    sendJob("the first job\n");
    QTRY_VERIFY_WITH_TIMEOUT(m_h->notifications.summaries().contains(QStringLiteral("The printer is out of paper")),
                             5000);
    QCOMPARE(m_h->notifications.shown.last().body, QStringLiteral("Load paper into Capture."));
    // Still out of paper at the next job: not told again.
    sendJob("the second job\n");
    // No jobs listed means that the second one has been through the backend; the short wait after
    // it gives a second notice the time to arrive before they are counted.
    QTRY_VERIFY_WITH_TIMEOUT(runTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}).isEmpty(), 5000);
    QTest::qWait(500);
    QCOMPARE(m_h->notifications.summaries().count(QStringLiteral("The printer is out of paper")), 1);
    QVERIFY(!m_h->find(QStringLiteral("window"))->isVisible());

    // The app ends before its queue is deleted, so it does not see the queue go missing.
    m_h.reset();
    // The queue goes, and with it the reason it keeps; the next test finds it as it was.
    tool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), queue});
    QVERIFY(m_cups.addCaptureQueue(queue));
}

void TrayStateTest::aQueueStoppedAfterThePrinterWentAwayPrintsWhenItIsPluggedInAgain()
{
    // The printer's backend fails while FOLDER/gone is there and asks the scheduler to stop the queue; the vendor
    // backend lists the printer while FOLDER/attached is there.
    const QString folder = m_cups.captureDir();
    const QByteArray unplugging = "#!/bin/sh\n[ $# -eq 0 ] && exit 0\n[ -e " + QFile::encodeName(folder) +
                                  "/gone ] && exit 4\ncat > " + QFile::encodeName(folder) + "/job-$1\n";
    // Without the file "gone" the script writes its input to job- and the job's number, its first
    // argument, so job 12 becomes job-12 in the folder the fixture reads.
    QVERIFY(writeFile(QDir(m_cups.backendDir()).filePath(QStringLiteral("unplugging")), unplugging, programMode));
    // The listing program has a folder of its own, which is removed with its contents when the
    // test ends.
    QTemporaryDir lister;
    const QByteArray listing =
        "#!/bin/sh\n[ -e " + QFile::encodeName(folder) +
        "/attached ] && echo 'direct capture:/ \"Capture Make\" \"Capture\" \"\" \"\"'\nexit 0\n";
    QVERIFY(writeFile(lister.filePath(QStringLiteral("vusb")), listing, programMode));
    m_h->services.paths.vendorBackend = lister.filePath(QStringLiteral("vusb"));
    FakeHotPlug hotPlug;
    m_h->services.hotPlug = &hotPlug;
    QVERIFY(writeFile(folder + QStringLiteral("/attached"), {}));
    // The queue prints through the failing backend, while the remembered printer keeps the URI
    // capture:/ that the listing program reports.
    tool(QStringLiteral("/usr/sbin/lpadmin"),
         {QStringLiteral("-p"), queue, QStringLiteral("-v"), QStringLiteral("unplugging:/")});
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(toolTip(), QStringLiteral("Tarnova\nCapture: Idle"), 10000);

    QFile::remove(folder + QStringLiteral("/attached"));
    // Both files are changed before the job is sent, so that the backend fails at its first try
    // and the printer is no longer listed.
    QVERIFY(writeFile(folder + QStringLiteral("/gone"), {}));
    sendJob("a job for the printer that went away\n");
    // Only the beginning is compared, as the count of waiting jobs may follow the state.
    QTRY_VERIFY_WITH_TIMEOUT(toolTip().startsWith(QStringLiteral("Tarnova\nCapture: Stopped")), 5000);
    QTRY_VERIFY(m_h->diagnostics.join(QLatin1Char('\n')).contains(QLatin1String("stopped by the print system")));

    QFile::remove(folder + QStringLiteral("/gone"));
    QVERIFY(writeFile(folder + QStringLiteral("/attached"), {}));
    // The files come first: by the time the app hears of the plugging in, the printer must be
    // listed and the backend must work again.
    hotPlug.plug();
    QTRY_VERIFY_WITH_TIMEOUT(m_h->notifications.summaries().contains(QStringLiteral("Printer resumed")), 5000);
    // The job that failed stayed in the stopped queue and prints once the queue is resumed,
    // without being sent again.
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(toolTip().startsWith(QStringLiteral("Tarnova\nCapture: Idle")), 5000);
    QVERIFY(!m_h->find(QStringLiteral("window"))->isVisible());
    // One notice says it prints again, not two.
    QCOMPARE(m_h->notifications.summaries().count(QStringLiteral("Printing again")), 0);
    QVERIFY(m_h->diagnostics.join(QLatin1Char('\n')).contains(QLatin1String("started again")));

    // The services hold the address of hotPlug, a local of this test, so the app ends here while
    // that still exists, and before its queue is deleted.
    m_h.reset();
    QFile::remove(folder + QStringLiteral("/attached"));
    tool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), queue});
    // The other tests need the queue with its capture device, so it is made anew in place of the
    // one changed above.
    QVERIFY(m_cups.addCaptureQueue(queue));
}

#include "test_traystate.moc"
