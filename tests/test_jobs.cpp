// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/FakeSubmitter.h"
#include "jobs/JobFiles.h"
#include "jobs/PrintService.h"
#include "jobs/Submissions.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/JobClient.h"
#include "support/RawClient.h"
#include "support/ServiceHarness.h"
#include "support/Sizes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

// Both queues are added to the CUPS fixture in initTestCase(). The name CaptureTar is also spelled
// out in expected diagnostics, such as "lpr for CaptureTar still waiting" and "job refused by
// CaptureTar", so a new name here has to go into those strings too.
const QString queue = QStringLiteral("CaptureTar");
const QString otherQueue = QStringLiteral("CaptureTwoTar");
// Compared as a whole string with the program the service starts: the runner's held list and
// callsOf() use this path, so it must match the one the service runs, character for character.
const QString lpr = QStringLiteral("/usr/bin/lpr");

// A failed QVERIFY returns from this helper alone. The test is then marked as failed, but its
// caller carries on with the next statement.
void touch(const QString& path)
{
    QVERIFY(writeFile(path, "older job"));
}

// Takes the list by value, so the caller's order stays as it was. Comparing two sorted lists
// ignores the order of arrival but still notices a missing, doubled or altered job.
QList<QByteArray> sorted(QList<QByteArray> jobs)
{
    std::sort(jobs.begin(), jobs.end());
    return jobs;
}

// Holds back the lpr of one queue until opened, as a stalled scheduler connection would, and hands every other
// command to the next runner.
class QueueGate final : public exec::CommandRunner
{
public:
    // The next runner is kept by reference and must outlive the gate. An empty queue name closes
    // nothing.
    QueueGate(exec::CommandRunner& next, QString closedQueue) : m_next(next), m_closedQueue(std::move(closedQueue)) {}

    void start(const QString& program, const QStringList& arguments, QObject* context, exec::CommandDone done,
               std::chrono::milliseconds timeLimit) override
    {
        // The lpr arguments are "-P", queue, file, so index 1 is the queue. value() gives an empty
        // string for a shorter list, and without the isEmpty() test such a command would match
        // once open() has cleared the name.
        if (!m_closedQueue.isEmpty() && arguments.value(1) == m_closedQueue) {
            // Nothing is started and `done` is not called, so the service sees an lpr that has not
            // answered yet. The time limit is only stored here and reaches the next runner when
            // open() hands the command on.
            m_held.append({program, arguments, context, std::move(done), timeLimit});
            return;
        }
        m_next.start(program, arguments, context, std::move(done), timeLimit);
    }

    qsizetype heldCount() const { return m_held.size(); }
    void open()
    {
        // Cleared before the loop so that a command started from within it goes straight through.
        // Were the queue still closed, start() would append to m_held while the loop is walking
        // it.
        m_closedQueue.clear();
        for (Held& held : m_held)
            m_next.start(held.program, held.arguments, held.context, std::move(held.done), held.timeLimit);
        m_held.clear();
    }

private:
    struct Held
    {
        QString program;
        QStringList arguments;
        // Turns null if the context is destroyed while its command is held, so open() cannot pass
        // on a dangling pointer.
        QPointer<QObject> context;
        exec::CommandDone done;
        std::chrono::milliseconds timeLimit;
    };
    // The tests count calls on this runner, so a held command does not show up there until the
    // gate opens.
    exec::CommandRunner& m_next;
    QString m_closedQueue;
    QList<Held> m_held;
};

// Submissions over a spool of their own, handing their jobs to the fake submitter: the order, the keeping and the
// retries without a print system.
struct OrderedSubmissions
{
    // By default no kept job is tried again unless the test asks for it.
    explicit OrderedSubmissions(std::chrono::milliseconds retryAfter = std::chrono::hours(1))
    {
        jobs::JobLimits limits;
        // The first and the longest wait are equal, which leaves a growing delay no room: a test
        // passing 10 ms can count on quick retries throughout, and the default hour keeps them out
        // of a test's lifetime.
        limits.keptRetryFirst = retryAfter;
        limits.keptRetryMax = retryAfter;
        QDir(root.path()).mkpath(QStringLiteral("tmp"));
        // Paths here are made by plain concatenation, as in keptFile(), so both folder names must
        // end in a slash.
        spoolDir = root.filePath(QStringLiteral("tmp")) + QLatin1Char('/');
        keptDir = root.filePath(QStringLiteral("kept")) + QLatin1Char('/');
        // The line callback captures `this`, so the fixture has to stay where it was built; its
        // unique_ptr member already rules out copying.
        submissions = std::make_unique<jobs::Submissions>(submitter, spoolDir, limits,
                                                          [this](const QString& line) { lines.append(line); });
        submissions->setQueueSource([] { return std::optional<QString>(queue); });
        submissions->keepJobsIn(keptDir);
    }

    // A whole job under its job file name, submitted to `to`.
    QString submit(const QByteArray& bytes, const QString& to = queue)
    {
        // The bytes are written outside the spool folder and moved in afterwards, so a file under
        // a job name is whole from the moment it appears there.
        const QString incoming = root.filePath(QStringLiteral("incoming"));
        // QVERIFY expands to a bare `return;`, which does not compile in a function returning
        // QString. The lambda gives it a void function to leave, so after a failure submit() still
        // runs on.
        [&] { QVERIFY(writeFile(incoming, bytes)); }();
        QString path = submissions->freeJobName();
        [&] { QVERIFY(submissions->moveIntoJobName(incoming, path)); }();
        // The name must be filled before this call: with an idle queue the submitter is handed the
        // path at once, as the tests that check pendingFiles() straight after submit() rely on.
        submissions->submit(path, to);
        return path;
    }
    QString keptFile(int number) const
    {
        // Field width 10, base 10, filled with zeros: 3 gives job-0000000003. The padding makes
        // the order by name the same as the order by number.
        return keptDir + QStringLiteral("job-%1").arg(number, 10, 10, QLatin1Char('0'));
    }

    QTemporaryDir root;
    QString spoolDir;
    QString keptDir;
    FakeSubmitter submitter;
    QStringList lines;
    // Declared last and therefore destroyed first, while the submitter it refers to, the lines its
    // callback appends to and the temporary folder still exist.
    std::unique_ptr<jobs::Submissions> submissions;
};

} // namespace

// Most tests drive a real PrintService over TCP: a client sends a job, the service spools it and
// runs lpr, and the CUPS fixture captures what was printed. The last five leave out sockets and
// CUPS and answer for the print system themselves through OrderedSubmissions. The scheduler is
// shared by the whole run, while the harness is new for each test, so cleanup() has to empty the
// capture folder in between.
class JobsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void jobArrivesByteForByte();
    void jobBytesReachTheFileWhileTheMainThreadIsBusy();
    void clientsInTurnGiveTwoJobs();
    void overlappingClientsKeepTheirOwnBytes();
    void manyClientsAtOnceAllPrintExactly();
    void resetConnectionSubmitsNothing();
    void emptyConnectionSubmitsNothing();
    void onlyAJobInTheSpoolEndsInOrder_data();
    void onlyAJobInTheSpoolEndsInOrder();
    void acceptWritesClientAddress_data();
    void acceptWritesClientAddress();
    void takenPortGivesOneLine();
    void jobFileNames_data();
    void jobFileNames();
    void jobTakesFirstFreeNameAndIsRemovedAfterLpr();
    void unwritableFolderGivesErrorWriting();
    void failedSubmissionKeepsTheJobInTheKeptFolder();
    void jobWithoutSelectedPrinterIsDropped();
    void closedServerAcceptsNothingAndDropsOpenJobs();

    void jobsAreReceivedWhileAnLprIsHeld();
    void jobCompletedFirstPrintsFirst();
    void stalledQueueHoldsUpOnlyItself();
    void slowLprWritesOneLineAndStillCompletes();

    void jobsGoOneAtATimePerQueueInTheOrderTheyCompleted();
    void keptJobHoldsBackTheJobsBehindItUntilItIsTaken();
    void retryFailingForTheSameReasonWritesNoLineAgain();
    void keptJobThatCannotGoAtAllIsDroppedAndTheNextGoes();
    void refusedJobIsDroppedAndTheNextOneGoes();

private:
    // Without a runner the commands go through the harness's own, m_h->runner, where tests hold,
    // release and count them. The reference returned is good until cleanup() resets the harness.
    jobs::PrintService& startService(exec::CommandRunner* runner = nullptr);
    void waitForIdle();
    // The hidden file of a job being received; empty when there is none.
    QString partialJobFile() const;

    // Started once for all tests, so its captured jobs outlive a test unless they are deleted.
    CupsFixture m_cups;
    std::unique_ptr<ServiceHarness> m_h;
};

void JobsTest::initTestCase()
{
    // A failure in initTestCase() makes Qt Test leave out the test functions, so none of them has
    // to check for a missing scheduler.
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(queue));
    QVERIFY(m_cups.addCaptureQueue(otherQueue));
}

// Runs before each row of a data-driven test as well. The service is not started here, which lets
// a test change the spool folder, limits, queue or held commands first and then call
// startService().
void JobsTest::init()
{
    m_h = std::make_unique<ServiceHarness>();
}

// Also runs after a failed test, perhaps with an lpr still held; the wait then gives up after 30
// seconds and its result is ignored. Tests that never called startService() have no service to
// wait for.
void JobsTest::cleanup()
{
    // An lpr may still be on its way out after the scheduler has printed its job.
    if (m_h->service)
        (void)QTest::qWaitFor([&] { return m_h->service->submissionsPending() == 0; }, 30000);
    // The harness goes before the captures are deleted, and both after the wait: a job printed
    // late would otherwise leave a file behind and upset the next test, which counts captured jobs
    // from zero.
    m_h.reset();
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

jobs::PrintService& JobsTest::startService(exec::CommandRunner* runner)
{
    jobs::PrintService& service = m_h->start(runner);
    // The lambda is there because this function returns a reference, which QVERIFY's bare
    // `return;` would not allow. Port 0 means the service is not listening.
    [&] { QVERIFY(service.port() != 0); }();
    return service;
}

// Every accepted connection has ended and every submission has returned.
void JobsTest::waitForIdle()
{
    // Both counts are needed: a connection ends once its job is spooled, while the lpr for it may
    // still run. Kept jobs waiting for a retry do not hold this up. On a timeout only this helper
    // returns, and the caller goes on with its own checks.
    QTRY_VERIFY_WITH_TIMEOUT(m_h->service->connectionCount() == 0 && m_h->service->submissionsPending() == 0, 30000);
}

QString JobsTest::partialJobFile() const
{
    // filter() matches the prefix anywhere in a name, and the first match wins, so a caller should
    // have just one job being received.
    const QStringList files = m_h->spoolFiles().filter(QLatin1String(jobs::partialJobPrefix));
    return files.isEmpty() ? QString() : m_h->spoolDir + files.first();
}

void JobsTest::jobArrivesByteForByte()
{
    jobs::PrintService& service = startService();
    // The 17 extra bytes make the size 6291473, not a multiple of any power-of-two buffer, so a
    // lost or repeated last partial block would show.
    const QByteArray job = testPattern(6 * MiB + 17, 1);
    JobClient client(service.port(), job, 1000);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 1);
    // Only the option and the queue are compared here; jobTakesFirstFreeNameAndIsRemovedAfterLpr()
    // checks the file argument.
    QCOMPARE(m_h->runner.callsOf(lpr).first().arguments.mid(0, 2), (QStringList{QStringLiteral("-P"), queue}));
    // The scheduler can have printed the job before lpr has exited, and the spool file is removed
    // after that exit, so the folder is not looked at before the service is idle.
    waitForIdle();
    QCOMPARE(m_h->spoolFiles(), QStringList());
}

// The main thread answers discovery: a job's bytes must not need its turns to reach the file.
void JobsTest::jobBytesReachTheFileWhileTheMainThreadIsBusy()
{
    jobs::PrintService& service = startService();
    // Far more than the socket buffers of both ends hold.
    const QByteArray job = testPattern(48 * MiB, 30);
    JobClient client(service.port(), job);
    // The pause splits the test in two: the main thread gets its turns for accepting and for the
    // first bytes, and the rest of the job is sent only after proceed().
    client.pauseAfter(64 * KiB);
    client.start();
    // Accepting the connection and judging its first bytes are the main thread's.
    QTRY_VERIFY(client.paused());
    // The name has to be found now, while the event loop still turns. The size is later read under
    // this partial name even with the whole job in it, so the move to the job file name must still
    // be waiting for the main thread.
    QString file;
    QTRY_VERIFY((file = partialJobFile()).size() > 0);

    client.proceed();
    // No turn of the event loop from here until the whole job is in its file.
    const QDeadlineTimer deadline(30000);
    // sleep_for() runs no events, whereas qWait() would give the main thread the turns this test
    // withholds. A fresh QFileInfo is built each time because one object caches the size it has
    // read.
    while (QFileInfo(file).size() < job.size() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Tells a full file from a loop that ended on its deadline. Only after this do the QTRY macros
    // turn the event loop again and let the job be submitted.
    QCOMPARE(QFileInfo(file).size(), qint64(job.size()));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
}

void JobsTest::clientsInTurnGiveTwoJobs()
{
    jobs::PrintService& service = startService();
    const QByteArray first = testPattern(300000, 2);
    const QByteArray second = testPattern(200000, 3);
    {
        JobClient client(service.port(), first);
        client.start();
        client.join();
        // The first job is on paper before the second client connects, so the positions 0 and 1
        // checked below are certain.
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    }
    JobClient client(service.port(), second);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 30000);
    QVERIFY(m_cups.capturedJobs().at(0) == first);
    QVERIFY(m_cups.capturedJobs().at(1) == second);
}

void JobsTest::overlappingClientsKeepTheirOwnBytes()
{
    jobs::PrintService& service = startService();
    const QByteArray longJob = testPattern(2 * MiB, 4);
    const QByteArray shortJob = testPattern(100000, 5);
    JobClient slow(service.port(), longJob, 4096);
    // The end of the connection is what ends a job, so a client that has sent all its bytes but
    // stays open leaves its job incomplete.
    slow.holdOpen();
    slow.start();
    QTRY_VERIFY(slow.sent());
    QTRY_COMPARE(service.connectionCount(), 1);

    JobClient quick(service.port(), shortJob);
    quick.start();
    // The later client prints first because its job is complete first. Both connections were open
    // together, so bytes landing in the wrong job would make one of the two comparisons fail.
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().at(0) == shortJob);

    slow.release();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 30000);
    QVERIFY(m_cups.capturedJobs().at(1) == longJob);
}

void JobsTest::manyClientsAtOnceAllPrintExactly()
{
    jobs::PrintService& service = startService();
    // More than a listen backlog of 50 would hold, all connecting at once.
    constexpr int clients = 200;
    QList<QByteArray> jobs;
    std::vector<std::unique_ptr<JobClient>> senders;
    for (int i = 0; i < clients; ++i) {
        // The seed differs for each client, 100 to 299, so jobs of equal size still differ in
        // content and a mix-up between connections cannot pass unnoticed.
        jobs.append(testPattern(64 * KiB, 100 + i));
        senders.push_back(std::make_unique<JobClient>(service.port(), jobs.last(), 8 * KiB));
    }
    // Starting and joining are separate loops on purpose: joining inside the first would let one
    // client finish before the next connects.
    for (auto& sender : senders)
        sender->start();
    for (auto& sender : senders)
        sender->join();
    // Checked before waiting for the prints, so a refused connection fails here at once and not as
    // a four-minute timeout.
    for (auto& sender : senders)
        QVERIFY(sender->connected());
    // All 200 jobs share one queue and its lprs run one after another, hence the long limit.
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), clients, 240000);
    // Which client finishes first is left to the threads, so the contents are compared without
    // regard to order.
    QVERIFY(sorted(m_cups.capturedJobs()) == sorted(jobs));
    waitForIdle();
    QCOMPARE(m_h->runner.callsOf(lpr).size(), clients);
    QCOMPARE(m_h->spoolFiles(), QStringList());
}

void JobsTest::resetConnectionSubmitsNothing()
{
    jobs::PrintService& service = startService();
    // With the last argument true the client ends its connection by a reset when released, where
    // the others close in order.
    JobClient client(service.port(), testPattern(MiB, 6), 64 * KiB, true);
    client.holdOpen();
    client.start();
    QTRY_VERIFY(client.sent());
    QTRY_COMPARE(service.connectionCount(), 1);
    // Let the bytes reach the job file before the reset comes.
    QTRY_VERIFY(!m_h->spoolFiles().isEmpty());
    client.release();
    // Once the connection has gone, an lpr call or a leftover partial file would mean the cut-off
    // job had been taken for a whole one.
    waitForIdle();
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 0);
    QCOMPARE(m_h->spoolFiles(), QStringList());

    // The next client's job starts afresh.
    const QByteArray next = testPattern(5000, 7);
    JobClient after(service.port(), next);
    after.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == next);
}

void JobsTest::emptyConnectionSubmitsNothing()
{
    jobs::PrintService& service = startService();
    QSignalSpy ended(&service, &jobs::PrintService::connectionEnded);
    JobClient client(service.port(), QByteArray());
    client.start();
    client.join();
    QTRY_COMPARE(ended.size(), 1);
    // The single line is the client's address, written on accepting. An empty connection adds no
    // message of its own.
    QCOMPARE(m_h->diagnostics.size(), 1);
    waitForIdle();
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 0);
    QCOMPARE(m_h->spoolFiles(), QStringList());
}

void JobsTest::onlyAJobInTheSpoolEndsInOrder_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("endError");
    // Compared only for rows with an end error of 0; the rows ending in a reset leave this column
    // unread.
    QTest::addColumn<QStringList>("spool");
    // The client learns from the end of the connection whether the job went through: a reset says it did not.
    QTest::newRow("a whole job") << "job" << 0 << QStringList{"tmpPrint.txt"};
    // Sending nothing is no error to the client: the connection ends in order, yet no job file is
    // made.
    QTest::newRow("nothing sent") << "empty" << 0 << QStringList();
    QTest::newRow("no printer selected") << "no printer" << ECONNRESET << QStringList();
    QTest::newRow("spool folder gone") << "no folder" << ECONNRESET << QStringList();
    QTest::newRow("nothing more within the idle limit") << "idle" << ECONNRESET << QStringList();
}

void JobsTest::onlyAJobInTheSpoolEndsInOrder()
{
    QFETCH(QString, how);
    QFETCH(int, endError);
    QFETCH(QStringList, spool);
    // With lpr held, the finished job stays in the spool folder long enough to be seen. Otherwise
    // it could be printed and removed before the comparison.
    m_h->runner.held = QStringList{lpr};
    if (how == QLatin1String("no printer"))
        m_h->queue.reset();
    if (how == QLatin1String("no folder"))
        m_h->spoolDir = m_h->root.filePath(QStringLiteral("gone")) + QLatin1Char('/');
    if (how == QLatin1String("idle"))
        m_h->limits.idle = std::chrono::milliseconds(300);
    jobs::PrintService& service = startService();
    const QByteArray job = how == QLatin1String("empty") ? QByteArray() : testPattern(40000, 60);
    RawClient client;
    QVERIFY(client.connectTo(service.port()));
    QVERIFY(client.send(job));
    // Closing only the sending side marks the end of the job and still lets the client read how
    // the server ends the connection. The idle row skips this, so that the 300 ms limit is what
    // ends it.
    if (how != QLatin1String("idle"))
        client.halfClose();
    QVERIFY(client.readToEnd());
    QCOMPARE(client.endError(), endError);
    // An orderly end comes only once the job carries its job file name, its partial file gone.
    if (endError == 0)
        QCOMPARE(m_h->spoolFiles(), spool);
    QTRY_COMPARE(service.connectionCount(), 0);
    // The held list is emptied before the release so that no further lpr is caught. Only the row
    // with a whole job has one waiting, so releasing is conditional.
    m_h->runner.held.clear();
    if (m_h->runner.heldCount() > 0)
        QVERIFY(m_h->runner.release(lpr));
    waitForIdle();
}

void JobsTest::acceptWritesClientAddress_data()
{
    QTest::addColumn<QHostAddress>("server");
    QTest::addColumn<QString>("line");
    QTest::newRow("IPv4") << QHostAddress(QHostAddress::LocalHost) << QStringLiteral("127.0.0.1");
    QTest::newRow("IPv6") << QHostAddress(QHostAddress::LocalHostIPv6) << QStringLiteral("::1");
}

void JobsTest::acceptWritesClientAddress()
{
    QFETCH(QHostAddress, server);
    QFETCH(QString, line);
    jobs::PrintService& service = startService();
    QSignalSpy accepted(&service, &jobs::PrintService::connectionAccepted);
    QTcpSocket client;
    client.connectToHost(server, service.port());
    // Only a missing IPv6 loopback skips the row. If the IPv4 connection fails, the test goes on
    // and fails at the comparison of the lines.
    if (!client.waitForConnected(5000) && server.protocol() == QAbstractSocket::IPv6Protocol)
        QSKIP("no IPv6 loopback here");
    QTRY_COMPARE(m_h->diagnostics, QStringList{line});
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(accepted.first().first().toString(), line);
}

void JobsTest::takenPortGivesOneLine()
{
    jobs::PrintService& service = startService();
    ServiceHarness second;
    // This service borrows the second harness's runner, folder and line list, without that harness
    // being started. It is declared after the harness and so destroyed before it.
    jobs::PrintService other(second.runner, second.spoolDir, {},
                             [&](const QString& line) { second.diagnostics.append(line); });
    QVERIFY(!other.listen(service.port()));
    // The entire list is compared, so a second line about the same port would fail the test as
    // well.
    QCOMPARE(
        second.diagnostics,
        QStringList{QStringLiteral("TCP port %1: The bound address is already in use: print jobs will not be received")
                        .arg(service.port())});
    QCOMPARE(other.port(), quint16(0));
}

void JobsTest::jobFileNames_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("empty folder") << QStringList() << "tmpPrint.txt";
    QTest::newRow("first taken") << QStringList{"tmpPrint.txt"} << "tmpPrint1.txt";
    QTest::newRow("first two taken") << QStringList{"tmpPrint.txt", "tmpPrint1.txt"} << "tmpPrint2.txt";
    QTest::newRow("gap at the start") << QStringList{"tmpPrint1.txt"} << "tmpPrint.txt";
    // The lowest free number is taken, not the one after the highest: with tmpPrint.txt and
    // tmpPrint2.txt present the answer is tmpPrint1.txt.
    QTest::newRow("gap in the middle") << QStringList{"tmpPrint.txt", "tmpPrint2.txt"} << "tmpPrint1.txt";
    // The last character of an entry is a marker for jobFileNames(): "/" makes a folder and "@" a
    // symlink, and it is cut off before the entry is created.
    QTest::newRow("a folder counts") << QStringList{"tmpPrint.txt/"} << "tmpPrint1.txt";
    // QFile::exists() follows links and says no for one whose target is missing, so an ordinary
    // existence check would take this name for free.
    QTest::newRow("a dangling symlink counts") << QStringList{"tmpPrint.txt@"} << "tmpPrint1.txt";
}

void JobsTest::jobFileNames()
{
    QFETCH(QStringList, present);
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    for (const QString& entry : present) {
        if (entry.endsWith(QLatin1Char('/')))
            QDir(dir.path()).mkdir(entry.chopped(1));
        else if (entry.endsWith(QLatin1Char('@')))
            QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(entry.chopped(1)));
        else
            touch(dir.filePath(entry));
    }
    QCOMPARE(jobs::nextJobFileName(dir.path() + QLatin1Char('/')), dir.path() + QLatin1Char('/') + chosen);
}

void JobsTest::jobTakesFirstFreeNameAndIsRemovedAfterLpr()
{
    const QString tmp = m_h->spoolDir;
    touch(tmp + QStringLiteral("tmpPrint.txt"));
    touch(tmp + QStringLiteral("tmpPrint1.txt"));
    QByteArray seenByLpr;
    // Reads the file at the moment lpr would start. It cannot be read later, because the job file
    // is removed once lpr has returned.
    m_h->runner.beforeRun = [&](const QString&, const QStringList& arguments) {
        QFile file(arguments.last());
        if (file.open(QIODevice::ReadOnly))
            seenByLpr = file.readAll();
    };
    jobs::PrintService& service = startService();
    QSignalSpy completed(&service, &jobs::PrintService::jobCompleted);
    QSignalSpy submitted(&service.submissions(), &jobs::Submissions::jobSubmitted);
    const QByteArray job = testPattern(40000, 8);
    JobClient client(service.port(), job);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_h->runner.callsOf(lpr).size(), 1, 20000);
    const QString chosen = tmp + QStringLiteral("tmpPrint2.txt");
    QCOMPARE(m_h->runner.callsOf(lpr).first().arguments, (QStringList{QStringLiteral("-P"), queue, chosen}));
    QVERIFY(seenByLpr == job);
    // No waiting here: the job is announced as completed before its lpr starts, so with the call
    // recorded the signal must have been sent.
    QCOMPARE(completed.size(), 1);
    QCOMPARE(completed.first(), (QVariantList{chosen, queue, qint64(job.size())}));
    QTRY_COMPARE_WITH_TIMEOUT(submitted.size(), 1, 20000);
    QCOMPARE(submitted.first(), (QVariantList{chosen, queue}));
    waitForIdle();
    // The two older files are still there, so only the service's own job file was removed.
    QCOMPARE(m_h->spoolFiles(), (QStringList{QStringLiteral("tmpPrint.txt"), QStringLiteral("tmpPrint1.txt")}));
}

void JobsTest::unwritableFolderGivesErrorWriting()
{
    // This folder is never created, so opening the job file fails with "No such file or
    // directory". The last check makes sure the service did not create it either.
    m_h->spoolDir = m_h->root.filePath(QStringLiteral("gone")) + QLatin1Char('/');
    jobs::PrintService& service = startService();
    JobClient client(service.port(), testPattern(10000, 9));
    client.start();
    QTRY_VERIFY(m_h->diagnostics.contains(QStringLiteral("error writing: No such file or directory")));
    waitForIdle();
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 0);
    QVERIFY(!QFileInfo::exists(m_h->spoolDir));
}

void JobsTest::failedSubmissionKeepsTheJobInTheKeptFolder()
{
    // No second try within the test.
    m_h->limits.keptRetryFirst = std::chrono::hours(1);
    // This queue is not added to the fixture, so lpr itself runs and fails, with "does not exist"
    // in its message.
    m_h->queue = QStringLiteral("NoSuchQueueTar");
    jobs::PrintService& service = startService();
    QSignalSpy failed(&service.submissions(), &jobs::Submissions::submissionFailed);
    QSignalSpy kept(&service.submissions(), &jobs::Submissions::jobKept);
    const QString tmp = m_h->spoolDir;
    const QByteArray first = testPattern(3000, 10);
    const QByteArray second = testPattern(3100, 14);
    for (const QByteArray& job : {first, second}) {
        JobClient client(service.port(), job);
        client.start();
        client.join();
        // The first job is waited for until it is kept before the second is sent, which fixes
        // their numbers as 1 and 2.
        QTRY_COMPARE_WITH_TIMEOUT(kept.size(), job == first ? 1 : 2, 20000);
        waitForIdle();
    }
    // The second job waits behind the first rather than being tried on its own: it must not print before it.
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 1);
    QCOMPARE(service.keptJobs(), 2);
    QCOMPARE(m_h->spoolFiles(), QStringList());
    QCOMPARE(m_h->keptFiles(), (QStringList{QStringLiteral("job-0000000001"), QStringLiteral("job-0000000002")}));
    QCOMPARE(kept.first().first().toString(), m_h->keptDir + QStringLiteral("job-0000000001"));
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("job-0000000001"), first}, std::pair{QStringLiteral("job-0000000002"), second}}) {
        QFile file(m_h->keptDir + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
    }

    const QStringList failures = m_h->diagnostics.filter(QStringLiteral("lpr failed"));
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().startsWith(QStringLiteral("lpr failed NoSuchQueueTar 1 /usr/bin/lpr: ")),
             qPrintable(failures.first()));
    QVERIFY2(failures.first().contains(QStringLiteral("does not exist")), qPrintable(failures.first()));
    // The line names the spool path lpr was given, although the file has since moved to the kept
    // folder.
    QVERIFY2(failures.first().endsWith(QLatin1Char(' ') + tmp + QStringLiteral("tmpPrint.txt")),
             qPrintable(failures.first()));
    // One failure for two kept jobs: the second never reached lpr and so has no failure of its
    // own.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toString(), tmp + QStringLiteral("tmpPrint.txt"));
    QVERIFY(m_h->diagnostics.contains(QStringLiteral("job kept until the print system takes it: ") + m_h->keptDir +
                                      QStringLiteral("job-0000000001")));
}

void JobsTest::jobWithoutSelectedPrinterIsDropped()
{
    m_h->queue.reset();
    jobs::PrintService& service = startService();
    JobClient client(service.port(), testPattern(3000, 11));
    client.start();
    client.join();
    // The client's address is the first line and the dropped job the second.
    QTRY_COMPARE(m_h->diagnostics.size(), 2);
    QCOMPARE(m_h->diagnostics.last(), QStringLiteral("no printer selected, job of 3000 bytes dropped"));
    waitForIdle();
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 0);
    QCOMPARE(m_h->spoolFiles(), QStringList());
}

void JobsTest::closedServerAcceptsNothingAndDropsOpenJobs()
{
    m_h->runner.held = QStringList{lpr};
    jobs::PrintService& service = startService();
    const quint16 port = service.port();
    const QByteArray queued = testPattern(20000, 13);
    JobClient whole(port, queued);
    whole.start();
    // Makes sure the first job is complete and with its lpr before the second client connects, so
    // it owns tmpPrint.txt and the partial file belongs to the open connection.
    QTRY_COMPARE(m_h->runner.heldCount(), 1);

    JobClient open(port, testPattern(50000, 12));
    open.holdOpen();
    open.start();
    QTRY_COMPARE(service.connectionCount(), 1);
    QTRY_COMPARE(m_h->spoolFiles().size(), 2);

    service.close();
    // Compared without waiting: close() has to drop the open connection, give up the port and
    // delete the partial file before it returns.
    QCOMPARE(service.connectionCount(), 0);
    QCOMPARE(service.port(), quint16(0));
    QCOMPARE(m_h->spoolFiles(), QStringList{QStringLiteral("tmpPrint.txt")});

    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!late.waitForConnected(2000));
    open.release();
    open.join();
    // Gives the event loop some turns, so that an lpr wrongly started for the dropped job would
    // show in the count below.
    QTest::qWait(100);
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 1);

    // A job that was already complete is still submitted.
    QVERIFY(m_h->runner.release(lpr));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == queued);
    waitForIdle();
    QCOMPARE(m_h->spoolFiles(), QStringList());
}

void JobsTest::jobsAreReceivedWhileAnLprIsHeld()
{
    m_h->runner.held = QStringList{lpr};
    jobs::PrintService& service = startService();
    QSignalSpy completed(&service, &jobs::PrintService::jobCompleted);
    QList<QByteArray> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.append(testPattern(30000 + i, 20 + i));
        JobClient client(service.port(), jobs.last());
        client.start();
        // Waiting for each job before the next client connects fixes the order of completion, and
        // with it the file names and the print order checked below.
        QTRY_COMPARE(completed.size(), i + 1);
    }
    QCOMPARE(m_h->spoolFiles(), (QStringList{QStringLiteral("tmpPrint.txt"), QStringLiteral("tmpPrint1.txt"),
                                             QStringLiteral("tmpPrint2.txt")}));
    // All three count as pending, the one held in lpr and the two queued behind it, though lpr has
    // been called just once.
    QCOMPARE(service.submissionsPending(), 3);
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 1);
    QCOMPARE(m_h->runner.heldCount(), 1);
    QCOMPARE(m_cups.capturedJobs().size(), 0);

    QVERIFY(m_h->runner.release(lpr));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == jobs.first());
    // `held` still names lpr, so the release let one job through and the next job's lpr is caught
    // in turn.
    QTRY_COMPARE(m_h->runner.heldCount(), 1);
    QCOMPARE(service.submissionsPending(), 2);

    // Emptied before the release so that the third job's lpr, started after the second's, is not
    // held.
    m_h->runner.held.clear();
    QVERIFY(m_h->runner.release(lpr));
    waitForIdle();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 3, 30000);
    QVERIFY(m_cups.capturedJobs() == jobs);
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 3);
    QCOMPARE(m_h->spoolFiles(), QStringList());
}

void JobsTest::jobCompletedFirstPrintsFirst()
{
    m_h->runner.held = QStringList{lpr};
    jobs::PrintService& service = startService();
    QSignalSpy completed(&service, &jobs::PrintService::jobCompleted);
    const QByteArray large = testPattern(8 * MiB, 30);
    const QByteArray small = testPattern(1000, 31);
    JobClient first(service.port(), large);
    first.start();
    // The large job must be complete before the small one is sent, since it is completion that
    // sets the order.
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 30000);
    JobClient second(service.port(), small);
    second.start();
    QTRY_COMPARE(completed.size(), 2);
    // The small job's lpr must not start beside the large one's, or it would upload sooner and be numbered first.
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 1);

    m_h->runner.held.clear();
    QVERIFY(m_h->runner.release(lpr));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 30000);
    QVERIFY(m_cups.capturedJobs().at(0) == large);
    QVERIFY(m_cups.capturedJobs().at(1) == small);
}

void JobsTest::stalledQueueHoldsUpOnlyItself()
{
    QueueGate gate(m_h->runner, queue);
    jobs::PrintService& service = startService(&gate);
    QSignalSpy completed(&service, &jobs::PrintService::jobCompleted);
    const QByteArray stalled = testPattern(20000, 40);
    const QByteArray other = testPattern(21000, 41);
    const QByteArray behind = testPattern(22000, 42);

    // The harness's queue can be changed while the service runs; the job sent next goes to the
    // queue selected at that time. Each client is waited for before the next change.
    m_h->queue = queue;
    {
        JobClient client(service.port(), stalled);
        client.start();
        QTRY_COMPARE(gate.heldCount(), 1);
    }
    m_h->queue = otherQueue;
    {
        JobClient client(service.port(), other);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    }
    QVERIFY(m_cups.capturedJobs().first() == other);
    m_h->queue = queue;
    {
        JobClient client(service.port(), behind);
        client.start();
        QTRY_COMPARE(completed.size(), 3);
    }
    // The stalled lpr and the job behind it in its queue; the other queue's lpr alone reached the runner.
    QCOMPARE(gate.heldCount(), 1);
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 1);
    QCOMPARE(service.submissionsPending(), 2);

    gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 3, 30000);
    // The other queue's job overtook the stalled one, but within the gated queue the order of
    // completion held.
    QVERIFY(m_cups.capturedJobs() == (QList<QByteArray>{other, stalled, behind}));
    // The gate is local to this test while the service lives until cleanup(), so no command may be
    // left to start through it when the test returns.
    waitForIdle();
}

void JobsTest::slowLprWritesOneLineAndStillCompletes()
{
    m_h->limits.slowSubmission = std::chrono::milliseconds(200);
    m_h->runner.held = QStringList{lpr};
    jobs::PrintService& service = startService();
    const QByteArray job = testPattern(15000, 50);
    JobClient client(service.port(), job);
    client.start();
    const QString line = QStringLiteral("lpr for CaptureTar still waiting on the print scheduler after 200 ms: ") +
                         m_h->spoolDir + QStringLiteral("tmpPrint.txt");
    QTRY_VERIFY(m_h->diagnostics.contains(line));
    // Three times the 200 ms limit, long enough for a repeating notice to write further lines.
    QTest::qWait(600);
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("still waiting")).size(), 1);

    QVERIFY(m_h->runner.release(lpr));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    waitForIdle();
    QCOMPARE(m_h->spoolFiles(), QStringList());
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("still waiting")).size(), 1);
}

void JobsTest::jobsGoOneAtATimePerQueueInTheOrderTheyCompleted()
{
    OrderedSubmissions o;
    const QString first = o.submit("first");
    const QString second = o.submit("second");
    // Handed over at once although it was submitted last, since its own queue has no job in
    // progress.
    const QString elsewhere = o.submit("elsewhere", otherQueue);
    // A queue's second job waits for the first's answer; another queue does not wait for it.
    QCOMPARE(o.submitter.pendingFiles(), (QStringList{first, elsewhere}));
    QCOMPARE(o.submissions->pending(), 3);
    // The next job of the queue is handed over within this call, so the lists are compared without
    // waiting. The second job now stands behind the one for the other queue, which was handed over
    // earlier.
    QVERIFY(o.submitter.answer(queue, FakeSubmitter::accepted()));
    QCOMPARE(o.submitter.pendingFiles(), (QStringList{elsewhere, second}));
    QVERIFY(o.submitter.answer(queue, FakeSubmitter::accepted()));
    QVERIFY(o.submitter.answer(otherQueue, FakeSubmitter::accepted()));
    QCOMPARE(o.submitter.handedFiles(), (QStringList{first, elsewhere, second}));
    QCOMPARE(o.submissions->pending(), 0);
    QCOMPARE(QDir(o.spoolDir).entryList(QDir::Files), QStringList());
    // Jobs coming straight from the spool folder are not marked as kept; the retries in the next
    // test are.
    for (const jobs::Submitter::Job& job : o.submitter.handed)
        QVERIFY(job.ours && !job.fromKeptFolder);
}

void JobsTest::keptJobHoldsBackTheJobsBehindItUntilItIsTaken()
{
    OrderedSubmissions o;
    QSignalSpy kept(o.submissions.get(), &jobs::Submissions::jobKept);
    QSignalSpy keptPrinted(o.submissions.get(), &jobs::Submissions::keptJobPrinted);
    o.submit("first");
    o.submit("second");
    // A single answer moves two jobs into the kept folder: the one that failed and the one queued
    // behind it.
    QVERIFY(o.submitter.answer(queue, FakeSubmitter::kept(jobs::KeptCause::Kind::QueueMissing, "queue gone")));
    // The job behind it in its queue is kept with it, and a job completed later waits behind both.
    o.submit("third");
    QCOMPARE(kept.size(), 3);
    QCOMPARE(o.submissions->keptCount(), 3);
    // Neither the second nor the third job was ever tried, which is also why one failure line
    // stands for all three.
    QCOMPARE(o.submitter.handed.size(), 1);
    QCOMPARE(o.submissions->keptCause(), std::optional(jobs::KeptCause{jobs::KeptCause::Kind::QueueMissing, queue}));
    QCOMPARE(o.lines.filter(QStringLiteral("fake failed")), QStringList{QStringLiteral("fake failed: queue gone")});

    // Asks for the newest job on purpose. The call starts the queue's oldest kept job, and the
    // number passed in does not change the order.
    QVERIFY(o.submissions->retryKept(o.keptFile(3)));
    // The oldest goes first whichever was asked for; each next one at once when one is taken.
    for (int number = 1; number <= 3; ++number) {
        // Once kept, a job is handed over under its kept name. Each accepted answer brings the
        // next number at once, with no further retryKept() and no waiting for the hourly retry.
        QCOMPARE(o.submitter.pendingFiles(), QStringList{o.keptFile(number)});
        QVERIFY(o.submitter.handed.last().fromKeptFolder);
        QVERIFY(o.submitter.answer(queue, FakeSubmitter::accepted()));
    }
    QCOMPARE(keptPrinted.size(), 3);
    QCOMPARE(o.submissions->keptCount(), 0);
    QCOMPARE(o.submissions->keptCause(), std::nullopt);
    QCOMPARE(o.lines.filter(QStringLiteral("kept job handed to")).size(), 3);
    QCOMPARE(QDir(o.keptDir).entryList(QDir::Files), QStringList());
}

void JobsTest::retryFailingForTheSameReasonWritesNoLineAgain()
{
    OrderedSubmissions o(std::chrono::milliseconds(10));
    o.submit("job");
    const auto stopped = FakeSubmitter::kept(jobs::KeptCause::Kind::SchedulerNotRunning, "scheduler stopped");
    QVERIFY(o.submitter.answer(queue, stopped));
    // After 10 ms the job is offered again from the kept folder, without the test asking for it.
    QTRY_COMPARE(o.submitter.pendingFiles(), QStringList{o.keptFile(1)});
    QVERIFY(o.submitter.answer(queue, stopped));
    // Waiting for the third offer proves the second failure has been dealt with, so counting the
    // lines now cannot be too early.
    QTRY_COMPARE(o.submitter.pendingFiles(), QStringList{o.keptFile(1)});
    QCOMPARE(o.lines.filter(QStringLiteral("fake failed")).size(), 1);
    // Another reason is news.
    QVERIFY(o.submitter.answer(queue, FakeSubmitter::kept(jobs::KeptCause::Kind::NoAnswer, "busy")));
    QCOMPARE(o.lines.filter(QStringLiteral("fake failed")),
             (QStringList{QStringLiteral("fake failed: scheduler stopped"), QStringLiteral("fake failed: busy")}));
    QCOMPARE(o.submissions->keptCount(), 1);
    // The reported cause is that of the latest failure, not of the one that first kept the job.
    QCOMPARE(o.submissions->keptCause(), std::optional(jobs::KeptCause{jobs::KeptCause::Kind::NoAnswer, queue}));
}

void JobsTest::keptJobThatCannotGoAtAllIsDroppedAndTheNextGoes()
{
    OrderedSubmissions o;
    QSignalSpy dropped(o.submissions.get(), &jobs::Submissions::jobDropped);
    QSignalSpy failed(o.submissions.get(), &jobs::Submissions::submissionFailed);
    o.submit("first");
    o.submit("second");
    QVERIFY(o.submitter.answer(queue, FakeSubmitter::kept(jobs::KeptCause::Kind::NotAccepting, "not accepting")));
    // Makes the submitter turn this file down inside the hand-over itself, so no answer() follows
    // for it.
    o.submitter.refuseAtOnce = QStringList{o.keptFile(1)};
    QVERIFY(o.submissions->retryKept(o.keptFile(1)));
    // Dropping the first job and offering the second both happen inside retryKept(), so nothing is
    // waited for.
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.first().first().toString(), o.keptFile(1));
    QCOMPARE(failed.size(), 1); // the first answer only
    QVERIFY(o.lines.contains(QStringLiteral("fake refused at once: ") + o.keptFile(1)));
    QCOMPARE(o.submitter.pendingFiles(), QStringList{o.keptFile(2)});
    // The second job is out for a retry and counts twice, as kept until it is accepted and as
    // pending while its answer is awaited.
    QCOMPARE(o.submissions->keptCount(), 1);
    QCOMPARE(o.submissions->pending(), 1);
}

void JobsTest::refusedJobIsDroppedAndTheNextOneGoes()
{
    OrderedSubmissions o;
    QSignalSpy dropped(o.submissions.get(), &jobs::Submissions::jobDropped);
    const QString first = o.submit("first");
    const QString second = o.submit("second");
    // Unlike a kept answer, a dropped one concerns the job alone and not the queue, so the job
    // behind it is still worth trying.
    QVERIFY(o.submitter.answer(
        queue, FakeSubmitter::dropped(QStringLiteral("bad job"), QStringLiteral("fake failed: bad job"))));
    QCOMPARE(dropped.size(), 1);
    // Compares all lines in order: first the submitter's reason, then the service's note naming
    // the job file, which is gone by then.
    QCOMPARE(o.lines, (QStringList{QStringLiteral("fake failed: bad job"),
                                   QStringLiteral("job refused by CaptureTar, dropped: ") + first}));
    QVERIFY(!QFileInfo::exists(first));
    // The second job is offered from its spool path, not a kept one, so the refusal did not send
    // it to the kept folder.
    QCOMPARE(o.submitter.pendingFiles(), QStringList{second});
    QCOMPARE(o.submissions->keptCount(), 0);
}

// Runs on a QCoreApplication, so no display is needed. The .moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(JobsTest)
#include "test_jobs.moc"
