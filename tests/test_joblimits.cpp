// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/PrintService.h"
#include "net/Discovery.h"
#include "platform/ResourceLimits.h"
#include "support/CupsFixture.h"
#include "support/JobClient.h"
#include "support/ServiceHarness.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Drives jobs::PrintService over real loopback connections and checks how it holds to its limits
// on descriptors, connections, peers and idle time. JobClient sends a job, the service spools it
// and submits it through lpr to a queue of the CUPS fixture, and the captured bytes are compared
// with those sent. What the service decided is read from the harness's diagnostics, its connection
// counts and its spool folder. The fixture serves the whole class, while each test of the service
// builds its own harness, with changed limits where it needs them. The open-file limit belongs to
// the process, so a test that lowers it holds a guard.
const QString queue = QStringLiteral("CaptureTar");
const QString lpr = QStringLiteral("/usr/bin/lpr");

int openDescriptors()
{
    // Less the one that lists the folder.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()) - 1;
}

// Puts the open-file limit back however the test ends.
class OpenFileLimitGuard
{
public:
    // Has to be constructed before the limit is changed. Only the soft limit is lowered in these
    // tests, so putting it back needs no privilege.
    OpenFileLimitGuard() { ::getrlimit(RLIMIT_NOFILE, &m_saved); }
    ~OpenFileLimitGuard() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    OpenFileLimitGuard(const OpenFileLimitGuard&) = delete;
    OpenFileLimitGuard& operator=(const OpenFileLimitGuard&) = delete;
    const rlimit& saved() const { return m_saved; }

private:
    rlimit m_saved{};
};

// setrlimit() writes both limits, so the hard one is read first and passed back unchanged. A soft
// value above the hard one makes the call fail, and this returns false.
bool setSoftOpenFileLimit(rlim_t soft)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = soft;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Returns once the kernel has completed the connection, which does not need the service to have
// accepted it. Tests can therefore queue up connections before any events run.
bool connectToLoopback(int fd, quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

// Takes a copy, so jobs can be compared by content when their order of arrival is not fixed.
QList<QByteArray> sorted(QList<QByteArray> jobs)
{
    std::sort(jobs.begin(), jobs.end());
    return jobs;
}

} // namespace

class JobLimitsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void descriptorStormDoesNotSpin();
    void connectionsBeyondTheLimitWaitTheirTurn();
    void peerBeyondItsLimitIsClosedAtOnce();
    void silentConnectionIsClosedAndItsJobDiscarded_data();
    void silentConnectionIsClosedAndItsJobDiscarded();
    void openFileLimitIsRaisedToTheHardLimit();
    void turnedDownPeerIsResetBeforeAnythingIsRead();
    void sweepOfAddressesWritesBoundedLines();

private:
    CupsFixture m_cups;
};

void JobLimitsTest::initTestCase()
{
    // cupsd has to run before a queue can be added to it.
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(queue));
}

// The captures are shared by the whole class. Emptying them after each test lets the next one
// count capturedJobs() from zero.
void JobLimitsTest::cleanup()
{
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

void JobLimitsTest::descriptorStormDoesNotSpin()
{
    ServiceHarness h;
    jobs::PrintService& service = h.start();
    QVERIFY(service.port() != 0);
    // Declared after the harness, so it is destroyed first and the harness shuts down with the
    // normal limit back.
    OpenFileLimitGuard guard;

    // The client sockets exist before the limit drops, since connecting needs no new descriptor.
    constexpr int spare = 16;
    // 16 + 48 = 64 clients against 16 free descriptors: at least 48 have to wait, whatever else
    // the service opens.
    constexpr int clients = spare + 48;
    std::vector<int> sockets;
    sockets.reserve(clients);
    for (int i = 0; i < clients; ++i)
        sockets.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    QVERIFY(std::all_of(sockets.begin(), sockets.end(), [](int fd) { return fd >= 0; }));
    // The service shares this process's descriptors. With 90 open, for example, the soft limit
    // becomes 106.
    QVERIFY(setSoftOpenFileLimit(rlim_t(openDescriptors() + spare)));
    for (int fd : sockets)
        QVERIFY(connectToLoopback(fd, service.port()));

    const auto paused = [&] { return h.diagnostics.filter(QStringLiteral("accepting connections paused:")); };
    QTRY_COMPARE(paused().size(), 1);
    QCOMPARE(paused().first(), QStringLiteral("accepting connections paused: Too many open files"));
    // Waiting connections keep the listening socket readable. A service that retried on every
    // wake-up would make far more than 100 attempts in these two seconds.
    QTest::qWait(2000);
    QVERIFY2(service.acceptAttempts() < 100, qPrintable(QString::number(service.acceptAttempts())));
    QVERIFY(service.connectionCount() > 0);
    QVERIFY(service.connectionCount() < clients);
    // The pause is still reported by one line, however many attempts failed meanwhile.
    QCOMPARE(paused().size(), 1);

    // The clients leave; every one is accepted and ended in the end, and nothing is submitted.
    for (int fd : sockets)
        ::close(fd);
    // count() compares whole entries, so it finds only lines that consist of the address, one for
    // each accepted connection. filter() matches parts of a line.
    QTRY_COMPARE_WITH_TIMEOUT(h.diagnostics.count(QStringLiteral("127.0.0.1")), clients, 20000);
    QTRY_COMPARE(service.connectionCount(), 0);
    QCOMPARE(h.runner.callsOf(lpr).size(), 0);

    // The limit is still lowered here, so this job shows that the service resumes by itself once
    // descriptors are free.
    const QByteArray job = testPattern(20000, 60);
    JobClient after(service.port(), job);
    after.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QTRY_COMPARE(service.submissionsPending(), 0);
    QCOMPARE(h.spoolFiles(), QStringList());
}

void JobLimitsTest::connectionsBeyondTheLimitWaitTheirTurn()
{
    jobs::JobLimits limits;
    limits.connections = 3;
    ServiceHarness h(limits);
    jobs::PrintService& service = h.start();
    QList<QByteArray> jobs;
    std::vector<std::unique_ptr<JobClient>> senders;
    for (int i = 0; i < 5; ++i) {
        // Each job has its own length, 10000 to 10004 bytes, so a lost or doubled one cannot pass
        // for another.
        jobs.append(testPattern(10000 + i, 70 + i));
        senders.push_back(std::make_unique<JobClient>(service.port(), jobs.last()));
        // Keeps the connection open after the job has been sent, so the first three hold their
        // places until release().
        senders.back()->holdOpen();
        senders.back()->start();
    }
    // All five finish sending although two are not accepted yet: the kernel's buffers hold their
    // jobs.
    for (auto& sender : senders)
        QTRY_VERIFY(sender->sent());
    QTRY_COMPARE(service.connectionCount(), 3);
    // Gives a wrongly accepted fourth connection time to show; the count alone could have been
    // read too early.
    QTest::qWait(100);
    QCOMPARE(service.connectionCount(), 3);
    QCOMPARE(h.diagnostics.count(QStringLiteral("127.0.0.1")), 3);
    QCOMPARE(h.diagnostics.filter(QStringLiteral("connections open: new ones wait")).size(), 1);

    for (auto& sender : senders)
        sender->release();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 5, 30000);
    // The order in which the jobs reach the queue is not fixed, so both sides are sorted.
    QVERIFY(sorted(m_cups.capturedJobs()) == sorted(jobs));
    QCOMPARE(h.diagnostics.count(QStringLiteral("127.0.0.1")), 5);
    for (auto& sender : senders)
        QVERIFY(!sender->closedByServer());
}

void JobLimitsTest::peerBeyondItsLimitIsClosedAtOnce()
{
    jobs::JobLimits limits;
    // Every address used here is a loopback one, and the default exemption would keep the limit
    // from applying.
    limits.exemptLoopback = false;
    ServiceHarness h(limits);
    jobs::PrintService& service = h.start();
    const QString peer = QStringLiteral("127.0.0.2");
    const auto heldFrom = [&](const QString& address) {
        auto client = std::make_unique<JobClient>(service.port(), QByteArray());
        client->connectFrom(address);
        client->holdOpen();
        client->start();
        return client;
    };
    const auto refusals = [&] { return h.diagnostics.filter(QStringLiteral("further connections are closed")); };

    std::vector<std::unique_ptr<JobClient>> open;
    open.reserve(static_cast<std::size_t>(limits.connectionsPerPeer));
    for (int i = 0; i < limits.connectionsPerPeer; ++i)
        open.push_back(heldFrom(peer));
    QTRY_COMPARE(service.connectionCount(), limits.connectionsPerPeer);
    QCOMPARE(h.diagnostics.count(peer), limits.connectionsPerPeer);

    // Two refusals but one line: the peer is named when it reaches the limit, not for each
    // connection closed.
    const auto refused = heldFrom(peer);
    const auto refusedToo = heldFrom(peer);
    QTRY_VERIFY(refused->closedByServer());
    QTRY_VERIFY(refusedToo->closedByServer());
    // The text holds the number itself, so changing the default of connectionsPerPeer means
    // changing this line too.
    QCOMPARE(refusals(), QStringList{QStringLiteral("127.0.0.2 has 32 connections open: its further connections "
                                                    "are closed at once")});
    QCOMPARE(service.connectionCount(), limits.connectionsPerPeer);
    // A refused connection is not counted and leaves no address line of its own.
    QCOMPARE(h.diagnostics.count(peer), limits.connectionsPerPeer);

    // Another address is not held to this one's count.
    const auto elsewhere = heldFrom(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(service.connectionCount(), limits.connectionsPerPeer + 1);

    // Below the limit again, the address is served; at it again, it is told once more.
    open.front()->release();
    QTRY_COMPARE(service.connectionCount(), limits.connectionsPerPeer);
    open.push_back(heldFrom(peer));
    QTRY_COMPARE(service.connectionCount(), limits.connectionsPerPeer + 1);
    const auto refusedAgain = heldFrom(peer);
    QTRY_VERIFY(refusedAgain->closedByServer());
    QCOMPARE(refusals().size(), 2);
    // Starts at 1, since the first client was released above.
    for (std::size_t i = 1; i < open.size(); ++i)
        QVERIFY(!open.at(i)->closedByServer());
}

void JobLimitsTest::silentConnectionIsClosedAndItsJobDiscarded_data()
{
    QTest::addColumn<int>("bytes");
    QTest::newRow("silent from the start") << 0;
    QTest::newRow("silent after part of a job") << 10000;
}

void JobLimitsTest::silentConnectionIsClosedAndItsJobDiscarded()
{
    QFETCH(int, bytes);
    jobs::JobLimits limits;
    // Short enough for a quick test, and the line below repeats it as "300 ms".
    limits.idle = 300ms;
    ServiceHarness h(limits);
    jobs::PrintService& service = h.start();
    QSignalSpy ended(&service, &jobs::PrintService::connectionEnded);
    JobClient client(service.port(), testPattern(bytes, 80));
    // Without this the client would end the connection itself, which completes a job instead of
    // leaving it partial.
    client.holdOpen();
    client.start();
    QTRY_VERIFY(client.closedByServer());
    QCOMPARE(ended.size(), 1);
    const QStringList lines = h.diagnostics.filter(QStringLiteral("sent nothing"));
    // The same line is written for a connection that sent nothing at all; its partial job then has
    // 0 bytes.
    QCOMPARE(lines, QStringList{QStringLiteral("127.0.0.1 sent nothing for 300 ms: connection closed, partial job of "
                                               "%1 bytes discarded")
                                    .arg(bytes)});
    QCOMPARE(service.connectionCount(), 0);
    // The partial job's file is gone as well, so silent clients cannot fill the spool.
    QCOMPARE(h.spoolFiles(), QStringList());
    QCOMPARE(h.runner.callsOf(lpr).size(), 0);
    QCOMPARE(service.submissionsPending(), 0);
}

void JobLimitsTest::openFileLimitIsRaisedToTheHardLimit()
{
    OpenFileLimitGuard guard;
    if (guard.saved().rlim_max < 64)
        QSKIP("the hard open-file limit is too low to lower the soft one");
    // Stays at least one below the hard limit, so there is something to raise: a hard limit of
    // 4096 gives 1024, one of 1000 gives 999.
    const rlim_t lowered = std::min<rlim_t>(guard.saved().rlim_max - 1, 1024);
    QVERIFY(setSoftOpenFileLimit(lowered));

    // Returns the limits as they were before the raise, and an empty optional when nothing was
    // raised.
    const std::optional<rlimit> previous = platform::raiseOpenFileLimit();
    QVERIFY(previous);
    QCOMPARE(previous->rlim_cur, lowered);
    QCOMPARE(previous->rlim_max, guard.saved().rlim_max);
    rlimit now{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &now), 0);
    QVERIFY(now.rlim_cur > lowered);
    // An unlimited hard limit has no number to reach, so then only the increase above is checked.
    if (guard.saved().rlim_max != RLIM_INFINITY)
        QCOMPARE(now.rlim_cur, guard.saved().rlim_max);
    // Nothing left to raise: nothing to hand to the children.
    QVERIFY(!platform::raiseOpenFileLimit());
}

void JobLimitsTest::turnedDownPeerIsResetBeforeAnythingIsRead()
{
    ServiceHarness h;
    jobs::PrintService& service = h.start();
    QStringList asked;
    // Records each question before answering it, so the test can tell later which connections were
    // put to the filter, and in what order.
    service.setPeerFilter([&](const QHostAddress& peer) {
        asked.append(net::hostText(peer));
        return asked.last() != QLatin1String("127.0.0.2");
    });
    QSignalSpy accepted(&service, &jobs::PrintService::connectionAccepted);
    for (int i = 0; i < 3; ++i) {
        JobClient client(service.port(), testPattern(100000, 90 + i));
        client.connectFrom(QStringLiteral("127.0.0.2"));
        client.holdOpen();
        client.start();
        QTRY_VERIFY(client.closedByServer());
    }
    // One line for the address, however often it comes within the minute.
    QCOMPARE(h.diagnostics, QStringList{QStringLiteral("127.0.0.2 is not on a local network: connection closed")});
    QCOMPARE(accepted.size(), 0);
    QCOMPARE(service.connectionCount(), 0);
    QCOMPARE(h.spoolFiles(), QStringList());

    const QByteArray job = testPattern(20000, 93);
    JobClient other(service.port(), job);
    other.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    // The filter is asked again for every connection, even from an address already named; only the
    // line is held back.
    QCOMPARE(asked, (QStringList{"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.1"}));
    QTRY_COMPARE(service.submissionsPending(), 0);
}

// A client that walks through addresses cannot make the list of named ones grow without end.
void JobLimitsTest::sweepOfAddressesWritesBoundedLines()
{
    ServiceHarness h;
    jobs::PrintService& service = h.start();
    service.setPeerFilter([](const QHostAddress& peer) { return net::hostText(peer) == QLatin1String("127.0.0.1"); });
    QSignalSpy accepted(&service, &jobs::PrintService::connectionAccepted);
    // Fewer than the listen backlog holds: the kernel keeps them until the service takes them.
    constexpr int addresses = 1100;
    for (int i = 0; i < addresses; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl((127u << 24) + (1u << 16) + quint32(i)); // 127.1.0.0 onwards
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0);
        QVERIFY(connectToLoopback(fd, service.port()));
        ::close(fd);
    }
    // The service takes connections in order, so the last one accepted follows every turned-down one.
    JobClient last(service.port(), QByteArray());
    last.start();
    QTRY_COMPARE(accepted.size(), 1);
    const QStringList named = h.diagnostics.filter(QStringLiteral(" is not on a local network: connection closed"));
    QCOMPARE(named.size(), 1024);
    QCOMPARE(named.first(), QStringLiteral("127.1.0.0 is not on a local network: connection closed"));
    QCOMPARE(h.diagnostics.filter(QStringLiteral("more than 1024 addresses")),
             QStringList{QStringLiteral("more than 1024 addresses not on a local network within a minute: further "
                                        "ones are closed without a line")});
    // 1026 lines for 1101 connections: those past the limit share the one line about further
    // addresses.
    QCOMPARE(h.diagnostics.size(), 1024 + 1 + 1); // and the accepted client's line
}

QTEST_GUILESS_MAIN(JobLimitsTest)
#include "test_joblimits.moc"
