#include "net/Discovery.h"
#include "support/Harness.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

class DiscoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestGetsExactReplyFromServicePort();
    void otherPayloadsGetNoReply_data();
    void otherPayloadsGetNoReply();
    void noSelectedPrinterGetsNoReply();
    void replyNamesThePrinterSelectedNow();
    void everyDatagramWritesOneLine_data();
    void everyDatagramWritesOneLine();

private:
    QNetworkDatagram ask(const QByteArray& payload);

    std::unique_ptr<Harness> m_h;
    std::unique_ptr<QUdpSocket> m_client;
};

void DiscoveryTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->delegate->selectedPrinter = std::make_shared<availablePrinter>(QStringLiteral("HP LaserJet 1020"),
                                                                        QStringLiteral("vusb://HP/LaserJet%201020"),
                                                                        QStringLiteral("HPLaserJet1020Tar"));
    m_h->delegate->runServer();
    QVERIFY(m_h->delegate->discoveryPort() != 0);
    m_client = std::make_unique<QUdpSocket>();
    QVERIFY(m_client->bind(QHostAddress::LocalHost, 0));
}

void DiscoveryTest::cleanup()
{
    m_client.reset();
    m_h.reset();
}

// Sends one datagram and returns the first reply that comes back, or an invalid datagram.
QNetworkDatagram DiscoveryTest::ask(const QByteArray& payload)
{
    m_client->writeDatagram(payload, QHostAddress::LocalHost, m_h->delegate->discoveryPort());
    if (!QTest::qWaitFor([this] { return m_client->hasPendingDatagrams(); }, 5000))
        return QNetworkDatagram();
    return m_client->hasPendingDatagrams() ? m_client->receiveDatagram() : QNetworkDatagram();
}

void DiscoveryTest::requestGetsExactReplyFromServicePort()
{
    const QNetworkDatagram reply = ask("tarnova:list");
    QCOMPARE(reply.data(), QByteArray("tarnova:HP LaserJet 1020@Office Mac|HPLaserJet1020Tar;"));
    QCOMPARE(quint16(reply.senderPort()), m_h->delegate->discoveryPort());
    QCOMPARE(reply.destinationPort(), int(m_client->localPort()));
}

void DiscoveryTest::otherPayloadsGetNoReply_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("line feed") << QByteArray("tarnova:list\n");
    QTest::newRow("capitals") << QByteArray("TARNOVA:LIST");
    QTest::newRow("terminating zero") << QByteArray("tarnova:list", 13);
    QTest::newRow("leading blank") << QByteArray(" tarnova:list");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFtarnova:list");
    QTest::newRow("invalid UTF-8") << QByteArray("tarnova:list\xFF");
    QTest::newRow("empty") << QByteArray();
}

// Datagrams are handled in order, so the first reply after an unanswered one belongs to the request sent next.
void DiscoveryTest::otherPayloadsGetNoReply()
{
    QFETCH(QByteArray, payload);
    m_client->writeDatagram(payload, QHostAddress::LocalHost, m_h->delegate->discoveryPort());
    QCOMPARE(ask("tarnova:list").data(), QByteArray("tarnova:HP LaserJet 1020@Office Mac|HPLaserJet1020Tar;"));
    QVERIFY(!m_client->hasPendingDatagrams());
    QCOMPARE(m_h->diagnostics.size(), 2);
}

void DiscoveryTest::noSelectedPrinterGetsNoReply()
{
    m_h->delegate->selectedPrinter.reset();
    m_client->writeDatagram("tarnova:list", QHostAddress::LocalHost, m_h->delegate->discoveryPort());
    QTRY_COMPARE(m_h->diagnostics.size(), 1);
    QTest::qWait(200);
    QVERIFY(!m_client->hasPendingDatagrams());
}

void DiscoveryTest::replyNamesThePrinterSelectedNow()
{
    QCOMPARE(ask("tarnova:list").data(), QByteArray("tarnova:HP LaserJet 1020@Office Mac|HPLaserJet1020Tar;"));
    m_h->delegate->selectedPrinter = std::make_shared<availablePrinter>(
        QStringLiteral("Brother HL@Home; 2nd"), QStringLiteral("vusb://Brother/HL"), QStringLiteral("BrotherHLTar"));
    m_h->computer = QStringLiteral("Kitchen Läptop");
    QCOMPARE(ask("tarnova:list").data(),
             QStringLiteral("tarnova:Brother HL@Home; 2nd@Kitchen Läptop|BrotherHLTar;").toUtf8());
}

void DiscoveryTest::everyDatagramWritesOneLine_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("text");
    QTest::newRow("request") << QByteArray("tarnova:list") << "tarnova:list";
    QTest::newRow("line feed") << QByteArray("tarnova:list\n") << "tarnova:list\\n";
    QTest::newRow("invalid UTF-8") << QByteArray("\xFF\xFE") << "(not UTF-8)";
}

void DiscoveryTest::everyDatagramWritesOneLine()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, text);
    m_client->writeDatagram(payload, QHostAddress::LocalHost, m_h->delegate->discoveryPort());
    QTRY_COMPARE(m_h->diagnostics.size(), 1);
    QCOMPARE(m_h->diagnostics.first(), QStringLiteral("%1 127.0.0.1 %2").arg(text).arg(m_client->localPort()));
}

QTEST_MAIN(DiscoveryTest)
#include "test_discovery.moc"
