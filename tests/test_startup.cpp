// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Files.h"
#include "support/Harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

namespace {

// Makes the vendor backend one that notes each run in the file `runs` and answers, with no printer, only once the
// file `go` exists.
bool gateVendorBackend(Harness& h, QString* runs, QString* go)
{
    *runs = h.root.filePath(QStringLiteral("runs"));
    *go = h.root.filePath(QStringLiteral("go"));
    h.services.paths.vendorBackend = h.root.filePath(QStringLiteral("vendor-vusb"));
    return writeFile(h.services.paths.vendorBackend,
                     QStringLiteral("#!/bin/sh\necho run >> '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\n"
                                    "echo 'DEBUG: no printer'\n")
                         .arg(*runs, *go)
                         .toUtf8(),
                     programMode);
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void printersAreEqualByDeviceUri_data();
    void printersAreEqualByDeviceUri();
    void firstLaunchStartsTheServiceWithoutAlert();
    void serviceStartsWhenSetupIsCompleteWithoutPrinter();
    void quitEndsAtOnceWithoutClosingTheListener();
    void escapeClosesTheWindowForTheNextClickAndCtrlQQuits();
    void terminationClosesTheListener();
    void jobsAndDiscoveryGoOnWhileAHandOverWaits();
    void serviceComesFirstAndTheVendorBackendRunsOnce();
    void theNextRunSettlesWhenTheEarlierRunsCommandsEndAfterIt();
};

void StartupTest::printersAreEqualByDeviceUri_data()
{
    QTest::addColumn<QStringList>("a");
    QTest::addColumn<QStringList>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same uri, other names")
        << QStringList{"A", "vusb://X", "ATar"} << QStringList{"B", "vusb://X", "BTar"} << true;
    QTest::newRow("same names, other uri")
        << QStringList{"A", "vusb://X", "ATar"} << QStringList{"A", "vusb://Y", "ATar"} << false;
    QTest::newRow("uri differs in case") << QStringList{"A", "vusb://x", "ATar"} << QStringList{"A", "vusb://X", "ATar"}
                                         << false;
    QTest::newRow("both absent") << QStringList() << QStringList() << true;
    QTest::newRow("one absent") << QStringList{"A", "vusb://X", "ATar"} << QStringList() << false;
}

void StartupTest::printersAreEqualByDeviceUri()
{
    QFETCH(QStringList, a);
    QFETCH(QStringList, b);
    QFETCH(bool, equal);
    auto make = [](const QStringList& f) {
        return f.isEmpty() ? PrinterRef() : std::make_shared<availablePrinter>(f[0], f[1], f[2]);
    };
    QCOMPARE(samePrinter(make(a), make(b)), equal);
    QCOMPARE(samePrinter(make(b), make(a)), equal);
}

void StartupTest::firstLaunchStartsTheServiceWithoutAlert()
{
    Harness h;
    h.delegate->loadInterface();
    h.delegate->awakeFromNib();
    QVERIFY(h.alerts.shown.isEmpty());
    // Not set up: the wizard is open and the tray icon does nothing.
    QVERIFY(h.find(QStringLiteral("IntroWindow"))->isVisible());
    h.delegate->statusItemClicked();
    QVERIFY(h.settle());
    QVERIFY(!h.find(QStringLiteral("window"))->isVisible());
    QVERIFY(!h.offeredPrinter());
    QVERIFY(h.delegate->jobPort() != 0);
    QVERIFY(h.delegate->discoveryPort() != 0);
}

void StartupTest::serviceStartsWhenSetupIsCompleteWithoutPrinter()
{
    Harness h;
    h.rememberSetupComplete(true);
    h.delegate->loadInterface();
    h.delegate->awakeFromNib();
    // Set up: no wizard, and the tray icon shows the window.
    QVERIFY(!h.find(QStringLiteral("IntroWindow"))->isVisible());
    h.delegate->statusItemClicked();
    QVERIFY(h.settle());
    QVERIFY(h.find(QStringLiteral("window"))->isVisible());
    QVERIFY(h.alerts.shown.isEmpty());
    QVERIFY(h.delegate->jobPort() != 0);
}

void StartupTest::quitEndsAtOnceWithoutClosingTheListener()
{
    Harness h;
    h.delegate->runServer();
    h.delegate->quitNow();
    QCOMPARE(h.exitStatus, 0);
    QVERIFY(h.delegate->jobPort() != 0);
}

void StartupTest::escapeClosesTheWindowForTheNextClickAndCtrlQQuits()
{
    Harness h;
    h.rememberSetupComplete(true);
    h.delegate->loadInterface();
    h.delegate->awakeFromNib();
    QWidget* window = h.find(QStringLiteral("window"));
    h.delegate->statusItemClicked();
    QVERIFY(h.settle());
    QVERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(window));
    // How other computers print here, with the port the job socket listens on.
    auto* address = h.find<QLabel>(QStringLiteral("printerAddressLbl"));
    QVERIFY(address);
    const QString port = QStringLiteral(":%1").arg(h.delegate->jobPort());
    QVERIFY2(address->text().contains(port) || address->text().contains(QLatin1String("no network connection")),
             qPrintable(address->text()));

    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    // Closed, not hidden by the icon: one click shows it again.
    h.delegate->statusItemClicked();
    QVERIFY(h.settle());
    QTRY_VERIFY(window->isVisible());

    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(h.exitStatus, 0);
}

void StartupTest::terminationClosesTheListener()
{
    Harness h;
    h.delegate->runServer();
    h.delegate->applicationWillTerminate();
    QCOMPARE(h.delegate->jobPort(), quint16(0));
    QVERIFY(h.delegate->discoveryPort() != 0);
}

void StartupTest::jobsAndDiscoveryGoOnWhileAHandOverWaits()
{
    Harness h;
    const QString lpr = QStringLiteral("/usr/bin/lpr");
    h.runner.held = {lpr};
    h.runner.canned[lpr] = FakeRunner::output(QString());
    h.rememberPrinter(QStringLiteral("Office Laser"), QStringLiteral("vusb://O/1"), QStringLiteral("OfficeLaserTar"));
    AppDelegate& app = h.restart();
    app.getSettings();
    app.runServer();

    JobClient first(app.jobPort(), testPattern(200000, 1));
    first.start();
    QTRY_COMPARE(h.runner.heldCount(), 1);
    // The scheduler has not taken the first job yet: a second one is still received, and discovery answers.
    JobClient second(app.jobPort(), testPattern(1000, 2));
    second.start();
    second.join();
    const QString tmp = h.services.paths.tempDir;
    QTRY_VERIFY(QFile::exists(tmp + QStringLiteral("tmpPrint1.txt")));
    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress::LocalHost, 0));
    client.writeDatagram("tarnova:list", QHostAddress::LocalHost, app.discoveryPort());
    QTRY_VERIFY(client.hasPendingDatagrams());
    QCOMPARE(client.receiveDatagram().data(), QByteArray("tarnova:Office Laser@Office Mac|OfficeLaserTar;"));
    QCOMPARE(h.runner.callsOf(lpr).size(), 1); // one hand-over at a time, in the order the jobs came

    QVERIFY(h.runner.release(lpr));
    QTRY_COMPARE(h.runner.heldCount(), 1);
    QCOMPARE(h.runner.callsOf(lpr).last().arguments.last(), tmp + QStringLiteral("tmpPrint1.txt"));
    QVERIFY(h.runner.release(lpr));
    QTRY_VERIFY(!QFile::exists(tmp + QStringLiteral("tmpPrint.txt")) &&
                !QFile::exists(tmp + QStringLiteral("tmpPrint1.txt")));
    QCOMPARE(h.runner.callsOf(lpr).size(), 2);
}

void StartupTest::serviceComesFirstAndTheVendorBackendRunsOnce()
{
    Harness h;
    h.useRealCommands();
    // The backend answers, with no printer, only once the test lets it.
    QString runs;
    QString go;
    QVERIFY(gateVendorBackend(h, &runs, &go));
    // A carried backend that is not installed yet, so that the backend check has a line to run.
    QVERIFY(QDir().mkpath(QFileInfo(h.services.paths.carriedBackend).path()));
    QVERIFY(writeFile(h.services.paths.carriedBackend, "#!/bin/sh\n", programMode));
    const QString lpr = QStringLiteral("/usr/bin/lpr");
    h.runner.canned[lpr] = FakeRunner::output(QString());
    h.runner.canned[QStringLiteral("lpstat")] =
        FakeRunner::output(QStringLiteral("printer HPLaserJet1020Tar is idle.  enabled since now\n"));
    h.rememberPrinter(QStringLiteral("HP LaserJet 1020"), QStringLiteral("vusb://HP/1020"),
                      QStringLiteral("HPLaserJet1020Tar"));
    h.rememberSetupComplete(true);
    AppDelegate& app = h.restart();
    app.loadInterface();

    bool servingAtBackendCheck = false;
    h.adminShell.beforeRun = [&](const QString&) { servingAtBackendCheck = app.jobPort() != 0; };
    bool checkedBeforeDiscovery = false;
    h.runner.beforeRun = [&](const QString& program, const QStringList&) {
        if (program == h.services.paths.vendorBackend)
            checkedBeforeDiscovery = !h.adminShell.lines.isEmpty();
    };
    app.awakeFromNib();
    QVERIFY(servingAtBackendCheck);
    QVERIFY(checkedBeforeDiscovery);

    // The backend has not answered: clients are served already, and a job goes to the remembered queue.
    QTRY_VERIFY(QFile::exists(runs));
    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress::LocalHost, 0));
    client.writeDatagram("tarnova:list", QHostAddress::LocalHost, app.discoveryPort());
    QTRY_VERIFY(client.hasPendingDatagrams());
    QCOMPARE(client.receiveDatagram().data(), QByteArray("tarnova:HP LaserJet 1020@Office Mac|HPLaserJet1020Tar;"));
    JobClient job(app.jobPort(), testPattern(1000, 3));
    job.start();
    job.join();
    QTRY_COMPARE(h.runner.callsOf(lpr).size(), 1);
    QCOMPARE(h.runner.callsOf(lpr).first().arguments.mid(0, 2), (QStringList{"-P", "HPLaserJet1020Tar"}));
    QVERIFY(h.alerts.shown.isEmpty());

    // Its answer, without the printer, brings the alert; the list, the check and the status all used that one run.
    QVERIFY(writeFile(go, {}));
    QVERIFY(h.settle());
    QCOMPARE(h.alerts.shown.size(), 1);
    QCOMPARE(h.alerts.shown.last().first, QStringLiteral("Selected printer not connected"));
    QCOMPARE(h.find<QLabel>(QStringLiteral("statusLbl"))->text(), QStringLiteral("Offline"));
    QFile noted(runs);
    QVERIFY(noted.open(QIODevice::ReadOnly));
    QCOMPARE(noted.readAll(), QByteArray("run\n"));
    const QList<FakeRunner::Call> listings = h.runner.callsOf(h.services.paths.vendorBackend);
    QCOMPARE(listings.size(), 1);
    QCOMPARE(listings.first().timeLimit, exec::listingTimeLimit);
}

void StartupTest::theNextRunSettlesWhenTheEarlierRunsCommandsEndAfterIt()
{
    Harness h;
    h.useRealCommands();
    // A listing that goes on past the end of the run that started it, and ends only once the test lets it.
    QString runs;
    QString go;
    QVERIFY(gateVendorBackend(h, &runs, &go));
    h.rememberPrinter(QStringLiteral("HP LaserJet 1020"), QStringLiteral("vusb://HP/1020"),
                      QStringLiteral("HPLaserJet1020Tar"));
    h.rememberSetupComplete(true);
    h.runner.canned[QStringLiteral("lpstat")] =
        FakeRunner::output(QStringLiteral("printer HPLaserJet1020Tar is idle.  enabled since now\n"));
    AppDelegate& first = h.restart();
    first.loadInterface();
    first.awakeFromNib();
    QTRY_VERIFY(QFile::exists(runs));
    first.applicationWillTerminate();

    // The earlier run is gone before its listing ends, so nothing hears that listing's end; the wait for the next run
    // to settle must not count it as still on its way.
    h.restart().loadInterface();
    QVERIFY(writeFile(go, {}));
    QVERIFY(h.settle());
}

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
