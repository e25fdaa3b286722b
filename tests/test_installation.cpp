#include "fakes/FakeAdministratorShell.h"
#include "platform/AppleScripts.h"
#include "platform/ErrorNumbers.h"
#include "platform/Factory.h"
#include "printers/BackendInstall.h"
#include "printers/QueueInstall.h"
#include "support/Await.h"
#include "support/CupsFixture.h"
#include "support/Harness.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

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
    void backendInstallArgumentsAreNine();
    void presentBackendRunsNothing();
    void missingCarriedBackendRunsNothing();
    void missingBackendIsCopiedAndMadeExecutable();
    void failedBackendInstallShowsTheDescription_data();
    void failedBackendInstallShowsTheDescription();
    void startUpInstallsAMissingBackendFirst();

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

    CupsFixture m_cups;
    bool m_cupsStarted = false;
    QString m_why;
};

void InstallationTest::initTestCase()
{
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
    QVERIFY(
        m_cups.installBackend(QStringLiteral("vusb"), QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-backend")));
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
    QTest::newRow("removal, separator, creation")
        << true << QStringList{"-x", "'OldTar'", ";", "/usr/sbin/lpadmin"} + creation;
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
    QPushButton* button = h.find<QPushButton>(QStringLiteral("clearQueueButton"));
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
    QPushButton* button = h.find<QPushButton>(QStringLiteral("clearQueueButton"));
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
    QPushButton* button = h.find<QPushButton>(QStringLiteral("clearQueueButton"));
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
    QVERIFY(rig.h.adminShell.lines.first().startsWith(
        QLatin1String("/usr/sbin/lpadmin -x 'FirstOneTar' ; /usr/sbin/lpadmin -p 'SecondOneTar'")));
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

void InstallationTest::backendInstallArgumentsAreNine()
{
    QCOMPARE(printers::backendInstallArguments(QStringLiteral("/opt/My Apps/vusb"),
                                               QStringLiteral("/usr/lib/cups/backend/vusb")),
             (QStringList{"'/opt/My Apps/vusb'", "'/usr/lib/cups/backend/vusb'", ";", "/bin/sleep", "3", ";",
                          "/bin/chmod", "755", "'/usr/lib/cups/backend/vusb'"}));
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

QTEST_MAIN(InstallationTest)
#include "test_installation.moc"
