// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/FakeAdministratorShell.h"
#include "platform/AppleScripts.h"
#include "platform/ErrorNumbers.h"
#include "platform/Factory.h"
#include "printers/BackendInstall.h"
#include "printers/QueueInstall.h"
#include "support/Await.h"
#include "support/CupsFixture.h"
#include "support/FakeUsb.h"
#include "support/Files.h"
#include "support/Harness.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QUdpSocket>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::optional<platform::ShellOutcome>)

// Creating print queues with lpadmin and installing the backend, both with administrator rights.
class InstallationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lpadminArgumentLayouts_data();
    void lpadminArgumentLayouts();
    void queueIsListedByItsOwnDeviceLine_data();
    void queueIsListedByItsOwnDeviceLine();
    void firstChoiceCreatesWithoutAskingForTheListing();
    void failedInstallationShowsTheDescription_data();
    void failedInstallationShowsTheDescription();
    void noSelectionRunsNothing();
    void jobsAndDiscoveryGoOnWhileThePromptIsOpen();
    void realQueueIsCreatedNotSharedAndEnabled();
    void secondChoiceReplacesTheListedQueueInOneRun();
    void unlistedPreviousQueueIsNotRemoved();
    void choosingAPrinterInThePanelCreatesItsQueue();
    void hostileNamesReachLpadminUnchanged();
    void everyListedNameGetsAQueue_data();
    void everyListedNameGetsAQueue();
    void failedInstallationKeepsThePreviousPrinter_data();
    void failedInstallationKeepsThePreviousPrinter();
    void confirmingTheRememberedPrinterKeepsItsQueueAndJobs();
    void sameNameOnAnotherDeviceIsModifiedNotRemoved();
    void choosingTheSelectedPrinterAgainRepairsItsQueue_data();
    void choosingTheSelectedPrinterAgainRepairsItsQueue();
    void backendInstallArgumentsStageModeAndRename();
    void presentBackendRunsNothing();
    void missingCarriedBackendRunsNothing();
    void missingBackendIsCopiedAndMadeExecutable();
    void failedBackendInstallShowsTheDescription_data();
    void failedBackendInstallShowsTheDescription();
    void startUpInstallsAMissingBackendFirst();
    void differingBackendIsReplacedWhole();
    void failingStepLeavesTheOldBackendWhole();
    void packagedBackendIsNeverReplaced();

private:
    // A controller whose administrator lines are recorded and then run for real, as root, and whose commands run for
    // real against the test scheduler.
    struct Rig
    {
        Rig() : real(rootShell())
        {
            h.adminShell.forwardTo = real.get();
            h.useRealCommands();
        }
        // A new controller that has read the settings, with its interface loaded.
        AppDelegate& start()
        {
            AppDelegate& app = h.restart();
            app.loadInterface();
            app.getSettings();
            return app;
        }
        void listPrinters(const QString& lines)
        {
            h.runner.canned[h.services.paths.vendorBackend] = FakeRunner::output(lines);
        }
        // Lists the printers, then chooses the one at `index` in the panel's pop-up as the user does.
        void choose(const QString& lines, int index)
        {
            listPrinters(lines);
            h.delegate->refreshPrintersPressed();
            QVERIFY(h.settle());
            list()->setCurrentIndex(index);
            emit list()->activated(index);
            QVERIFY(h.settle());
        }
        static std::unique_ptr<platform::AdministratorShell> rootShell()
        {
            platform::AdministratorShellSettings settings;
            settings.alreadyRoot = true;
            return platform::makeAdministratorShell(settings);
        }
        QPushButton* clearButton() const { return h.find<QPushButton>(QStringLiteral("clearQueueButton")); }
        QComboBox* list() const { return h.find<QComboBox>(QStringLiteral("printersPopup")); }

        std::unique_ptr<platform::AdministratorShell> real;
        Harness h;
        QSignalSpy answered{&h.adminShell, &FakeAdministratorShell::answered};
    };

    bool needsScheduler();

    // The printer the vusb backend finds, for the app's listing and for the scheduler's jobs alike.
    FakeUsb m_usb;
    CupsFixture m_cups;
    bool m_cupsStarted = false;
    QString m_why;
};

void InstallationTest::initTestCase()
{
    // Before the first command: the programs the app runs take the environment it had then.
    qputenv(vusbRootVariable, QFile::encodeName(m_usb.root()));
    QVERIFY(m_usb.addPrinter(0, "MFG:Test;CMD:PJL,PCL;MDL:Printer;CLS:PRINTER;", "5"));
    m_cups.setBackendEnvironment(QString::fromLatin1(vusbRootVariable), m_usb.root());
    if (::geteuid() != 0) {
        m_why = QStringLiteral("lpadmin against the test scheduler needs root");
        return;
    }
    m_cupsStarted = m_cups.start();
    if (!m_cupsStarted) {
        m_why = m_cups.error();
        return;
    }
    // lpadmin accepts a vusb:// device only when the scheduler has a backend of that name.
    QVERIFY(m_cups.installBackend(QStringLiteral("vusb"), QStringLiteral(TARNOVA_BUILD_DIR "/vusb")));
}

bool InstallationTest::needsScheduler()
{
    return m_cupsStarted;
}

void InstallationTest::lpadminArgumentLayouts_data()
{
    QTest::addColumn<bool>("removal");
    QTest::addColumn<QStringList>("expected");
    const QStringList creation = {
        "-p", "'HPLaserJet1020Tar'",     "-v", "'U&Opt=BXVG'", "-L", "'OfficeMac'", "-D", "'HPLaserJet1020'",
        "-o", "printer-is-shared=false", "-E"};
    QTest::newRow("creation only, 11 arguments") << false << creation;
    QTest::newRow("creation, then removal once it succeeded")
        << true << creation + QStringList{"&&", "/usr/sbin/lpadmin", "-x", "'OldTar'"};
}

void InstallationTest::lpadminArgumentLayouts()
{
    QFETCH(bool, removal);
    QFETCH(QStringList, expected);
    const auto previous = removal ? std::optional<QString>(QStringLiteral("OldTar")) : std::nullopt;
    QCOMPARE(printers::lpadminArguments(previous, QStringLiteral("HPLaserJet1020Tar"), QStringLiteral("U"),
                                        printers::withoutSpaces(QStringLiteral("Office Mac")),
                                        printers::withoutSpaces(QStringLiteral("HP LaserJet 1020"))),
             expected);
    QCOMPARE(printers::withoutSpaces(QStringLiteral("Studio's MacBook Pro\t")), QStringLiteral("Studio'sMacBookPro\t"));
}

void InstallationTest::queueIsListedByItsOwnDeviceLine_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<bool>("listed");
    const QString head = QStringLiteral("scheduler is running\nno system default destination\n");
    QTest::newRow("own device line") << head + "device for OldTar: vusb://HP/X&Opt=BXVG\n" << true;
    QTest::newRow("other queue with the word backend") << head + "device for OtherTar: backend://x\n" << false;
    QTest::newRow("name only as a prefix") << head + "device for OldTar2: vusb://HP/X\n" << false;
    QTest::newRow("name inside another line") << head + "printer OldTar is idle.\n" << false;
    QTest::newRow("no queues") << head << false;
    QTest::newRow("empty output") << QString() << false;
}

void InstallationTest::queueIsListedByItsOwnDeviceLine()
{
    QFETCH(QString, listing);
    QFETCH(bool, listed);
    QCOMPARE(printers::queueListed(listing, QStringLiteral("OldTar")), listed);

    Harness h;
    h.runner.canned.insert(QStringLiteral("/usr/bin/lpstat"), FakeRunner::output(listing));
    QCOMPARE(await<bool>([&](auto done) { h.delegate->printerInstalled(QStringLiteral("OldTar"), done); }),
             std::optional(listed));
    QCOMPARE(h.runner.calls.size(), 1);
    QCOMPARE(h.runner.calls.first().arguments, QStringList{QStringLiteral("-t")});
}

void InstallationTest::firstChoiceCreatesWithoutAskingForTheListing()
{
    Harness h;
    QSignalSpy answered(&h.adminShell, &FakeAdministratorShell::answered);
    h.rememberPrinter(QStringLiteral("HP LaserJet 1020"), QStringLiteral("vusb://HP/1020"),
                      QStringLiteral("HPLaserJet1020Tar"));
    AppDelegate& app = h.restart();
    app.getSettings();
    app.installNewPrinter();
    QTRY_COMPARE(answered.count(), 1);
    QVERIFY(h.settle());
    for (const FakeRunner::Call& call : h.runner.calls)
        QVERIFY(call.arguments != QStringList{QStringLiteral("-t")});
    const QString line = QStringLiteral("/usr/sbin/lpadmin -p 'HPLaserJet1020Tar' -v 'vusb://HP/1020&Opt=BXVG' -L "
                                        "'OfficeMac' -D 'HPLaserJet1020' -o printer-is-shared=false -E");
    QCOMPARE(h.adminShell.lines, QStringList{line});
    QCOMPARE(platform::administratorScript(line),
             QStringLiteral("do shell script \"/usr/sbin/lpadmin -p 'HPLaserJet1020Tar' -v "
                            "'vusb://HP/1020&Opt=BXVG' -L 'OfficeMac' -D 'HPLaserJet1020' -o "
                            "printer-is-shared=false -E\" with administrator privileges"));
    QVERIFY(h.alerts.shown.isEmpty());
}

void InstallationTest::failedInstallationShowsTheDescription_data()
{
    QTest::addColumn<platform::ShellOutcome>("outcome");
    QTest::addColumn<QStringList>("alert");
    QTest::newRow("cancelled prompt") << FakeAdministratorShell::failure(platform::errors::userCanceled,
                                                                         QStringLiteral("Request dismissed"))
                                      << QStringList{"Error Installing Printer",
                                                     "The administrator password is required to do this."};
    QTest::newRow("lpadmin fails") << FakeAdministratorShell::failure(
                                          1, QStringLiteral("lpadmin: Bad device-uri scheme \"x\"."))
                                   << QStringList{"Error Installing Printer", "lpadmin: Bad device-uri scheme \"x\"."};
    QTest::newRow("no description, no alert") << FakeAdministratorShell::noRecord() << QStringList();
}

void InstallationTest::failedInstallationShowsTheDescription()
{
    QFETCH(platform::ShellOutcome, outcome);
    QFETCH(QStringList, alert);
    Harness h;
    h.adminShell.outcomes = {outcome};
    QSignalSpy answered(&h.adminShell, &FakeAdministratorShell::answered);
    h.rememberPrinter(QStringLiteral("P"), QStringLiteral("x://y"), QStringLiteral("PTar"));
    h.runner.canned[h.services.paths.vendorBackend] =
        FakeRunner::output(QStringLiteral(R"(direct x://y "P" "P" "" "")"));
    AppDelegate& app = h.restart();
    app.loadInterface();
    app.getSettings();
    app.runServer();
    // The selected printer is listed, which enables the clear button.
    app.refreshPrintersPressed();
    QVERIFY(h.settle());
    auto* button = h.find<QPushButton>(QStringLiteral("clearQueueButton"));
    QVERIFY(button->isEnabled());
    bool enabledDuringAlert = true;
    h.alerts.onShow = [&] { enabledDuringAlert = button->isEnabled(); };
    app.installNewPrinter();
    QTRY_COMPARE(answered.count(), 1);
    QVERIFY(h.settle());
    if (alert.isEmpty()) {
        QVERIFY(h.alerts.shown.isEmpty());
    } else {
        QCOMPARE(h.alerts.shown.size(), 1);
        QCOMPARE(h.alerts.shown.first().first, alert.at(0));
        QCOMPARE(h.alerts.shown.first().second, alert.at(1));
        QVERIFY(!enabledDuringAlert);
    }
    QVERIFY(button->isEnabled());
    // The printer stays selected.
    QCOMPARE(h.offeredPrinter().value_or("nothing offered"), QByteArray("tarnova:P@Office Mac|PTar;"));
}

void InstallationTest::noSelectionRunsNothing()
{
    Harness h;
    AppDelegate& app = *h.delegate;
    app.loadInterface();
    auto* button = h.find<QPushButton>(QStringLiteral("clearQueueButton"));
    QVERIFY(!button->isEnabled()); // as the window opens
    app.installNewPrinter();
    QVERIFY(h.settle());
    QVERIFY(h.adminShell.lines.isEmpty());
    QVERIFY(h.runner.calls.isEmpty());
    QVERIFY(button->isEnabled());

    // Without any outlets the call still goes through.
    h.rememberPrinter(QStringLiteral("P"), QStringLiteral("x://y"), QStringLiteral("PTar"));
    AppDelegate& bare = h.restart();
    bare.getSettings();
    bare.installNewPrinter();
    QCOMPARE(h.adminShell.lines.size(), 1);
}

void InstallationTest::jobsAndDiscoveryGoOnWhileThePromptIsOpen()
{
    Harness h;
    h.adminShell.held = true;
    h.adminShell.outcomes = {
        FakeAdministratorShell::failure(platform::errors::userCanceled, QStringLiteral("Request dismissed"))};
    QSignalSpy answered(&h.adminShell, &FakeAdministratorShell::answered);
    const QString lpr = QStringLiteral("/usr/bin/lpr");
    h.runner.canned.insert(lpr, FakeRunner::output(QString()));
    h.rememberPrinter(QStringLiteral("P"), QStringLiteral("x://y"), QStringLiteral("PTar"));
    AppDelegate& app = h.restart();
    app.loadInterface();
    app.getSettings();
    auto* button = h.find<QPushButton>(QStringLiteral("clearQueueButton"));
    QVERIFY(!button->isEnabled()); // as the window opens
    app.runServer();
    app.installNewPrinter();
    QCOMPARE(h.adminShell.heldCount(), 1);

    // The user has not answered the password prompt yet.
    JobClient client(app.jobPort(), testPattern(100000, 9));
    client.start();
    QTRY_COMPARE(h.runner.callsOf(lpr).size(), 1);
    QUdpSocket asker;
    QVERIFY(asker.bind(QHostAddress::LocalHost, 0));
    asker.writeDatagram("tarnova:list", QHostAddress::LocalHost, app.discoveryPort());
    QTRY_VERIFY(asker.hasPendingDatagrams());
    QCOMPARE(asker.receiveDatagram().data(), QByteArray("tarnova:P@Office Mac|PTar;"));
    QCOMPARE(answered.count(), 0);
    QVERIFY(h.alerts.shown.isEmpty());
    QVERIFY(!button->isEnabled());

    QVERIFY(h.adminShell.release());
    QTRY_COMPARE(answered.count(), 1);
    QCOMPARE(h.alerts.shown.size(), 1);
    QCOMPARE(h.alerts.shown.first().second, QStringLiteral("The administrator password is required to do this."));
    QVERIFY(button->isEnabled());
}

void InstallationTest::realQueueIsCreatedNotSharedAndEnabled()
{
    if (!needsScheduler())
        QSKIP(qPrintable(m_why));
    Rig rig;
    rig.h.rememberPrinter(QStringLiteral("HP LaserJet 1020"), QStringLiteral("vusb://HP/LaserJet%201020?serial=7"),
                          QStringLiteral("HPLaserJet1020Tar"));
    rig.start().installNewPrinter();
    QTRY_COMPARE(rig.answered.count(), 1);
    QVERIFY2(rig.h.alerts.shown.isEmpty(), qPrintable(rig.h.alerts.shown.value(0).second));

    const QString queue = QStringLiteral("HPLaserJet1020Tar");
    QCOMPARE(runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), queue}).trimmed(),
             QStringLiteral("device for HPLaserJet1020Tar: vusb://HP/LaserJet%201020?serial=7&Opt=BXVG"));
    const QString details = runTool(QStringLiteral("lpstat"), {QStringLiteral("-l"), QStringLiteral("-p"), queue});
    QVERIFY2(details.contains(QLatin1String("Description: HPLaserJet1020\n")), qPrintable(details));
    QVERIFY2(details.contains(QLatin1String("Location: OfficeMac\n")), qPrintable(details));
    QVERIFY2(details.contains(QLatin1String("enabled")), qPrintable(details));
    QVERIFY(runTool(QStringLiteral("lpstat"), {QStringLiteral("-a"), queue}).contains(QLatin1String("accepting")));
    QVERIFY(runTool(QStringLiteral("lpoptions"), {QStringLiteral("-p"), queue})
                .contains(QLatin1String("printer-is-shared=false")));
    QVERIFY(rig.clearButton()->isEnabled());
}

void InstallationTest::secondChoiceReplacesTheListedQueueInOneRun()
{
    if (!needsScheduler())
        QSKIP(qPrintable(m_why));
    Rig rig;
    AppDelegate& app = rig.start();
    rig.listPrinters(QStringLiteral(R"(direct vusb://A/1 "First One" "First One" "" "")"
                                    "\n"
                                    R"(direct vusb://B/2 "Second One" "Second One" "" "")"));
    app.refreshPrintersPressed();
    QVERIFY(rig.h.settle());
    rig.list()->setCurrentIndex(0);
    emit rig.list()->activated(0);
    QTRY_COMPARE(rig.answered.count(), 1);
    QVERIFY(rig.h.settle());
    QVERIFY(!runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("FirstOneTar")}).isEmpty());

    rig.h.adminShell.lines.clear();
    rig.list()->setCurrentIndex(1);
    emit rig.list()->activated(1);
    QTRY_COMPARE(rig.answered.count(), 2);
    QVERIFY(rig.h.settle());
    QCOMPARE(rig.h.adminShell.lines.size(), 1);
    QVERIFY(rig.h.adminShell.lines.first().startsWith(QLatin1String("/usr/sbin/lpadmin -p 'SecondOneTar'")));
    QVERIFY(rig.h.adminShell.lines.first().endsWith(QLatin1String(" && /usr/sbin/lpadmin -x 'FirstOneTar'")));
    int status = 0;
    runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("FirstOneTar")}, &status);
    QVERIFY(status != 0);
    QVERIFY(!runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("SecondOneTar")}).isEmpty());
    QVERIFY(rig.h.alerts.shown.isEmpty());
}

void InstallationTest::unlistedPreviousQueueIsNotRemoved()
{
    if (!needsScheduler())
        QSKIP(qPrintable(m_why));
    QVERIFY(m_cups.addCaptureQueue(QStringLiteral("BystanderTar")));
    Rig rig;
    // The previous choice, whose queue is gone.
    rig.h.rememberPrinter(QStringLiteral("Gone"), QStringLiteral("vusb://G/1"), QStringLiteral("GoneTar"));
    AppDelegate& app = rig.start();
    rig.listPrinters(QStringLiteral(R"(direct vusb://C/3 "Third" "Third" "" "")"));
    app.refreshPrintersPressed();
    QVERIFY(rig.h.settle());
    rig.list()->setCurrentIndex(0);
    emit rig.list()->activated(0);
    QTRY_COMPARE(rig.answered.count(), 1);
    QVERIFY(rig.h.settle());
    QCOMPARE(rig.h.runner.callsOf(QStringLiteral("/usr/bin/lpstat")).size(), 1);
    QCOMPARE(rig.h.adminShell.lines.size(), 1);
    QVERIFY(!rig.h.adminShell.lines.first().contains(QLatin1String("-x")));
    QVERIFY(!runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("ThirdTar")}).isEmpty());
    QVERIFY(!runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("BystanderTar")}).isEmpty());
}

void InstallationTest::choosingAPrinterInThePanelCreatesItsQueue()
{
    if (!needsScheduler())
        QSKIP(qPrintable(m_why));
    Rig rig;
    AppDelegate& app = rig.start();
    rig.listPrinters(QStringLiteral(
        R"(direct vusb://Brother/HL-1110%20series?serial=E7 "Brother HL-1110 series" "Brother HL-1110 series" "" "")"));
    app.refreshPrintersPressed();
    QVERIFY(rig.h.settle());
    QCOMPARE(rig.list()->count(), 1);

    rig.list()->setCurrentIndex(0);
    emit rig.list()->activated(0);
    QTRY_COMPARE(rig.answered.count(), 1);
    QVERIFY(rig.h.settle());
    QVERIFY2(rig.h.alerts.shown.isEmpty(), qPrintable(rig.h.alerts.shown.value(0).second));
    QCOMPARE(
        runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("BrotherHL1110seriesTar")}).trimmed(),
        QStringLiteral("device for BrotherHL1110seriesTar: vusb://Brother/HL-1110%20series?serial=E7&Opt=BXVG"));
    QCOMPARE(rig.h.stored(QStringLiteral("selectedPrinterIntName")).toString(),
             QStringLiteral("BrotherHL1110seriesTar"));
    // The status display was refreshed from the new queue.
    QCOMPARE(rig.h.find<QLabel>(QStringLiteral("statusLbl"))->text(), QStringLiteral("Idle"));
}

void InstallationTest::hostileNamesReachLpadminUnchanged()
{
    if (!needsScheduler())
        QSKIP(qPrintable(m_why));
    // Blanks are taken out of the location and description, so the commands that must not run do without them.
    const QString canary = m_cups.dir() + QStringLiteral("/ran");
    const QString touch = QStringLiteral("touch${IFS}") + canary;
    Rig rig;
    rig.h.computer = QStringLiteral("Jo's $(%1) Mac").arg(touch);
    const QString uri = QStringLiteral("vusb://H/1?a=1&b=$(%1)`%1`;|x").arg(touch);
    const QString queue = QStringLiteral("Hostile;$(id)`id`|&Tar");
    rig.h.rememberPrinter(QStringLiteral("Laser \"A\" `%1`; |%1& $HOME \\ end").arg(touch), uri, queue);
    rig.start().installNewPrinter();
    QTRY_COMPARE(rig.answered.count(), 1);
    QVERIFY(rig.h.settle());
    QVERIFY2(rig.h.alerts.shown.isEmpty(), qPrintable(rig.h.alerts.shown.value(0).second));
    QVERIFY(!QFile::exists(canary));
    const QString details = runTool(QStringLiteral("lpstat"), {QStringLiteral("-l"), QStringLiteral("-p"), queue});
    QVERIFY2(details.contains(QStringLiteral("Description: Laser\"A\"`%1`;|%1&$HOME\\end\n").arg(touch)),
             qPrintable(details));
    QVERIFY2(details.contains(QStringLiteral("Location: Jo's$(%1)Mac\n").arg(touch)), qPrintable(details));
    QCOMPARE(runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), queue}).trimmed(),
             QStringLiteral("device for %1: %2&Opt=BXVG").arg(queue, uri));
}

void InstallationTest::everyListedNameGetsAQueue_data()
{
    QTest::addColumn<QString>("line");
    const auto device = [](const QString& info, const QString& deviceId = QString()) {
        return QStringLiteral(R"(direct vusb://N/%1 "M" "%2" "%3" "")").arg(qHash(info)).arg(info, deviceId);
    };
    QTest::newRow("number sign") << device(QStringLiteral("Canon iP2700 #2"));
    QTest::newRow("tab") << device(QStringLiteral("Office\tLaser"));
    QTest::newRow("control characters") << device(QString::fromUtf8("Lab\x01Printer\x7f"));
    QTest::newRow("double quote from the device id") << device(QStringLiteral("Unknown"), "MFG:Acme;MDL:P\"1\";");
    QTest::newRow("200 bytes") << device(QString(200, QLatin1Char('L')));
    QTest::newRow("long, in two-byte characters") << device(QString(80, QChar(0xE9)));
    QTest::newRow("long, in four-byte characters") << device(QString::fromUtf8("\U0001F5A8").repeated(40));
}

void InstallationTest::everyListedNameGetsAQueue()
{
    if (!needsScheduler())
        QSKIP(qPrintable(m_why));
    QFETCH(QString, line);
    Rig rig;
    rig.start();
    rig.choose(line, 0);
    QCOMPARE(rig.answered.count(), 1);
    QVERIFY2(rig.h.alerts.shown.isEmpty(), qPrintable(rig.h.alerts.shown.value(0).second));
    const QString queue = rig.h.stored(QStringLiteral("selectedPrinterIntName")).toString();
    QVERIFY(queue.endsWith(QLatin1String("Tar")));
    QVERIFY(queue.toUtf8().size() < 128);
    int status = -1;
    const QString device = runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), queue}, &status);
    QCOMPARE(status, 0);
    QVERIFY2(device.contains(QStringLiteral("vusb://N/")), qPrintable(device));
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), queue});
}

void InstallationTest::failedInstallationKeepsThePreviousPrinter_data()
{
    QTest::addColumn<QString>("secondUri");
    QTest::addColumn<std::optional<platform::ShellOutcome>>("outcome");
    QTest::addColumn<QString>("description");
    QTest::newRow("lpadmin refuses the device")
        << QStringLiteral("nosuchscheme://B/2") << std::optional<platform::ShellOutcome>()
        << QStringLiteral("lpadmin: Bad device-uri scheme \"nosuchscheme\".");
    QTest::newRow("prompt cancelled") << QStringLiteral("vusb://B/2")
                                      << std::optional(FakeAdministratorShell::failure(
                                             platform::errors::userCanceled, QStringLiteral("Request dismissed")))
                                      << QStringLiteral("The administrator password is required to do this.");
}

void InstallationTest::failedInstallationKeepsThePreviousPrinter()
{
    if (!needsScheduler())
        QSKIP(qPrintable(m_why));
    QFETCH(QString, secondUri);
    QFETCH(std::optional<platform::ShellOutcome>, outcome);
    QFETCH(QString, description);
    Rig rig;
    AppDelegate& app = rig.start();
    app.runServer();
    const QString lines = QStringLiteral(R"(direct vusb://A/1 "Former One" "Former One" "" "")"
                                         "\n"
                                         R"(direct %1 "Refused One" "Refused One" "" "")")
                              .arg(secondUri);
    rig.choose(lines, 0);
    QVERIFY2(rig.h.alerts.shown.isEmpty(), qPrintable(rig.h.alerts.shown.value(0).second));
    const QByteArray saved = QSettings(rig.h.services.paths.settingsFile, QSettings::IniFormat)
                                 .value(QStringLiteral("selectedPrinterBackend"))
                                 .toByteArray();
    QCOMPARE(saved, QByteArray("vusb://A/1"));
    // Paused meanwhile, so that the status shown afterwards is the first printer's, read again.
    runTool(QStringLiteral("/usr/sbin/cupsdisable"), {QStringLiteral("FormerOneTar")});

    if (outcome)
        rig.h.adminShell.outcomes = {*outcome};
    rig.list()->setCurrentIndex(1);
    emit rig.list()->activated(1);
    QVERIFY(rig.h.settle());
    QCOMPARE(rig.answered.count(), 2);
    QCOMPARE(rig.h.alerts.shown.size(), 1);
    QCOMPARE(rig.h.alerts.shown.first().first, QStringLiteral("Error Installing Printer"));
    QCOMPARE(rig.h.alerts.shown.first().second, description);
    // The first printer's queue is still there and still shared; nothing new was saved.
    QVERIFY(!runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("FormerOneTar")}).isEmpty());
    int status = 0;
    runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("RefusedOneTar")}, &status);
    QVERIFY(status != 0);
    QCOMPARE(rig.h.stored(QStringLiteral("selectedPrinterBackend")).toString(), QStringLiteral("vusb://A/1"));
    QCOMPARE(rig.h.offeredPrinter().value_or("nothing offered"),
             QByteArray("tarnova:Former One@Office Mac|FormerOneTar;"));
    QCOMPARE(rig.list()->currentIndex(), 0);
    QCOMPARE(rig.h.find<QLabel>(QStringLiteral("statusLbl"))->text(), QStringLiteral("Paused"));
    QVERIFY(rig.clearButton()->isEnabled());
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), QStringLiteral("FormerOneTar")});
}

void InstallationTest::confirmingTheRememberedPrinterKeepsItsQueueAndJobs()
{
    if (!needsScheduler())
        QSKIP(qPrintable(m_why));
    Rig rig;
    const QString line = QStringLiteral(R"(direct vusb://K/1 "Kept Printer" "Kept Printer" "" "")");
    rig.start();
    rig.choose(line, 0);
    QVERIFY2(rig.h.alerts.shown.isEmpty(), qPrintable(rig.h.alerts.shown.value(0).second));
    const QString queue = QStringLiteral("KeptPrinterTar");
    // A paused queue holds the job it was given.
    runTool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    const QString file = rig.h.root.filePath(QStringLiteral("held.txt"));
    QVERIFY(writeFile(file, "held job\n"));
    int status = -1;
    runTool(QStringLiteral("lpr"), {QStringLiteral("-P"), queue, file}, &status);
    QCOMPARE(status, 0);
    const QString jobs = runTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue});
    QVERIFY(!jobs.isEmpty());

    // The wizard, as on a later first run, confirms the remembered printer.
    rig.h.adminShell.lines.clear();
    AppDelegate& app = rig.start();
    rig.listPrinters(line);
    app.openSetupWizard();
    rig.h.find<QPushButton>(QStringLiteral("startButton"))->click();
    QVERIFY(rig.h.settle());
    rig.h.find<QPushButton>(QStringLiteral("NextBtn1"))->click();
    QVERIFY(rig.h.settle());
    QCOMPARE(rig.h.find<QStackedWidget>(QStringLiteral("TarnovaIntroBaseView"))->currentWidget()->objectName(),
             QStringLiteral("TarnovaIntroView2"));
    QVERIFY(rig.h.adminShell.lines.isEmpty());
    QCOMPARE(runTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}), jobs);
    QCOMPARE(rig.h.stored(QStringLiteral("selectedPrinterIntName")).toString(), queue);
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), queue});
}

void InstallationTest::sameNameOnAnotherDeviceIsModifiedNotRemoved()
{
    if (!needsScheduler())
        QSKIP(qPrintable(m_why));
    Rig rig;
    rig.start();
    rig.choose(QStringLiteral(R"(direct vusb://Twin/1 "Twin" "Twin" "" "")"), 0);
    rig.h.adminShell.lines.clear();
    rig.choose(QStringLiteral(R"(direct vusb://Twin/2 "Twin" "Twin" "" "")"), 0);
    QCOMPARE(rig.h.adminShell.lines.size(), 1);
    QVERIFY2(!rig.h.adminShell.lines.first().contains(QLatin1String(" -x ")),
             qPrintable(rig.h.adminShell.lines.first()));
    QCOMPARE(runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("TwinTar")}).trimmed(),
             QStringLiteral("device for TwinTar: vusb://Twin/2&Opt=BXVG"));
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), QStringLiteral("TwinTar")});
}

void InstallationTest::choosingTheSelectedPrinterAgainRepairsItsQueue_data()
{
    QTest::addColumn<QString>("queueBefore");
    QTest::addColumn<int>("lines");
    QTest::newRow("queue on another device") << QStringLiteral("vusb://Other/Printer?serial=9&Opt=BXVG") << 1;
    QTest::newRow("queue missing") << QString() << 1;
    QTest::newRow("queue in place") << QStringLiteral("vusb://Test/Printer?serial=5&Opt=BXVG") << 0;
}

void InstallationTest::choosingTheSelectedPrinterAgainRepairsItsQueue()
{
    if (!needsScheduler())
        QSKIP(qPrintable(m_why));
    QFETCH(QString, queueBefore);
    QFETCH(int, lines);
    const QString queue = QStringLiteral("TestPrinterTar");
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), queue});
    if (!queueBefore.isEmpty()) {
        int made = -1;
        runTool(QStringLiteral("/usr/sbin/lpadmin"),
                {QStringLiteral("-p"), queue, QStringLiteral("-v"), queueBefore, QStringLiteral("-E")}, &made);
        QCOMPARE(made, 0);
    }
    Rig rig;
    // The vendor backend itself lists the printer on the fake USB bus.
    rig.h.services.paths.vendorBackend = QStringLiteral(TARNOVA_BUILD_DIR "/vusb");
    rig.h.rememberPrinter(QStringLiteral("Test Printer"), QStringLiteral("vusb://Test/Printer?serial=5"), queue);
    rig.h.rememberSetupComplete(true);
    AppDelegate& app = rig.start();
    app.refreshPrintersPressed();
    QVERIFY(rig.h.settle());
    QCOMPARE(rig.list()->count(), 1);
    QCOMPARE(rig.list()->currentIndex(), 0);
    emit rig.list()->activated(0);
    QTRY_COMPARE(rig.h.find<QLabel>(QStringLiteral("queueActionLbl"))->text(),
                 QStringLiteral("The queue of Test Printer is in place."));
    QVERIFY(rig.h.settle());
    QVERIFY2(rig.h.alerts.shown.isEmpty(), qPrintable(rig.h.alerts.shown.value(0).second));
    QCOMPARE(rig.h.adminShell.lines.size(), lines);
    QCOMPARE(runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), queue}).trimmed(),
             QStringLiteral("device for TestPrinterTar: vusb://Test/Printer?serial=5&Opt=BXVG"));

    // A job on the queue now reaches the printer the app shares.
    QVERIFY(m_usb.clear(0));
    const QString file = rig.h.root.filePath(QStringLiteral("after-repair.prn"));
    QVERIFY(writeFile(file, "printed after the repair\n"));
    int status = -1;
    runTool(QStringLiteral("lpr"), {QStringLiteral("-P"), queue, file}, &status);
    QCOMPARE(status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_usb.printed(0), QByteArray("printed after the repair\n"), 30000);
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), queue});
}

void InstallationTest::backendInstallArgumentsStageModeAndRename()
{
    QCOMPARE(printers::backendInstallArguments(QStringLiteral("/opt/My Apps/vusb"),
                                               QStringLiteral("/usr/lib/cups/backend/vusb")),
             (QStringList{"'/opt/My Apps/vusb'", "'/usr/lib/cups/backend/.vusb.new'", "&&", "/bin/sleep", "3", "&&",
                          "/bin/chmod", "755", "'/usr/lib/cups/backend/.vusb.new'", "&&", "/bin/mv", "-f",
                          "'/usr/lib/cups/backend/.vusb.new'", "'/usr/lib/cups/backend/vusb'"}));
}

void InstallationTest::presentBackendRunsNothing()
{
    Harness h;
    AppDelegate& app = *h.delegate;
    QDir().mkpath(QFileInfo(h.services.paths.installedBackend).path());
    QDir().mkpath(QFileInfo(h.services.paths.carriedBackend).path());
    for (const QString& path : {h.services.paths.installedBackend, h.services.paths.carriedBackend}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    app.checkVUSBInstall();
    QVERIFY(h.adminShell.lines.isEmpty());
    QVERIFY(h.alerts.shown.isEmpty());
}

void InstallationTest::missingCarriedBackendRunsNothing()
{
    Harness h;
    h.services.paths.carriedBackend.clear();
    h.restart().checkVUSBInstall();
    h.services.paths.carriedBackend = h.root.filePath(QStringLiteral("nowhere/vusb"));
    h.restart().checkVUSBInstall();
    QVERIFY(h.adminShell.lines.isEmpty());
    QVERIFY(h.alerts.shown.isEmpty());
}

void InstallationTest::missingBackendIsCopiedAndMadeExecutable()
{
    Harness h;
    // An app folder as users name them, and worse.
    const QString appDir = h.root.filePath(QStringLiteral("My Apps/it's \"$HOME\" `x`;"));
    QVERIFY(QDir().mkpath(appDir));
    QVERIFY(QDir().mkpath(QFileInfo(h.services.paths.installedBackend).path()));
    h.services.paths.carriedBackend = appDir + QStringLiteral("/vusb");
    {
        QFile carried(h.services.paths.carriedBackend);
        QVERIFY(carried.open(QIODevice::WriteOnly));
        carried.write("#!/bin/sh\nexit 0\n");
        carried.close();
        // Not executable, so the mode seen afterwards is the one the last step gave.
        QVERIFY(carried.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    Rig rig;
    rig.h.services.paths = h.services.paths;
    AppDelegate& app = rig.h.restart();

    QElapsedTimer timer;
    timer.start();
    app.checkVUSBInstall();
    QTRY_COMPARE_WITH_TIMEOUT(rig.answered.count(), 1, 30000);
    QVERIFY(timer.elapsed() >= 3000);
    QVERIFY2(rig.h.alerts.shown.isEmpty(), qPrintable(rig.h.alerts.shown.value(0).second));
    QCOMPARE(rig.h.adminShell.lines.size(), 1);
    struct stat info
    {};
    QCOMPARE(::stat(QFile::encodeName(h.services.paths.installedBackend).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0755));
    QFile installed(h.services.paths.installedBackend);
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), QByteArray("#!/bin/sh\nexit 0\n"));
    QVERIFY(!QFile::exists(printers::backendStagingPath(h.services.paths.installedBackend)));
}

void InstallationTest::failedBackendInstallShowsTheDescription_data()
{
    QTest::addColumn<platform::ShellOutcome>("outcome");
    QTest::addColumn<QStringList>("alert");
    QTest::newRow("cancelled prompt") << FakeAdministratorShell::failure(platform::errors::userCanceled,
                                                                         QStringLiteral("Request dismissed"))
                                      << QStringList{"Error Installing Backend",
                                                     "The administrator password is required to do this."};
    QTest::newRow("copy and mode change fail")
        << FakeAdministratorShell::failure(1, QStringLiteral("chmod: cannot access 'x': No such file or directory"))
        << QStringList{"Error Installing Backend", "chmod: cannot access 'x': No such file or directory"};
    QTest::newRow("no description, no alert") << FakeAdministratorShell::failure(1, std::nullopt) << QStringList();
}

void InstallationTest::failedBackendInstallShowsTheDescription()
{
    QFETCH(platform::ShellOutcome, outcome);
    QFETCH(QStringList, alert);
    Harness h;
    h.adminShell.outcomes = {outcome};
    QSignalSpy answered(&h.adminShell, &FakeAdministratorShell::answered);
    AppDelegate& app = *h.delegate;
    QDir().mkpath(QFileInfo(h.services.paths.carriedBackend).path());
    QFile carried(h.services.paths.carriedBackend);
    QVERIFY(carried.open(QIODevice::WriteOnly));
    carried.close();
    app.checkVUSBInstall();
    QTRY_COMPARE(answered.count(), 1);
    QCOMPARE(h.adminShell.lines.size(), 1);
    if (alert.isEmpty()) {
        QVERIFY(h.alerts.shown.isEmpty());
    } else {
        QCOMPARE(h.alerts.shown.size(), 1);
        QCOMPARE(h.alerts.shown.first().first, alert.at(0));
        QCOMPARE(h.alerts.shown.first().second, alert.at(1));
    }
}

void InstallationTest::startUpInstallsAMissingBackendFirst()
{
    Harness h;
    const FakeAdministratorShell& shell = h.adminShell;
    AppDelegate& app = *h.delegate;
    QDir().mkpath(QFileInfo(h.services.paths.carriedBackend).path());
    QFile carried(h.services.paths.carriedBackend);
    QVERIFY(carried.open(QIODevice::WriteOnly));
    carried.close();
    qsizetype commandsBefore = -1;
    h.runner.beforeRun = [&](const QString&, const QStringList&) {
        if (commandsBefore < 0)
            commandsBefore = shell.lines.size();
    };
    app.awakeFromNib();
    QVERIFY(!shell.lines.isEmpty());
    const QString copy = QStringLiteral("/bin/cp '%1' ").arg(h.services.paths.carriedBackend);
    QVERIFY(shell.lines.first().startsWith(copy));
    QVERIFY(platform::administratorScript(shell.lines.first())
                .startsWith(QStringLiteral("do shell script \"/bin/cp '%1' ").arg(h.services.paths.carriedBackend)));
    QVERIFY(commandsBefore != 0);
}

namespace {

// A carried backend and an installed one in the harness's folders, with the given contents.
void writeBackends(const Harness& h, const QByteArray& carried, const std::optional<QByteArray>& installed)
{
    QVERIFY(QDir().mkpath(QFileInfo(h.services.paths.carriedBackend).path()));
    QVERIFY(writeFile(h.services.paths.carriedBackend, carried, programMode));
    QVERIFY(QDir().mkpath(QFileInfo(h.services.paths.installedBackend).path()));
    if (installed)
        QVERIFY(writeFile(h.services.paths.installedBackend, *installed, programMode));
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void InstallationTest::differingBackendIsReplacedWhole()
{
    if (::geteuid() != 0)
        QSKIP("the administrator line runs as root here");
    Rig rig;
    const QByteArray carried = "#!/bin/sh\necho 'direct vusb://New \"New\" \"New\" \"\" \"\"'\nexit 0\n";
    // What a copy cut short leaves: the beginning of the file.
    writeBackends(rig.h, carried, carried.left(12));
    rig.h.restart().checkVUSBInstall();
    QTRY_COMPARE_WITH_TIMEOUT(rig.answered.count(), 1, 30000);
    QVERIFY2(rig.h.alerts.shown.isEmpty(), qPrintable(rig.h.alerts.shown.value(0).second));
    // Not a package's file: the package database was asked first, with a time limit.
    const QList<FakeRunner::Call> asked = rig.h.runner.callsOf(QStringLiteral("/usr/bin/dpkg-query"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().arguments, (QStringList{QStringLiteral("-S"), rig.h.services.paths.installedBackend}));
    QCOMPARE(asked.first().timeLimit, exec::listingTimeLimit);
    QCOMPARE(contentOf(rig.h.services.paths.installedBackend), carried);
    struct stat info
    {};
    QCOMPARE(::stat(QFile::encodeName(rig.h.services.paths.installedBackend).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0755));
    QVERIFY(!QFile::exists(printers::backendStagingPath(rig.h.services.paths.installedBackend)));

    // Now the same: nothing more is asked or run.
    rig.h.runner.calls.clear();
    rig.h.restart().checkVUSBInstall();
    QVERIFY(rig.h.settle());
    QVERIFY(rig.h.runner.calls.isEmpty());
    QCOMPARE(rig.h.adminShell.lines.size(), 1);
}

void InstallationTest::failingStepLeavesTheOldBackendWhole()
{
    if (::geteuid() != 0)
        QSKIP("the administrator line runs as root here");
    Rig rig;
    writeBackends(rig.h, "#!/bin/sh\nexit 0\n", QByteArray("old backend\n"));
    // A folder in the staging file's place: the copy lands inside it and the final rename fails.
    QVERIFY(QDir().mkpath(printers::backendStagingPath(rig.h.services.paths.installedBackend)));
    rig.h.restart().checkVUSBInstall();
    QTRY_COMPARE_WITH_TIMEOUT(rig.answered.count(), 1, 30000);
    QCOMPARE(rig.h.alerts.shown.size(), 1);
    QCOMPARE(rig.h.alerts.shown.first().first, QStringLiteral("Error Installing Backend"));
    QVERIFY2(rig.h.alerts.shown.first().second.contains(QLatin1String("mv")),
             qPrintable(rig.h.alerts.shown.first().second));
    QCOMPARE(contentOf(rig.h.services.paths.installedBackend), QByteArray("old backend\n"));
}

void InstallationTest::packagedBackendIsNeverReplaced()
{
    // A backend file that a package of this machine owns, and that differs from the carried one.
    const QString packaged = QStringLiteral("/usr/lib/cups/backend/ipp");
    exec::ProcessRunner runner;
    QObject context;
    const auto owner = await<exec::CommandResult>([&](auto done) {
        runner.start(QStringLiteral("/usr/bin/dpkg-query"), {QStringLiteral("-S"), packaged}, &context, done,
                     exec::listingTimeLimit);
    });
    if (!owner || !owner->succeeded())
        QSKIP("no packaged print-system backend on this machine");

    // The shell is the fake alone: whatever happens, nothing is written to the system's folder.
    Harness h;
    h.useRealCommands();
    h.services.paths.installedBackend = packaged;
    QVERIFY(QDir().mkpath(QFileInfo(h.services.paths.carriedBackend).path()));
    QVERIFY(writeFile(h.services.paths.carriedBackend, "#!/bin/sh\nexit 0\n", programMode));
    h.restart().checkVUSBInstall();
    QVERIFY(h.settle());
    QCOMPARE(h.runner.callsOf(QStringLiteral("/usr/bin/dpkg-query")).size(), 1);
    QVERIFY(h.adminShell.lines.isEmpty());
    QVERIFY(h.alerts.shown.isEmpty());

    // Not owned by any package: replaced.
    h.services.paths.installedBackend = h.root.filePath(QStringLiteral("cups-backend/vusb"));
    writeBackends(h, "#!/bin/sh\nexit 0\n", QByteArray("old\n"));
    h.restart().checkVUSBInstall();
    QVERIFY(h.settle());
    QCOMPARE(h.adminShell.lines.size(), 1);
    QVERIFY(h.adminShell.lines.first().startsWith(QLatin1String("/bin/cp ")));
}

QTEST_MAIN(InstallationTest)
#include "test_installation.moc"
