#include "support/Harness.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void printersAreEqualByDeviceUri_data();
    void printersAreEqualByDeviceUri();
    void firstLaunchStartsTheServiceWithoutAlert();
    void serviceStartsWhenSetupIsCompleteWithoutPrinter();
    void quitEndsAtOnceWithoutClosingTheListener();
    void terminationClosesTheListener();
    void jobsAndDiscoveryGoOnWhileAHandOverWaits();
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

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
