// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Discovery.h"
#include "net/DiscoveryResponder.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Drives the discovery responder over real UDP sockets on the loopback address and checks both the
// bytes that come back and the text lines it reports. Before a test runs, a fresh responder and
// client are set up; the test then changes the shared printer or computer name, sends payloads,
// and compares replies and lines. Lines arrive through the event loop, so tests that use the
// socket wait for the expected number before reading them. A request is exactly "tarnova:list",
// and its answer has the form "tarnova:printer@computer|queue;".
const QByteArray officeReply("tarnova:HP LaserJet 1020@Office Mac|HPLaserJet1020Tar;");

} // namespace

class DiscoveryTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and each data row, so line and
    // name counts start from zero every time.
    void init();
    void cleanup();

    void requestGetsExactReplyFromServicePort();
    void otherPayloadsGetNoReply_data();
    void otherPayloadsGetNoReply();
    void noSelectedPrinterGetsNoReply();
    void replyNamesThePrinterAndComputerNameOfNow();
    void computerNameIsReadOncePerRefreshInterval();

    void everyDatagramWritesOneLine_data();
    void everyDatagramWritesOneLine();
    void longDatagramWritesOneBoundedLine_data();
    void longDatagramWritesOneBoundedLine();
    void requestWithoutSenderOnlyWritesItsLine();
    void portInUseFailsWithTheSocketsErrorText();
    void turnedDownSenderGetsNoReplyAndItsLineSaysSo();
    void burstFromManySendersGetsOneReplyAndLineEach();

    void replyTooLongForOneDatagramIsCutBetweenCharacters_data();
    void replyTooLongForOneDatagramIsCutBetweenCharacters();
    void overlongPrinterNameIsCutOnceAndTheReplyStillGoes();

private:
    // Calling this again inside a test replaces the responder and its port, which is why send()
    // asks for the port each time.
    void start(std::chrono::milliseconds nameRefresh);
    void send(const QByteArray& payload);
    QNetworkDatagram ask(const QByteArray& payload);

    void share(const std::optional<net::SharedPrinter>& printer);

    // The responder reads the name on its own thread; it is changed only while no request is on its way, and the
    // count is looked at once the lines, which come by way of the event loop, are in.
    std::optional<net::SharedPrinter> m_printer;
    QString m_computer;
    // Atomic because the name callback raises it on the responder's thread while the test compares
    // it on its own.
    std::atomic<int> m_nameReads = 0;
    QStringList m_lines;
    // Declared after the fields its callbacks use: members are destroyed in reverse order, so the
    // responder goes first.
    std::unique_ptr<net::DiscoveryResponder> m_responder;
    std::unique_ptr<QUdpSocket> m_client;
};

void DiscoveryTest::init()
{
    m_printer = net::SharedPrinter{QStringLiteral("HP LaserJet 1020"), QStringLiteral("HPLaserJet1020Tar")};
    m_computer = QStringLiteral("Office Mac");
    // With an interval of zero the name is read again for the next request, which the test that
    // changes the computer name depends on.
    start(0ms);
    m_client = std::make_unique<QUdpSocket>();
    // Binding before the first send fixes the client's port, so the tests can put it into the
    // lines they expect.
    QVERIFY(m_client->bind(QHostAddress::LocalHost, 0));
}

void DiscoveryTest::cleanup()
{
    // Both sockets' owners go before the lines and the count are reset, so the next test begins
    // with nothing left over.
    m_client.reset();
    m_responder.reset();
    m_lines.clear();
    m_nameReads = 0;
}

// A responder on a port the system picks that replies with m_printer and m_computer as they are when asked.
void DiscoveryTest::start(std::chrono::milliseconds nameRefresh)
{
    m_responder = std::make_unique<net::DiscoveryResponder>(
        [this] {
            ++m_nameReads;
            return m_computer;
        },
        [this](const QString& line) { m_lines.append(line); }, nameRefresh);
    m_responder->setSharedPrinter(m_printer);
    // Port 0 lets the system choose a free port, so the test cannot collide with a service already
    // running on the machine.
    QVERIFY(m_responder->bind(0));
    QVERIFY(m_responder->port() != 0);
}

void DiscoveryTest::share(const std::optional<net::SharedPrinter>& printer)
{
    m_printer = printer;
    m_responder->setSharedPrinter(printer);
}

void DiscoveryTest::send(const QByteArray& payload)
{
    // A failed check here returns from send() only; the calling test goes on until a check of its
    // own fails. An empty payload expects 0 bytes written.
    QCOMPARE(m_client->writeDatagram(payload, QHostAddress::LocalHost, m_responder->port()), qint64(payload.size()));
}

// Sends one datagram and returns the first reply that comes back, or an invalid datagram.
QNetworkDatagram DiscoveryTest::ask(const QByteArray& payload)
{
    send(payload);
    // The wait runs the event loop, so lines can arrive meanwhile. After five seconds without a
    // reply the result is an invalid datagram with empty data, which fails the caller's comparison
    // instead of hanging.
    if (!QTest::qWaitFor([this] { return m_client->hasPendingDatagrams(); }, 5000))
        return {};
    return m_client->receiveDatagram();
}

void DiscoveryTest::requestGetsExactReplyFromServicePort()
{
    const QNetworkDatagram reply = ask("tarnova:list");
    QCOMPARE(reply.data(), officeReply);
    // The reply has to leave from the port the request was sent to, not from a second socket with
    // a port of its own.
    QCOMPARE(quint16(reply.senderPort()), m_responder->port());
    QCOMPARE(reply.destinationPort(), int(m_client->localPort()));
}

void DiscoveryTest::otherPayloadsGetNoReply_data()
{
    QTest::addColumn<QByteArray>("payload");
    // Each row is a near miss of the twelve request bytes, since the match allows no trimming,
    // case folding or partial text.
    QTest::newRow("line feed") << QByteArray("tarnova:list\n");
    QTest::newRow("capitals") << QByteArray("TARNOVA:LIST");
    // The length 13 takes in the literal's terminating zero after the twelve visible characters.
    QTest::newRow("terminating zero") << QByteArray("tarnova:list", 13);
    QTest::newRow("leading blank") << QByteArray(" tarnova:list");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFtarnova:list");
    QTest::newRow("invalid UTF-8") << QByteArray("tarnova:list\xFF");
    QTest::newRow("prefix") << QByteArray("tarnova:lis");
    QTest::newRow("empty") << QByteArray();
}

// Datagrams are handled in order, so the first reply after an unanswered one belongs to the request sent next.
void DiscoveryTest::otherPayloadsGetNoReply()
{
    QFETCH(QByteArray, payload);
    send(payload);
    // A reply to the first payload would carry the same bytes as this one, so it is the check for
    // a leftover datagram that tells the two cases apart.
    QCOMPARE(ask("tarnova:list").data(), officeReply);
    QVERIFY(!m_client->hasPendingDatagrams());
    QTRY_COMPARE(m_lines.size(), 2);
}

void DiscoveryTest::noSelectedPrinterGetsNoReply()
{
    share(std::nullopt);
    send("tarnova:list");
    // The line shows that the request has been handled; only then does the fixed wait give an
    // unwanted reply time to arrive.
    QTRY_COMPARE(m_lines.size(), 1);
    QTest::qWait(200);
    QVERIFY(!m_client->hasPendingDatagrams());
}

void DiscoveryTest::replyNamesThePrinterAndComputerNameOfNow()
{
    QCOMPARE(ask("tarnova:list").data(), officeReply);
    // The printer name contains "@" and ";", which also separate the parts of a reply, and the
    // test expects them to go out unescaped.
    share(net::SharedPrinter{QStringLiteral("Brother HL@Home; 2nd"), QStringLiteral("BrotherHLTar")});
    QCOMPARE(ask("tarnova:list").data(),
             QStringLiteral("tarnova:Brother HL@Home; 2nd@Office Mac|BrotherHLTar;").toUtf8());
    // The previous ask() has its reply, so no request is on its way and the name can be changed
    // without a lock.
    m_computer = QStringLiteral("Kitchen Läptop");
    QCOMPARE(ask("tarnova:list").data(),
             QStringLiteral("tarnova:Brother HL@Home; 2nd@Kitchen Läptop|BrotherHLTar;").toUtf8());
    share(net::SharedPrinter{QStringLiteral("HP LaserJet 1020"), QStringLiteral("HPLaserJet1020Tar")});
    QCOMPARE(ask("tarnova:list").data(),
             QStringLiteral("tarnova:HP LaserJet 1020@Kitchen Läptop|HPLaserJet1020Tar;").toUtf8());
}

// An interval far longer than the test keeps the outcome independent of the machine's speed.
void DiscoveryTest::computerNameIsReadOncePerRefreshInterval()
{
    // Replaces the responder from init(), which has had no request, so the count checked at the
    // end belongs to this one.
    start(1h);
    for (int i = 0; i < 50; ++i) {
        // The rename comes halfway, and the remaining 25 replies must still carry the old name
        // because the interval has not run out.
        if (i == 25)
            m_computer = QStringLiteral("Renamed");
        QCOMPARE(ask("tarnova:list").data(), officeReply);
    }
    QTRY_COMPARE(m_lines.size(), 50);
    QCOMPARE(m_nameReads, 1);
}

void DiscoveryTest::everyDatagramWritesOneLine_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("text");
    QTest::newRow("request") << QByteArray("tarnova:list") << "tarnova:list";
    // The line feed is written as a backslash and an n, so one datagram cannot spread over two
    // lines.
    QTest::newRow("line feed") << QByteArray("tarnova:list\n") << "tarnova:list\\n";
    // The backslash itself is doubled, so a sender's literal "\n" text stays distinct from an
    // escaped line feed.
    QTest::newRow("control characters") << QByteArray("a\tb\r\x01\\") << R"(a\x09b\r\x01\\)";
    QTest::newRow("invalid UTF-8") << QByteArray("\xFF\xFE") << "(not UTF-8)";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("200 bytes, not cut") << QByteArray(200, 'x') << QString(200, u'x');
}

void DiscoveryTest::everyDatagramWritesOneLine()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, text);
    send(payload);
    QTRY_COMPARE(m_lines.size(), 1);
    // The port's arg() fills the lowest marker left, so a row's text must not contain anything
    // like %1.
    QCOMPARE(m_lines.first(), QStringLiteral("%1 127.0.0.1 %2").arg(text).arg(m_client->localPort()));
}

void DiscoveryTest::longDatagramWritesOneBoundedLine_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray(60000, 'x') << QString(200, u'x') + QStringLiteral("… (60000 bytes)");
    // Three-byte characters: the 200th byte falls inside the 67th, which is left out whole.
    QTest::newRow("cut between characters") << QStringLiteral("€").repeated(20000).toUtf8()
                                            << QStringLiteral("€").repeated(66) + QStringLiteral("… (60000 bytes)");
    // The limit of 200 counts payload bytes before escaping: 200 line feeds are shown as 400
    // characters.
    QTest::newRow("line feeds") << QByteArray(60000, '\n')
                                << QStringLiteral("\\n").repeated(200) + QStringLiteral("… (60000 bytes)");
    QTest::newRow("invalid UTF-8") << QByteArray(60000, '\xFF') << "(not UTF-8) (60000 bytes)";
    // The whole datagram is checked for valid UTF-8, not just the first 200 bytes: the bad byte is
    // number 301 and still replaces the text.
    QTest::newRow("invalid after the shown part") << QByteArray(300, 'x') + '\xFF' << "(not UTF-8) (301 bytes)";
    QTest::newRow("201 bytes") << QByteArray(201, 'x') << QString(200, u'x') + QStringLiteral("… (201 bytes)");
}

void DiscoveryTest::longDatagramWritesOneBoundedLine()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, text);
    send(payload);
    QTRY_COMPARE(m_lines.size(), 1);
    QCOMPARE(m_lines.first(), QStringLiteral("%1 127.0.0.1 %2").arg(text).arg(m_client->localPort()));
}

void DiscoveryTest::requestWithoutSenderOnlyWritesItsLine()
{
    // These calls skip the socket and run on the test's thread, so the lines are there at once and
    // need no waiting. An absent port reads "No Port", while a port of zero is printed as 0.
    m_responder->parseData("tarnova:list", std::nullopt, std::nullopt);
    m_responder->parseData("tarnova:list", std::nullopt, quint16(0));
    QCOMPARE(m_lines, QStringList({"tarnova:list No Host No Port", "tarnova:list No Host 0"}));
}

void DiscoveryTest::portInUseFailsWithTheSocketsErrorText()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::Any, 0, QUdpSocket::DontShareAddress));
    // The probe fails on the same port in the same way, which yields the system's own error text
    // to expect in the responder's line.
    QUdpSocket probe;
    QVERIFY(!probe.bind(QHostAddress::Any, holder.localPort(), QUdpSocket::DontShareAddress));

    // An empty name callback is enough here, because the bind fails and no request can arrive to
    // use it.
    net::DiscoveryResponder responder({}, [this](const QString& line) { m_lines.append(line); });
    QVERIFY(!responder.bind(holder.localPort()));
    QCOMPARE(responder.port(), quint16(0));
    QCOMPARE(m_lines, QStringList{QStringLiteral("UDP port %1: %2: discovery requests will not be answered")
                                      .arg(holder.localPort())
                                      .arg(probe.errorString())});
}

void DiscoveryTest::turnedDownSenderGetsNoReplyAndItsLineSaysSo()
{
    QStringList asked;
    std::atomic<bool> accept = false;
    // The filter refers to local variables, so no request may still be on its way when the test
    // returns.
    m_responder->setPeerFilter([&](const QHostAddress& sender) {
        asked.append(net::hostText(sender));
        return accept.load();
    });
    send("tarnova:list");
    QTRY_COMPARE(m_lines.size(), 1);
    QCOMPARE(m_lines.first(),
             QStringLiteral("tarnova:list 127.0.0.1 %1 (not on a local network: no reply)").arg(m_client->localPort()));

    // The reply names another printer than a reply to the first request would, and would come after it.
    accept = true;
    share(net::SharedPrinter{QStringLiteral("Second"), QStringLiteral("SecondTar")});
    QCOMPARE(ask("tarnova:list").data(), QByteArray("tarnova:Second@Office Mac|SecondTar;"));
    QTRY_COMPARE(m_lines.size(), 2);
    QCOMPARE(m_lines.at(1), QStringLiteral("tarnova:list 127.0.0.1 %1").arg(m_client->localPort()));
    // The filter is asked once for each request, whether it accepts or refuses, and the list is
    // read only after both lines are in.
    QCOMPARE(asked, (QStringList{"127.0.0.1", "127.0.0.1"}));

    accept = false;
    m_responder->parseData("tarnova:list", QStringLiteral("203.0.113.5"), quint16(4000));
    // Without a sender there is nothing to filter: the line has no refusal note, and the last
    // address asked about remains the one from the call before.
    m_responder->parseData("tarnova:list", std::nullopt, std::nullopt);
    QCOMPARE(m_lines.mid(2), (QStringList{"tarnova:list 203.0.113.5 4000 (not on a local network: no reply)",
                                          "tarnova:list No Host No Port"}));
    QCOMPARE(asked.last(), QStringLiteral("203.0.113.5"));
}

// Everything is sent before the responder gets a turn, so it finds the whole burst waiting at once.
void DiscoveryTest::burstFromManySendersGetsOneReplyAndLineEach()
{
    m_responder->setPeerFilter([](const QHostAddress& sender) { return net::hostText(sender) != "127.0.0.2"; });
    std::vector<std::unique_ptr<QUdpSocket>> near;
    std::vector<std::unique_ptr<QUdpSocket>> far;
    QStringList expected;
    // Every third socket sends from the refused address, 8 of 24. Every fourth, 6 in all, first
    // sends a malformed request, so 30 lines are expected and the 16 accepted sockets get one
    // reply each.
    for (int i = 0; i < 24; ++i) {
        auto& group = i % 3 == 2 ? far : near;
        group.push_back(std::make_unique<QUdpSocket>());
        QUdpSocket& socket = *group.back();
        QVERIFY(socket.bind(QHostAddress(i % 3 == 2 ? QStringLiteral("127.0.0.2") : QStringLiteral("127.0.0.1")), 0));
        const QString where = QStringLiteral("%1 %2").arg(socket.localAddress().toString()).arg(socket.localPort());
        const QString refused = i % 3 == 2 ? QStringLiteral(" (not on a local network: no reply)") : QString();
        if (i % 4 == 0) {
            QCOMPARE(socket.writeDatagram("tarnova:lis", QHostAddress::LocalHost, m_responder->port()), qint64(11));
            expected.append(QStringLiteral("tarnova:lis ") + where + refused);
        }
        QCOMPARE(socket.writeDatagram("tarnova:list", QHostAddress::LocalHost, m_responder->port()), qint64(12));
        expected.append(QStringLiteral("tarnova:list ") + where + refused);
    }
    QTRY_COMPARE(m_lines.size(), expected.size());
    // Comparing the whole list also checks the order: lines must follow the order of sending even
    // across different sockets.
    QCOMPARE(m_lines, expected);
    for (const auto& socket : near) {
        QTRY_VERIFY(socket->hasPendingDatagrams());
        QCOMPARE(socket->receiveDatagram().data(), officeReply);
    }
    QTest::qWait(100);
    for (const auto& socket : near)
        QVERIFY(!socket->hasPendingDatagrams());
    for (const auto& socket : far)
        QVERIFY(!socket->hasPendingDatagrams());
}

void DiscoveryTest::replyTooLongForOneDatagramIsCutBetweenCharacters_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("computer");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("reply");
    // "tarnova:" "@" "|Q;": 12 bytes around the two names.
    QTest::newRow("fits exactly") << "abcd"
                                  << "PC" << 18 << "tarnova:abcd@PC|Q;";
    // The limit of 18 leaves 6 bytes for both names; the computer name keeps its 2, so the printer
    // name is cut to 4.
    QTest::newRow("ASCII printer name cut") << "abcdef"
                                            << "PC" << 18 << "tarnova:abcd@PC|Q;";
    // "é" is two bytes: a limit in its middle leaves it out whole.
    QTest::newRow("two-byte character left out")
        << QString::fromUtf8("abc\xC3\xA9") << "PC" << 18 << "tarnova:abc@PC|Q;";
    QTest::newRow("four-byte character left out")
        << QString::fromUtf8("a\xF0\x9F\x96\xA8") << "PC" << 18 << "tarnova:a@PC|Q;";
    // The literal is split before "b" because b is a hexadecimal digit and would otherwise be read
    // as part of the \xAC escape.
    QTest::newRow("three-byte character kept") << QString::fromUtf8("a\xE2\x82\xAC"
                                                                    "b")
                                               << "PC" << 18 << "tarnova:a\u20AC@PC|Q;";
    // The computer's name gives way only when even an empty printer name leaves too little room; the byte its cut
    // frees goes to the printer's name.
    QTest::newRow("then the computer name") << "abc" << QString::fromUtf8("Caf\xC3\xA9PC") << 16 << "tarnova:a@Caf|Q;";
}

void DiscoveryTest::replyTooLongForOneDatagramIsCutBetweenCharacters()
{
    QFETCH(QString, printer);
    QFETCH(QString, computer);
    QFETCH(int, limit);
    QFETCH(QString, reply);
    const net::DiscoveryReply made = net::discoveryReply(printer, computer, QStringLiteral("Q"), limit);
    QCOMPARE(QString::fromUtf8(made.bytes), reply);
    QVERIFY(made.bytes.size() <= limit);
    QVERIFY(made.bytes.isValidUtf8());
    // The flag must be set exactly when the reply differs from the one built from the full names.
    QCOMPARE(made.isCut(), reply.toUtf8() != QStringLiteral("tarnova:%1@%2|Q;").arg(printer, computer).toUtf8());
}

// A name no datagram holds: the reply goes all the same, in the largest datagram there is, and one line says so.
void DiscoveryTest::overlongPrinterNameIsCutOnceAndTheReplyStillGoes()
{
    // The name takes 8 + 20000 * 5 = 100008 bytes in UTF-8, more than a UDP datagram can carry.
    const QString name = QStringLiteral("Drucker ") + QStringLiteral("\u00E9\u20AC").repeated(20000);
    share(net::SharedPrinter{name, QStringLiteral("HPLaserJet1020Tar")});
    const QByteArrayView around("tarnova:@Office Mac|HPLaserJet1020Tar;");
    qsizetype sentBytes = 0;
    // Two identical requests show that the notice about the cut is written for the first one and
    // not repeated.
    for (int i = 0; i < 2; ++i) {
        const QByteArray reply = ask("tarnova:list").data();
        // Less than the whole datagram by at most a character's bytes.
        QVERIFY2(reply.size() <= net::largestDiscoveryReply && reply.size() > net::largestDiscoveryReply - 4,
                 QByteArray::number(reply.size()));
        sentBytes = reply.size() - around.size();
        QVERIFY(reply.isValidUtf8());
        QVERIFY(reply.startsWith("tarnova:Drucker \xC3\xA9"));
        QVERIFY(reply.endsWith("@Office Mac|HPLaserJet1020Tar;"));
        // mid() and chopped() count characters here, not bytes, as the reply is decoded first; 8
        // is the length of "tarnova:".
        const QString sent =
            QString::fromUtf8(reply).mid(8).chopped(QStringLiteral("@Office Mac|HPLaserJet1020Tar;").size());
        QVERIFY(name.startsWith(sent));
    }
    const QByteArray whole = name.toUtf8();
    const QString port = QString::number(m_client->localPort());
    QTRY_COMPARE(m_lines.size(), 3);
    QCOMPARE(m_lines,
             (QStringList{QStringLiteral("tarnova:list 127.0.0.1 ") + port,
                          QStringLiteral("discovery reply too long for one datagram: the printer name is cut from %1 "
                                         "to %2 bytes")
                              .arg(whole.size())
                              .arg(sentBytes),
                          QStringLiteral("tarnova:list 127.0.0.1 ") + port}));
}

QTEST_GUILESS_MAIN(DiscoveryTest)
#include "test_discovery.moc"
