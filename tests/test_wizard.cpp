#include "net/ClientInstructions.h"
#include "support/Harness.h"

#include <QtTest>

class WizardTest : public QObject
{
    Q_OBJECT

private slots:
    void instructionsNameTheFirstAddressAndPort_data();
    void instructionsNameTheFirstAddressAndPort();
    void instructionsWithoutAnyAddress();
};

void WizardTest::instructionsNameTheFirstAddressAndPort_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("line");
    QTest::newRow("IPv4") << QStringList{"192.168.1.20", "fd00::2"} << "192.168.1.20:6632";
    QTest::newRow("IPv6 first") << QStringList{"fd00::2", "192.168.1.20"} << "[fd00::2]:6632";
    QTest::newRow("link-local IPv6") << QStringList{"fe80::1%eth0"} << "[fe80::1%eth0]:6632";
}

void WizardTest::instructionsNameTheFirstAddressAndPort()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, line);
    const QStringList lines = net::clientInstructions(addresses, 6632).split(QLatin1Char('\n'));
    QCOMPARE(lines, (QStringList{QStringLiteral("When adding the printer select IP connected printer and enter"),
                                 QString(), line, QString(), QStringLiteral("as the address."),
                                 QStringLiteral("Ensure that the protocol is set to HP Jetdirect - Socket and select "
                                                "the appropriate driver to use.")}));
}

void WizardTest::instructionsWithoutAnyAddress()
{
    const QString text = net::clientInstructions({}, 6632);
    QVERIFY(text.startsWith(QStringLiteral("No network connection was found.")));
    QVERIFY(text.contains(QStringLiteral("6632")));
    QVERIFY(!text.contains(QStringLiteral(":6632")));
}

QTEST_MAIN(WizardTest)
#include "test_wizard.moc"
