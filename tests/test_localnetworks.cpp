// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/PrintService.h"
#include "net/DiscoveryResponder.h"
#include "net/LocalNetworks.h"
#include "support/CupsFixture.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"
#include "support/PeerNetworks.h"
#include "support/ServiceHarness.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>
#include <memory>
#include <net/if.h>

using namespace std::chrono_literals;

namespace {

// The name ties three things together: the queue added to the test's scheduler, the queue of the
// shared printer, and the part after the bar in the expected discovery reply.
const QString queue = QStringLiteral("CaptureTar");
const QString lpr = QStringLiteral("/usr/bin/lpr");
// The responder's line about an unanswered request begins with this same text, so the case for
// turned away peers spells it out again.
const QByteArray request("tarnova:list");

// Builds the whole datagram, so replies are compared exactly. For "Capture Printer" it gives
// "tarnova:Capture Printer@Office Mac|CaptureTar;". The computer name must match the one Served
// gives its responder.
QByteArray replyNaming(const QString& printer)
{
    return QStringLiteral("tarnova:%1@Office Mac|CaptureTar;").arg(printer).toUtf8();
}

// A print service and a discovery responder on ports the system picks, both asking one LocalNetworks unless told
// to accept every peer, with their lines collected together.
struct Served
{
    // The filter and the shared printer are set before bind(0), so the responder has both by the
    // time it can receive a request. Port 0 lets the system choose, and the tests ask for the
    // result with responder.port().
    Served()
        : networks([this](const QString& line) { h.diagnostics.append(line); }),
          responder([] { return QStringLiteral("Office Mac"); },
                    [this](const QString& line) { h.diagnostics.append(line); })
    {
        h.start();
        // One rule serves both the print service and the responder, so a peer gets the same
        // verdict over TCP and UDP. acceptAll is looked at first; while it is set, LocalNetworks
        // is not asked at all.
        const auto accepted = [this](const QHostAddress& peer) { return acceptAll || networks.isLocal(peer); };
        h.service->setPeerFilter(accepted);
        responder.setPeerFilter(accepted);
        share(QStringLiteral("Capture Printer"));
        responder.bind(0);
    }

    // Changes the name that later replies carry while the queue stays the same. A test can thus
    // tell a reply made after the change from one made before.
    void share(const QString& printer) { responder.setSharedPrinter(net::SharedPrinter{printer, queue}); }

    jobs::PrintService& service() { return *h.service; }
    // The phrase occurs both in the service's "connection closed" line and in the responder's "no
    // reply" line, so an empty list means that neither of them reported a refusal.
    QStringList refusals() const { return h.diagnostics.filter(QStringLiteral("not on a local network")); }

    // Declared before networks and responder, whose callbacks append to h.diagnostics, so the list
    // is there before them and outlives them.
    ServiceHarness h;
    net::LocalNetworks networks;
    net::DiscoveryResponder responder;
    // Asked on the responder's own thread too.
    std::atomic<bool> acceptAll = false;
};

} // namespace

// Every case runs in a fresh network namespace of the test's own ("this computer"), with peers in namespaces the
// test made around it; nothing is sent on the machine's interfaces.
class LocalNetworksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void whichPeersAreLocal_data();
    void whichPeersAreLocal();
    void addressChangesAreReportedWithoutAsking();
    void interfaceBroughtUpCountsAtTheNextForeignPeer_data();
    void interfaceBroughtUpCountsAtTheNextForeignPeer();

    void localPeerPrintsAndIsAnswered_data();
    void localPeerPrintsAndIsAnswered();
    void peerOnAnotherNetworkIsTurnedAway_data();
    void peerOnAnotherNetworkIsTurnedAway();
    void ruleFollowsAnAddressAddedWhileRunning();

private:
    Served& serve();
    const NetworkNamespace* peer(const QString& name) const;
    QHostAddress server(const QString& address) const;
    void ip(const NetworkNamespace* where, const QString& arguments);
    void addDownInterface(const QStringList& addresses);

    CupsFixture m_cups;
    std::unique_ptr<PeerNetworks> m_net;
    // Empty until a case calls serve(); the cases that only ask LocalNetworks never fill it, which
    // is why cleanup() tests it first.
    std::unique_ptr<Served> m_served;
};

void LocalNetworksTest::initTestCase()
{
    QString why;
    // The scheduler too lives in a namespace of the test's own; the cases reach it through its socket file.
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    // The scheduler is started once for all cases, after the private namespaces are entered, so
    // that it runs inside them. init() then moves on to a new namespace for each case and leaves
    // the scheduler where it is.
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(queue));
}

// Each row gets a new namespace, so addresses, routes and interfaces made by one row cannot reach
// the next. Failing to enter it is an error here and not a reason to skip, since initTestCase()
// has already shown that it can be done.
void LocalNetworksTest::init()
{
    QString why;
    QVERIFY2(enterPrivateNamespaces(&why), qPrintable(why));
    m_net = std::make_unique<PeerNetworks>();
    QVERIFY2(m_net->build(&why), qPrintable(why));
}

// Order matters: first the pending submissions and connections are given up to 30 seconds to
// finish, then the servers go, then the networks they were using, and last the printed files.
void LocalNetworksTest::cleanup()
{
    // An lpr may still be on its way out after the scheduler has printed its job.
    if (m_served)
        (void)QTest::qWaitFor(
            [&] { return m_served->service().submissionsPending() == 0 && m_served->service().connectionCount() == 0; },
            30000);
    m_served.reset();
    m_net.reset();
    // The scheduler and its capture directory are shared by all cases. The tests wait for exactly
    // one captured job, so a file left here would satisfy or spoil the next row's count.
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

// Call it from within a case, after init(), because sockets belong to the network namespace in
// which they are made. The object stays in m_served, so the reference is good until cleanup() or
// another call to serve().
Served& LocalNetworksTest::serve()
{
    m_served = std::make_unique<Served>();
    return *m_served;
}

// A name other than "near" or "far", such as "this computer" in the loopback rows, gives null.
// Null stands for the test's own namespace, as it does in ip().
const NetworkNamespace* LocalNetworksTest::peer(const QString& name) const
{
    if (name == QLatin1String("near"))
        return &m_net->near;
    if (name == QLatin1String("far"))
        return &m_net->far;
    return nullptr;
}

// "link-local" is this computer's link-local address as the near peer names it.
QHostAddress LocalNetworksTest::server(const QString& address) const
{
    return address == QLatin1String("link-local") ? m_net->hostLinkLocalFromNear() : QHostAddress(address);
}

// Runs one ip command in the given namespace, or in this computer's own when `where` is null. The
// arguments are split at each single blank, so none of them can contain a blank, and a doubled
// blank would pass an empty argument. A failing command records a test failure with its error
// text, but the return it causes leaves only this helper.
void LocalNetworksTest::ip(const NetworkNamespace* where, const QString& arguments)
{
    QString error;
    QVERIFY2(runIn(where, QStringList{QStringLiteral("ip")} + arguments.split(QLatin1Char(' ')), &error),
             qPrintable(error));
}

// An interface of this computer that is not up, holding `addresses`.
void LocalNetworksTest::addDownInterface(const QStringList& addresses)
{
    // A new veth link starts down and can be given addresses in that state. Nothing here brings it
    // up; a test that wants it up does so itself.
    ip(nullptr, QStringLiteral("link add tn-off type veth peer name tn-off-peer"));
    for (const QString& address : addresses)
        ip(nullptr, QStringLiteral("addr add %1 dev tn-off").arg(address));
}

void LocalNetworksTest::whichPeersAreLocal_data()
{
    // `scope` is the name of an interface and is left empty where the address needs none. `local`
    // is the verdict expected from isLocal().
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<bool>("local");
    QTest::newRow("IPv4 loopback") << "127.0.0.1"
                                   << "" << true;
    QTest::newRow("elsewhere in 127/8") << "127.200.0.1"
                                        << "" << true;
    QTest::newRow("IPv6 loopback") << "::1"
                                   << "" << true;
    // A socket that serves both IPv4 and IPv6 reports IPv4 peers in this mapped form, so the
    // mapped rows must get the same verdict as their plain addresses.
    QTest::newRow("mapped loopback") << "::ffff:127.0.0.1"
                                     << "" << true;
    QTest::newRow("own address") << "198.18.0.1"
                                 << "" << true;
    QTest::newRow("same IPv4 subnet") << "198.18.0.77"
                                      << "" << true;
    QTest::newRow("same IPv4 subnet, mapped") << "::ffff:198.18.0.77"
                                              << "" << true;
    QTest::newRow("the router's subnet") << "198.18.1.200"
                                         << "" << true;
    QTest::newRow("next IPv4 subnet") << "198.18.2.1"
                                      << "" << false;
    // This address can be reached through the router, but being reachable is not enough: the peer
    // has to share a subnet with one of this computer's interfaces.
    QTest::newRow("behind the router") << "198.19.0.2"
                                       << "" << false;
    QTest::newRow("behind the router, mapped") << "::ffff:198.19.0.2"
                                               << "" << false;
    QTest::newRow("documentation range") << "192.0.2.1"
                                         << "" << false;
    QTest::newRow("same IPv6 prefix") << "fd00:18::77"
                                      << "" << true;
    QTest::newRow("the router's prefix") << "fd00:181::77"
                                         << "" << true;
    QTest::newRow("IPv6 behind the router") << "fd00:19::2"
                                            << "" << false;
    // Every link uses the same fe80 range, so the address alone says nothing about where the peer
    // is. The same fe80::2 is local on tn-near but not on an interface that has no link-local
    // address of its own.
    QTest::newRow("link-local on its link") << "fe80::2"
                                            << "tn-near" << true;
    QTest::newRow("link-local, link without one") << "fe80::2"
                                                  << "tn-up" << false;
    QTest::newRow("link-local on loopback") << "fe80::2"
                                            << "lo" << false;
    // Without a scope the link is unknown, so the answer has to be no, even though tn-near would
    // have matched.
    QTest::newRow("link-local without a scope") << "fe80::2"
                                                << "" << false;
    QTest::newRow("interface that is down") << "198.51.100.7"
                                            << "" << false;
    QTest::newRow("IPv6 on an interface that is down") << "fd00:51::7"
                                                       << "" << false;
    QTest::newRow("point-to-point subnet") << "203.0.113.9"
                                           << "" << false;
    QTest::newRow("point-to-point own address") << "203.0.113.1"
                                                << "" << true;
    QTest::newRow("IPv4 unspecified") << "0.0.0.0"
                                      << "" << false;
    QTest::newRow("IPv6 unspecified") << "::"
                                      << "" << false;
    QTest::newRow("no address") << ""
                                << "" << false;
}

void LocalNetworksTest::whichPeersAreLocal()
{
    QFETCH(QString, address);
    QFETCH(QString, scope);
    QFETCH(bool, local);
    // The interfaces are set up before LocalNetworks is made, so its first look already finds them
    // and the rows do not depend on a change being noticed.
    addDownInterface({QStringLiteral("198.51.100.1/24"), QStringLiteral("fd00:51::1/64")});
    // A tunnel: the far side of a VPN is another network.
    ip(nullptr, QStringLiteral("tuntap add dev tn-tun mode tun"));
    ip(nullptr, QStringLiteral("addr add 203.0.113.1/24 dev tn-tun"));
    ip(nullptr, QStringLiteral("link set tn-tun up"));

    QStringList lines;
    // With an hour between rereads, the row is decided by what was read at the start.
    net::LocalNetworks networks([&](const QString& line) { lines.append(line); }, 1h);
    QHostAddress peer(address);
    if (!scope.isEmpty()) {
        // A scope can be written as an interface number or as its name. Both forms are tried and
        // must agree. Index 0 means that there is no such interface, which would make the row
        // meaningless.
        const unsigned index = ::if_nametoindex(scope.toLatin1().constData());
        QVERIFY(index != 0);
        // The number goes on a copy, so that `peer` can be given the name afterwards and is used
        // with it in the checks below.
        QHostAddress numbered(peer);
        numbered.setScopeId(QString::number(index));
        QCOMPARE(networks.isLocal(numbered), local);
        peer.setScopeId(scope);
    }
    QCOMPARE(networks.isLocal(peer), local);
    QCOMPARE(networks.accepts(peer), local);
    // From here accepts() must say yes for each row, including those with an unspecified or
    // missing address.
    networks.setAcceptOthers(true);
    QVERIFY(networks.accepts(peer));
    // Judging a peer writes no line by itself, not even for a foreign one. The refusals seen in
    // other cases come from the servers that act on the verdict.
    QCOMPARE(lines, QStringList());
}

// An interval far longer than the test: what changes is learnt from the kernel's reports alone.
void LocalNetworksTest::addressChangesAreReportedWithoutAsking()
{
    net::LocalNetworks networks({}, 1h);
    QSignalSpy changed(&networks, &net::LocalNetworks::changed);
    const QHostAddress peer(QStringLiteral("198.20.0.9"));
    // Asked once before the change, so that the later yes is known to come from the added address.
    QVERIFY(!networks.isLocal(peer));

    ip(nullptr, QStringLiteral("addr add 198.20.0.1/24 dev tn-near"));
    // Exactly one signal is expected for one added address. By the time it arrives, the new subnet
    // must already be in use, as the next line checks.
    QTRY_COMPARE(changed.size(), 1);
    QVERIFY(networks.isLocal(peer));

    ip(nullptr, QStringLiteral("addr del 198.20.0.1/24 dev tn-near"));
    // Removal is reported the same way, and the subnet must stop counting along with the address.
    QTRY_COMPARE(changed.size(), 2);
    QVERIFY(!networks.isLocal(peer));
}

void LocalNetworksTest::interfaceBroughtUpCountsAtTheNextForeignPeer_data()
{
    // rereadSeconds is the least time between two rereads caused by foreign peers; `seen` tells
    // whether the second question already finds the interface up.
    QTest::addColumn<int>("rereadSeconds");
    QTest::addColumn<bool>("seen");
    QTest::newRow("read again at once") << 0 << true;
    QTest::newRow("not again within the interval") << 3600 << false;
}

// Bringing an interface up changes none of its addresses, so the kernel reports nothing.
void LocalNetworksTest::interfaceBroughtUpCountsAtTheNextForeignPeer()
{
    QFETCH(int, rereadSeconds);
    QFETCH(bool, seen);
    addDownInterface({QStringLiteral("198.51.100.1/24")});
    net::LocalNetworks networks({}, std::chrono::seconds(rereadSeconds));
    const QHostAddress peer(QStringLiteral("198.51.100.7"));
    // The interface is still down, so the peer is foreign at first in both rows.
    QVERIFY(!networks.isLocal(peer));

    ip(nullptr, QStringLiteral("link set tn-off up"));
    // With 0 seconds the foreign peer causes a new reading and is found local. With 3600 the
    // interval has not passed, so the old answer stands.
    QCOMPARE(networks.isLocal(peer), seen);
    // An explicit refresh does not wait for the interval, so after it both rows must agree.
    networks.refresh();
    QVERIFY(networks.isLocal(peer));
}

void LocalNetworksTest::localPeerPrintsAndIsAnswered_data()
{
    // `from` is a name for peer(), `to` is a name or address for server(), and `client` is the
    // address the service must report for the sender.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("client");
    QTest::newRow("same IPv4 subnet") << "near"
                                      << "198.18.0.1"
                                      << "198.18.0.2";
    QTest::newRow("same IPv6 prefix") << "near"
                                      << "fd00:18::1"
                                      << "fd00:18::2";
    // The address to call is only known once the networks are built, so server() looks it up. The
    // expected client is written without a scope.
    QTest::newRow("IPv6 link-local") << "near"
                                     << "link-local"
                                     << "fe80::2";
    QTest::newRow("IPv4 loopback") << "this computer"
                                   << "127.0.0.1"
                                   << "127.0.0.1";
    QTest::newRow("IPv6 loopback") << "this computer"
                                   << "::1"
                                   << "::1";
}

void LocalNetworksTest::localPeerPrintsAndIsAnswered()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, client);
    Served& s = serve();
    // The spy must exist before the sender starts, or the one connection could be missed.
    QSignalSpy accepted(&s.service(), &jobs::PrintService::connectionAccepted);

    const QByteArray job = testPattern(300000, 1);
    JobClient sender(s.service().port(), job);
    sender.connectIn(peer(from));
    sender.connectTo(server(to));
    sender.start();
    // The job has to pass through lpr and the scheduler before it is captured, which is why this
    // wait is given 30 seconds instead of the default.
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(accepted.first().first().toString(), client);

    const auto asker = udpSocketIn(peer(from), server(to).protocol());
    QVERIFY(asker);
    // A full count only shows that the datagram was sent. The answer is waited for separately.
    QCOMPARE(asker->writeDatagram(request, server(to), s.responder.port()), qint64(request.size()));
    QTRY_VERIFY(asker->hasPendingDatagrams());
    QCOMPARE(asker->receiveDatagram().data(), replyNaming(QStringLiteral("Capture Printer")));
    QCOMPARE(s.refusals(), QStringList());
}

void LocalNetworksTest::peerOnAnotherNetworkIsTurnedAway_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("client");
    QTest::newRow("IPv4 through a router") << "198.18.1.1"
                                           << "198.19.0.2";
    QTest::newRow("IPv6 through a router") << "fd00:181::1"
                                           << "fd00:19::2";
    // The far peer calls the address that belongs to the near link. The verdict has to rest on
    // where the peer is, not on which of this computer's addresses it called.
    QTest::newRow("to the address of another link") << "198.18.0.1"
                                                    << "198.19.0.2";
}

void LocalNetworksTest::peerOnAnotherNetworkIsTurnedAway()
{
    QFETCH(QString, to);
    QFETCH(QString, client);
    Served& s = serve();
    QSignalSpy accepted(&s.service(), &jobs::PrintService::connectionAccepted);
    QSignalSpy completed(&s.service(), &jobs::PrintService::jobCompleted);

    // Two connections from one address: both must be closed, but together they may write only one
    // line, which the check after the loop relies on.
    for (int i = 0; i < 2; ++i) {
        JobClient turnedAway(s.service().port(), testPattern(50000, 10 + i));
        turnedAway.connectIn(&m_net->far);
        turnedAway.connectTo(server(to));
        turnedAway.holdOpen();
        turnedAway.start();
        QTRY_VERIFY(turnedAway.closedByServer());
        // The connection was really made before it was closed, so the refusal came from the
        // service and not from a network that could not be reached.
        QVERIFY(turnedAway.connected());
    }
    // One line for the address, however often it comes within the minute; nothing of its bytes was taken.
    QCOMPARE(s.refusals(), QStringList{client + QStringLiteral(" is not on a local network: connection closed")});
    // A refused peer leaves no trace further on: no accepted signal, no open connection, no spool
    // file and no completed job.
    QCOMPARE(accepted.size(), 0);
    QCOMPARE(s.service().connectionCount(), 0);
    QCOMPARE(s.h.spoolFiles(), QStringList());
    QCOMPARE(completed.size(), 0);

    const auto asker = udpSocketIn(&m_net->far, server(to).protocol());
    QVERIFY(asker);
    QCOMPARE(asker->writeDatagram(request, server(to), s.responder.port()), qint64(request.size()));
    // The line carries the peer's address and the port of this very socket, so it can only be
    // about the request just sent. Waiting for it also makes sure that the first request has been
    // dealt with before acceptAll is set; otherwise it might be answered under the new rule.
    const QString unanswered =
        QStringLiteral("tarnova:list %1 %2 (not on a local network: no reply)").arg(client).arg(asker->localPort());
    QTRY_VERIFY2(s.h.diagnostics.contains(unanswered), qPrintable(s.h.diagnostics.join(QLatin1Char('\n'))));

    // Accepting every peer, the same one is answered and prints. The reply names another printer than a reply to
    // the first request would, and would come after it.
    s.acceptAll = true;
    s.share(QStringLiteral("Second Printer"));
    QCOMPARE(asker->writeDatagram(request, server(to), s.responder.port()), qint64(request.size()));
    QTRY_VERIFY(asker->hasPendingDatagrams());
    QCOMPARE(asker->receiveDatagram().data(), replyNaming(QStringLiteral("Second Printer")));

    const QByteArray job = testPattern(200000, 12);
    JobClient sender(s.service().port(), job);
    sender.connectIn(&m_net->far);
    sender.connectTo(server(to));
    sender.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    // Still one after three connections in total, so the two that were turned away were never
    // announced.
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(accepted.first().first().toString(), client);
    // Checked last, so that a late reply to the first request has had the whole print job's time
    // to turn up.
    QVERIFY(!asker->hasPendingDatagrams());
}

// The near peer has a second address on a subnet this computer reaches by a route alone, until it takes an address
// there itself.
void LocalNetworksTest::ruleFollowsAnAddressAddedWhileRunning()
{
    ip(&m_net->near, QStringLiteral("addr add 198.20.0.2/24 dev tn-peer"));
    ip(nullptr, QStringLiteral("route add 198.20.0.0/24 dev tn-near metric 100"));
    Served& s = serve();
    QSignalSpy accepted(&s.service(), &jobs::PrintService::connectionAccepted);
    const auto fromSecondAddress = [&](const QByteArray& job) {
        auto client = std::make_unique<JobClient>(s.service().port(), job);
        client->connectIn(&m_net->near);
        client->connectFrom(QStringLiteral("198.20.0.2"));
        client->connectTo(QHostAddress(QStringLiteral("198.18.0.1")));
        return client;
    };

    const auto before = fromSecondAddress(testPattern(1000, 20));
    before->holdOpen();
    before->start();
    QTRY_VERIFY(before->closedByServer());
    QCOMPARE(s.refusals(), QStringList{QStringLiteral("198.20.0.2 is not on a local network: connection closed")});

    // There is no wait for a change signal after this: the very next connection must already be
    // judged by the new address.
    ip(nullptr, QStringLiteral("addr add 198.20.0.1/24 dev tn-near"));
    const QByteArray job = testPattern(100000, 21);
    const auto after = fromSecondAddress(job);
    after->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(accepted.first().first().toString(), QStringLiteral("198.20.0.2"));

    // The socket is bound to the second address. Left to itself, the system could pick the peer's
    // first one, which is local anyway and would prove nothing.
    const auto asker =
        udpSocketIn(&m_net->near, QAbstractSocket::IPv4Protocol, QHostAddress(QStringLiteral("198.20.0.2")));
    QVERIFY(asker);
    asker->writeDatagram(request, QHostAddress(QStringLiteral("198.18.0.1")), s.responder.port());
    QTRY_VERIFY(asker->hasPendingDatagrams());
    QCOMPARE(asker->receiveDatagram().data(), replyNaming(QStringLiteral("Capture Printer")));

    // Taken away again, at once for the next connection.
    ip(nullptr, QStringLiteral("addr del 198.20.0.1/24 dev tn-near"));
    const auto again = fromSecondAddress(testPattern(1000, 22));
    again->holdOpen();
    again->start();
    QTRY_VERIFY(again->closedByServer());
    // Both counts stay at the one job from the middle attempt, so the last connection was neither
    // announced nor printed.
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(m_cups.capturedJobs().size(), 1);
}

QTEST_GUILESS_MAIN(LocalNetworksTest)
#include "test_localnetworks.moc"
