#include "support/Harness.h"

#include <QSettings>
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
    h.delegate->awakeFromNib();
    QVERIFY(h.alerts.shown.isEmpty());
    QVERIFY(!h.delegate->isSetup);
    QVERIFY(!h.delegate->selectedPrinter);
    QVERIFY(h.delegate->jobPort() != 0);
    QVERIFY(h.delegate->discoveryPort() != 0);
}

void StartupTest::serviceStartsWhenSetupIsCompleteWithoutPrinter()
{
    Harness h;
    QSettings(h.services.paths.settingsFile, QSettings::IniFormat).setValue(QStringLiteral("setupComplete"), true);
    h.delegate->awakeFromNib();
    QVERIFY(h.delegate->isSetup);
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

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
