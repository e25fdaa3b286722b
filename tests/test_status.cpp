// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PlatformPaths.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/Harness.h"
#include "support/JobClient.h"
#include "ui/StatusImages.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// A backend that fails every job the way a printer in trouble does: its message, then the failure status.
const char* const failingBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then exit 0; fi
echo 'ERROR: the device is on fire' >&2
exit 1
)";

// What is done to the queue before the panel is read again. The numeric value goes into the
// queue's name, so no two situations share a queue: Paused uses Status0Tar and QueueRemoved uses
// Status5Tar.
enum class Situation {
    Paused,
    DisabledWithReason,
    StoppedByBackendError,
    HeldBySender,
    HeldForRetry,
    QueueRemoved,
};

// The dot beside the status text, as told from its pixels. None stands for a label with no picture
// or one that matches none of the known pictures.
enum class Image {
    None,
    Available,
    Partial,
    Unavailable,
};

// The button names what a press would do, so "Resume Printer" is the title expected while the
// queue is stopped or paused.
const QString pauseTitle = QStringLiteral("Pause Printer");
const QString resumeTitle = QStringLiteral("Resume Printer");

} // namespace

Q_DECLARE_METATYPE(Situation)
Q_DECLARE_METATYPE(Image)

// The status display against a private cupsd and the real print tools: what the print system says is what the panel
// shows, and it follows the print system by itself while the window is shown.
class StatusTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests, and init() and cleanup() around each test and each
    // data row. The cupsd is therefore shared, while the harness is new every time.
    void initTestCase();
    void init();
    void cleanup();

    void panelShowsWhatThePrintSystemSays_data();
    void panelShowsWhatThePrintSystemSays();
    void stoppedSchedulerIsShownAsSuch();
    void aLongReasonIsCutWithItsWholeTextInTheToolTip();
    void shownWindowFollowsOutsideChangesAndHiddenReadsNothing();
    void shownWindowFollowsThePrinterBeingPluggedIn();
    void jobsRefreshTheStatusWhileHidden();

private:
    // A new controller whose remembered, set-up printer has `queue`, listed by the vendor backend stand-in.
    AppDelegate& startWith(const QString& queue);
    // What the vendor backend stand-in lists: the printer of `queue`, or nothing.
    void listPrinter(const QString& queue);
    void addQueue(const QString& queue, const QString& uri, const QStringList& options = {});
    void submit(const QString& queue, const QStringList& options = {});
    QString jobsOf(const QString& queue) const;
    // Counts the runs that the harness's runner has noted since init(), so tests compare counts to
    // tell whether the controller started a command.
    qsizetype commandsOf(const QString& program) const { return m_h->runner.callsOf(program).size(); }
    QLabel* statusLbl() const { return m_h->find<QLabel>(QStringLiteral("statusLbl")); }
    QPushButton* pauseResumeButton() const { return m_h->find<QPushButton>(QStringLiteral("pauseResumeButton")); }
    QWidget* window() const { return m_h->find(QStringLiteral("window")); }
    Image shownImage() const;

    CupsFixture m_cups;
    std::unique_ptr<Harness> m_h;
    QString m_listing;
    // Queues made in the shared cupsd by the current test, kept so that cleanup() can remove them.
    QStringList m_queues;
};

// CUPS picks a backend by the scheme of the device URI, so installing this script as `failing` is
// what makes queues at `failing:/` fail their jobs.
void StatusTest::initTestCase()
{
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QTemporaryDir source;
    const QString failing = source.filePath(QStringLiteral("failing"));
    QVERIFY(writeFile(failing, failingBackend, programMode));
    QVERIFY(m_cups.installBackend(QStringLiteral("failing"), failing));
}

void StatusTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->useRealCommands();
    // The vendor backend stand-in lists whatever the test wrote last.
    m_listing = m_h->root.filePath(QStringLiteral("listing"));
    QVERIFY(writeFile(m_listing, QByteArray()));
    QVERIFY(QDir().mkpath(QFileInfo(m_h->services.paths.vendorBackend).path()));
    QVERIFY(writeFile(m_h->services.paths.vendorBackend, "#!/bin/sh\ncat '" + QFile::encodeName(m_listing) + "'\n",
                      programMode));
    // Short intervals let the panel's own reading happen many times within the default patience of
    // the QTRY macros.
    m_h->services.statusInterval = 100ms;
    m_h->services.listingInterval = 100ms;
}

// The harness goes first, so that no controller is still reading the queues while they are
// removed. Exit statuses are not looked at, because a queue may be gone already, as in the row
// that removes it.
void StatusTest::cleanup()
{
    m_h.reset();
    for (const QString& queue : std::exchange(m_queues, {})) {
        runTool(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
        runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), queue});
    }
}

// The printer and the finished setup are remembered before restart(), so that the new controller
// finds them. The remembered address, `capture:/` plus the queue's name, is the one listPrinter()
// writes; the queue's own address in CUPS may differ, such as `failing:/`. The job service is not
// started here: a test that needs it calls awakeFromNib() itself.
AppDelegate& StatusTest::startWith(const QString& queue)
{
    listPrinter(queue);
    m_h->rememberPrinter(queue, QStringLiteral("capture:/") + queue, queue);
    m_h->rememberSetupComplete(true);
    AppDelegate& app = m_h->restart();
    app.loadInterface();
    app.getSettings();
    return app;
}

// The queue's name has to end in three letters that can be cut off. PlugTar gives the line `direct
// capture:/PlugTar "Capture" "Plug" "" ""`. The address must stay the same as in startWith(),
// since printers are matched by device URI.
void StatusTest::listPrinter(const QString& queue)
{
    if (queue.isEmpty()) {
        QVERIFY(writeFile(m_listing, QByteArray()));
        return;
    }
    // The queue's name is the printer's cleaned name with "Tar" after it.
    const QString line = QStringLiteral(R"(direct capture:/%1 "Capture" "%2" "" "")").arg(queue, queue.chopped(3));
    QVERIFY(writeFile(m_listing, line.toUtf8() + '\n'));
}

// `-E` has to come after `-p`: there it enables the queue and has it accept jobs, while ahead of
// it lpadmin takes it as a request for encryption. The queue is noted for cleanup() only once
// lpadmin has succeeded. A failed check here leaves this helper, not the test that called it.
void StatusTest::addQueue(const QString& queue, const QString& uri, const QStringList& options)
{
    int status = -1;
    runTool(QStringLiteral("/usr/sbin/lpadmin"),
            QStringList{QStringLiteral("-p"), queue, QStringLiteral("-v"), uri, QStringLiteral("-E")} + options,
            &status);
    QCOMPARE(status, 0);
    m_queues.append(queue);
}

// Success means that the scheduler has accepted the job, not that a backend has run. A caller that
// needs the backend's result has to wait for it through jobsOf().
void StatusTest::submit(const QString& queue, const QStringList& options)
{
    const QString file = m_h->root.filePath(QStringLiteral("job.txt"));
    QVERIFY(writeFile(file, "a job\n"));
    int status = -1;
    runTool(QStringLiteral("lp"), QStringList{QStringLiteral("-d"), queue} + options + QStringList{file}, &status);
    QCOMPARE(status, 0);
}

// The long form is asked for because it includes the state reasons, such as `printer-stopped`,
// that the tests wait for.
QString StatusTest::jobsOf(const QString& queue) const
{
    return runTool(QStringLiteral("lpstat"), {QStringLiteral("-l"), QStringLiteral("-o"), queue});
}

// Finds the picture by drawing each known one at the label's own pixel ratio and comparing the
// images. With another ratio the sizes could differ and nothing would match. The null check keeps
// a label without a picture from equalling a picture that failed to load.
Image StatusTest::shownImage() const
{
    const auto* statusImg = m_h->find<QLabel>(QStringLiteral("statusImg"));
    const QImage shown = statusImg->pixmap().toImage();
    const qreal ratio = statusImg->devicePixelRatioF();
    const QList<QPair<ui::StatusImage, Image>> images{{ui::StatusImage::Available, Image::Available},
                                                      {ui::StatusImage::PartiallyAvailable, Image::Partial},
                                                      {ui::StatusImage::Unavailable, Image::Unavailable}};
    for (const auto& [image, name] : images) {
        if (!shown.isNull() && ui::statusPixmap(image, ratio).toImage() == shown)
            return name;
    }
    return Image::None;
}

void StatusTest::panelShowsWhatThePrintSystemSays_data()
{
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Image>("image");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("title");
    // Each starts from the panel showing the queue idle: "Idle", green, "Pause Printer", enabled.
    QTest::newRow("a pause stays a pause") << Situation::Paused << "Paused" << Image::Partial << true << resumeTitle;
    // Unlike the bare pause above, a disabling that carries a reason is shown as a stop, with the
    // reason after it and the red picture's state.
    QTest::newRow("disabled from outside with a reason")
        << Situation::DisabledWithReason << "Stopped: Out of paper" << Image::Unavailable << true << resumeTitle;
    // The text comes from the backend's error output: `ERROR: the device is on fire` reaches the
    // panel without its prefix.
    QTest::newRow("stopped by the print system after a backend error")
        << Situation::StoppedByBackendError << "Stopped: the device is on fire" << Image::Unavailable << true
        << resumeTitle;
    // A held job leaves the queue itself running, so the button still offers a pause.
    QTest::newRow("a job held by its sender")
        << Situation::HeldBySender << "Held: on hold until released" << Image::Partial << true << pauseTitle;
    // The same backend error as in the stopped row, but under the retry policy the job is held and
    // the queue goes on.
    QTest::newRow("a job held for a retry after a backend error")
        << Situation::HeldForRetry << "Held: the device is on fire" << Image::Partial << true << pauseTitle;
    // With no queue left to act on, the button is disabled.
    QTest::newRow("the queue removed") << Situation::QueueRemoved << "Queue missing" << Image::Unavailable << false
                                       << pauseTitle;
}

void StatusTest::panelShowsWhatThePrintSystemSays()
{
    QFETCH(Situation, situation);
    QFETCH(QString, text);
    QFETCH(Image, image);
    QFETCH(bool, enabled);
    QFETCH(QString, title);
    const QString queue = QStringLiteral("Status%1Tar").arg(int(situation));
    const bool failing = situation == Situation::StoppedByBackendError || situation == Situation::HeldForRetry;
    // Decides what CUPS does once the backend fails: `stop-printer` stops the whole queue,
    // `retry-job` keeps the job for a later attempt. For queues on the capture backend, whose rows
    // do not rest on a failure, the choice plays no part.
    const QString policy =
        situation == Situation::StoppedByBackendError ? QStringLiteral("stop-printer") : QStringLiteral("retry-job");
    addQueue(queue, failing ? QStringLiteral("failing:/") : QStringLiteral("capture:") + m_cups.captureDir(),
             {QStringLiteral("-o"), QStringLiteral("printer-error-policy=") + policy});
    AppDelegate& app = startWith(queue);
    // Settling on "Idle" first shows that what is read later comes from the situation and was not
    // there from the start.
    app.refreshStatusPressed();
    QVERIFY(m_h->settle());
    QCOMPARE(statusLbl()->text(), QStringLiteral("Idle"));
    QCOMPARE(shownImage(), Image::Available);
    QVERIFY(pauseResumeButton()->isEnabled());

    switch (situation) {
    case Situation::Paused:
        runTool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
        break;
    case Situation::DisabledWithReason:
        runTool(QStringLiteral("/usr/sbin/cupsdisable"), {QStringLiteral("-r"), QStringLiteral("Out of paper"), queue});
        break;
    case Situation::StoppedByBackendError:
        submit(queue);
        // `lp` returns before the backend has run and failed, so the test waits for the scheduler
        // to record the outcome. The limit is 20 seconds, as starting the job's programs can
        // outlast the macro's default of five.
        QTRY_VERIFY_WITH_TIMEOUT(jobsOf(queue).contains(QLatin1String("printer-stopped")), 20000);
        break;
    case Situation::HeldBySender:
        // The hold is part of the request, so the job is held from the moment it is accepted and
        // there is nothing to wait for.
        submit(queue, {QStringLiteral("-H"), QStringLiteral("hold")});
        break;
    case Situation::HeldForRetry:
        submit(queue);
        // This reason appears once the failed job has been put back for a retry. Reading the panel
        // earlier could find the job still printing.
        QTRY_VERIFY_WITH_TIMEOUT(jobsOf(queue).contains(QLatin1String("resources-are-not-ready")), 20000);
        break;
    case Situation::QueueRemoved:
        runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), queue});
        break;
    }
    // The test never opens the window, so it asks for the reading itself and then waits for the
    // commands to end.
    app.refreshStatusPressed();
    QVERIFY(m_h->settle());
    QCOMPARE(statusLbl()->text(), text);
    QCOMPARE(shownImage(), image);
    QCOMPARE(pauseResumeButton()->isEnabled(), enabled);
    QCOMPARE(pauseResumeButton()->text(), title);
}

// Stops the cupsd that the whole class shares, so the start further down serves the later tests as
// well as the checks that follow it.
void StatusTest::stoppedSchedulerIsShownAsSuch()
{
    addQueue(QStringLiteral("SchedulerTar"), QStringLiteral("capture:") + m_cups.captureDir());
    AppDelegate& app = startWith(QStringLiteral("SchedulerTar"));
    app.refreshStatusPressed();
    QVERIFY(m_h->settle());
    QCOMPARE(statusLbl()->text(), QStringLiteral("Idle"));

    // Shows that a scheduler was running, so that the zero after stop() means it has ended.
    const qint64 scheduler = m_cups.processId();
    QVERIFY(scheduler > 0);
    m_cups.stop();
    QVERIFY(m_cups.processId() == 0);
    app.refreshStatusPressed();
    QVERIFY(m_h->settle());
    QCOMPARE(statusLbl()->text(), QStringLiteral("Print service not running"));
    QCOMPARE(shownImage(), Image::Unavailable);
    // A pause could not be carried out without the scheduler, so the button must not offer one.
    QVERIFY(!pauseResumeButton()->isEnabled());

    // Once the scheduler is back, so is the queue it kept.
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    app.refreshStatusPressed();
    QVERIFY(m_h->settle());
    QCOMPARE(statusLbl()->text(), QStringLiteral("Idle"));
    QCOMPARE(shownImage(), Image::Available);
    QVERIFY(pauseResumeButton()->isEnabled());
}

// The queue is disabled before the controller exists, so the long reason is there at its first
// reading.
void StatusTest::aLongReasonIsCutWithItsWholeTextInTheToolTip()
{
    const QString queue = QStringLiteral("ReasonTar");
    addQueue(queue, QStringLiteral("capture:") + m_cups.captureDir());
    const QString reason = QStringLiteral("The paper tray is empty and the cover over the toner is open, please see "
                                          "to both before printing again");
    runTool(QStringLiteral("/usr/sbin/cupsdisable"), {QStringLiteral("-r"), reason, queue});
    AppDelegate& app = startWith(queue);
    app.statusItemClicked();
    QTRY_VERIFY(window()->isVisible());
    // The label's width is only worth checking once the window is on screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // text() gives the whole reason even though the label has no room for it, so the cutting has
    // to be checked by width and tool tip.
    QTRY_COMPARE(statusLbl()->text(), QStringLiteral("Stopped: ") + reason);

    // On screen it stays within its room beside the dot, and pointing at it shows the whole of it.
    QVERIFY2(statusLbl()->width() <= 260, qPrintable(QString::number(statusLbl()->width())));
    const QPoint inside = statusLbl()->rect().center();
    // The event is sent straight to the label in place of moving the pointer, which would depend
    // on the desktop and the tool tip delay.
    QHelpEvent pointedAt(QEvent::ToolTip, inside, statusLbl()->mapToGlobal(inside));
    QApplication::sendEvent(statusLbl(), &pointedAt);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Stopped: ") + reason);

    // A short one needs none.
    runTool(QStringLiteral("/usr/sbin/cupsenable"), {queue});
    QTRY_COMPARE(statusLbl()->text(), QStringLiteral("Idle"));
    QHelpEvent again(QEvent::ToolTip, inside, statusLbl()->mapToGlobal(inside));
    QApplication::sendEvent(statusLbl(), &again);
    // A tool tip may take a moment to go, so its absence is waited for and not checked once.
    QTRY_VERIFY(!QToolTip::isVisible());
}

// Compares command counts from before and after a wait to show that a hidden window reads nothing,
// and changes the queue in between so that a stray reading would also show in the text.
void StatusTest::shownWindowFollowsOutsideChangesAndHiddenReadsNothing()
{
    const QString queue = QStringLiteral("LiveTar");
    addQueue(queue, QStringLiteral("capture:") + m_cups.captureDir());
    AppDelegate& app = startWith(queue);
    app.statusItemClicked();
    QTRY_VERIFY(window()->isVisible());
    // No button is pressed in this test: what the panel shows, it read by itself.
    QTRY_COMPARE(statusLbl()->text(), QStringLiteral("Idle"));
    runTool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    QTRY_COMPARE(statusLbl()->text(), QStringLiteral("Paused"));
    QCOMPARE(pauseResumeButton()->text(), resumeTitle);
    runTool(QStringLiteral("/usr/sbin/cupsenable"), {queue});
    QTRY_COMPARE(statusLbl()->text(), QStringLiteral("Idle"));

    // Hidden, it reads neither the queue nor the vendor backend, however many of its intervals go by.
    const QString lister = m_h->services.paths.vendorBackend;
    QTRY_VERIFY(commandsOf(lister) >= 2); // shown, the backend is listed again and again too
    app.statusItemClicked();
    QVERIFY(!window()->isVisible());
    // Readings already on their way when the window was hidden have to end before the counts are
    // taken, or they would be mistaken for new ones.
    QVERIFY(m_h->settle());
    const qsizetype reads = commandsOf(QStringLiteral("lpstat"));
    const qsizetype listings = commandsOf(lister);
    runTool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    // Twenty status intervals, 20 × 100 ms = 2 seconds. The listing interval is equally long, so
    // both kinds of reading would have had many turns.
    QTest::qWait(int(20 * m_h->services.statusInterval.count()));
    QCOMPARE(commandsOf(QStringLiteral("lpstat")), reads);
    QCOMPARE(commandsOf(lister), listings);
    // The queue is disabled by now; the old text shows that nothing has read it.
    QCOMPARE(statusLbl()->text(), QStringLiteral("Idle"));

    // Shown again, it catches up at once.
    app.statusItemClicked();
    QTRY_COMPARE(statusLbl()->text(), QStringLiteral("Paused"));
}

// The queue in CUPS stays enabled and idle throughout. Only the backend's listing changes, so
// "Offline" has to come from the listing and not from the queue.
void StatusTest::shownWindowFollowsThePrinterBeingPluggedIn()
{
    const QString queue = QStringLiteral("PlugTar");
    addQueue(queue, QStringLiteral("capture:") + m_cups.captureDir());
    AppDelegate& app = startWith(queue);
    app.statusItemClicked();
    QTRY_VERIFY(window()->isVisible());
    QTRY_COMPARE(statusLbl()->text(), QStringLiteral("Idle"));

    listPrinter(QString()); // unplugged
    QTRY_COMPARE(statusLbl()->text(), QStringLiteral("Offline"));
    QCOMPARE(shownImage(), Image::Unavailable);
    QVERIFY(!pauseResumeButton()->isEnabled());

    listPrinter(queue); // plugged in again
    QTRY_COMPARE(statusLbl()->text(), QStringLiteral("Idle"));
    QCOMPARE(shownImage(), Image::Available);
    QVERIFY(pauseResumeButton()->isEnabled());
}

void StatusTest::jobsRefreshTheStatusWhileHidden()
{
    const QString queue = QStringLiteral("JobsTar");
    addQueue(queue, QStringLiteral("capture:") + m_cups.captureDir());
    AppDelegate& app = startWith(queue);
    // Starts the job service, without which jobPort() would have no port for the client below.
    app.awakeFromNib();
    // Lets the readings made at startup end, so that they cannot be what later finds the queue
    // paused.
    QVERIFY(m_h->settle());
    QVERIFY(!window()->isVisible());
    QCOMPARE(statusLbl()->text(), QStringLiteral("Idle"));

    // Paused from outside while nobody looks: nothing reads it, until a job comes. The paused queue takes the job
    // and holds it, and the job's handing over has the panel read the queue.
    runTool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    JobClient job(app.jobPort(), QByteArray("a job for a paused queue\n"));
    job.start();
    job.join();
    // Exactly one hand-over is expected for the one job sent.
    QTRY_COMPARE(commandsOf(QString::fromLatin1(platform::fixed::lpr)), 1);
    // The window is hidden and no refresh was pressed, so the new text can only follow from the
    // job.
    QTRY_COMPARE(statusLbl()->text(), QStringLiteral("Paused"));
    QCOMPARE(pauseResumeButton()->text(), resumeTitle);
}

// The tests use real widgets and tool tips, so this main creates a full application and not one
// without a GUI.
QTEST_MAIN(StatusTest)
#include "test_status.moc"
