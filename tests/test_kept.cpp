// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JobFiles.h"
#include "jobs/KeptJobs.h"
#include "jobs/PrintService.h"
#include "jobs/Spool.h"
#include "printers/PrintSystemWatch.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/JobClient.h"
#include "support/ServiceHarness.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The expected diagnostics spell this name out as a literal, so a new name has to be changed in
// those strings too.
const QString queue = QStringLiteral("CaptureTar");
// A printer shared after the first one.
const QString second = QStringLiteral("SecondTar");
// Key into the runner's held, canned and callsOf. It has to match the program path the service
// runs, or a held or canned lpr would not be caught.
const QString lpr = QStringLiteral("/usr/bin/lpr");

// Takes the name from the production code, so the tests depend on the numbering, which starts at 1
// here, and not on the format of the name.
QString keptName(int number)
{
    return jobs::KeptJobs::fileName(quint64(number));
}

// Returns a marker text for a file that cannot be opened, so that a missing file does not compare
// equal to an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

// Jobs the print system cannot take wait in the kept folder and print later, once each and in order, against a
// private cupsd that the tests stop and start.
class KeptTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, and init() and cleanup() around each test and each data
    // row. A slot ending in _data only supplies the rows for the test of the same name.
    void initTestCase();
    void init();
    void cleanup();

    void keptJobsPrintOnceInOrderWhenTheSchedulerIsBack();
    void keptJobsGoAsSoonAsTheWatchSeesTheSchedulerBack();
    void keptJobGoesToTheQueueItWasSentTo_data();
    void keptJobGoesToTheQueueItWasSentTo();
    void keptJobOfAGoneQueueWaitsUntilPrintedOnTheSharedPrinter();
    void jobRefusedForItsOwnSakeIsDropped();
    void keptJobsOfAnEarlierProcessPrintAfterARestart();
    void terminationWaitsForARunningLprThenKeepsTheRest();
    void terminationEndsOnceTheRunningLprHasAnswered();
    void keptJobsBeyondTheLimits_data();
    void keptJobsBeyondTheLimits();
    void oldAndLargeKeptJobsAreRemovedWithALine_data();
    void oldAndLargeKeptJobsAreRemovedWithALine();
    void keptEntryThatIsNoRegularFileIsDroppedAndTheNextPrints_data();
    void keptEntryThatIsNoRegularFileIsDroppedAndTheNextPrints();

private:
    void startScheduler();
    // The tests compare this list as a whole, so a lost job, a second printout and a wrong order
    // each fail.
    QList<QByteArray> printed() const { return m_cups.capturedJobs(); }
    void waitForIdle();

    // One scheduler serves the whole run, so a test that stops it affects the next one unless
    // cleanup() brings it back. The harness is new for each test.
    CupsFixture m_cups;
    std::unique_ptr<ServiceHarness> m_h;
};

// The scheduler must be up before queues can be added. They are added only here, and the tests
// count on them still being there after a stop and a start.
void KeptTest::initTestCase()
{
    startScheduler();
    QVERIFY(m_cups.addCaptureQueue(queue));
    QVERIFY(m_cups.addCaptureQueue(second));
}

// A failed check in a helper is recorded but returns from the helper alone; the calling test goes
// on to its next line.
void KeptTest::startScheduler()
{
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
}

// Retries after 100 to 300 ms let a kept job be tried several times within a test's waits. No
// service runs yet: each test first sets limits, queue or held commands and then calls start().
void KeptTest::init()
{
    jobs::JobLimits limits;
    limits.keptRetryFirst = 100ms;
    limits.keptRetryMax = 300ms;
    m_h = std::make_unique<ServiceHarness>(limits);
}

// The order matters: submissions finish first, then the harness goes, then the scheduler is
// brought back, and captured jobs are deleted last, when this test's service can no longer hand
// over another one.
void KeptTest::cleanup()
{
    // The service is null when a test never started one or has reset it. The result is ignored, so
    // running out of time here does not fail the test.
    if (m_h->service)
        (void)QTest::qWaitFor([&] { return m_h->service->submissionsPending() == 0; }, 30000);
    m_h.reset();
    // A test may stop the scheduler and return early on a failed check. Asking lpstat for the real
    // state covers that case as well as the normal one.
    if (runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QLatin1String("not running")))
        startScheduler();
    // Captured jobs left in the folder would be counted by printed() in the next test.
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

// Needs a running service, since it dereferences the pointer. Both counts must be zero at the same
// moment: a closed connection may still have its job on the way to lpr.
void KeptTest::waitForIdle()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_h->service->connectionCount() == 0 && m_h->service->submissionsPending() == 0, 30000);
}

void KeptTest::keptJobsPrintOnceInOrderWhenTheSchedulerIsBack()
{
    m_cups.stop();
    // Holds the first lpr call until release(), so that the second job surely completes while the
    // first is still being handed over.
    m_h->runner.held = {lpr};
    jobs::PrintService& service = m_h->start();
    QSignalSpy completed(&service, &jobs::PrintService::jobCompleted);
    QSignalSpy kept(&service.submissions(), &jobs::Submissions::jobKept);
    const QString tmp = m_h->spoolDir;
    const QByteArray first = testPattern(300000, 1);
    // Hides the queue name second inside this test; here it is the data of a job.
    const QByteArray second = testPattern(2000, 2);
    const QByteArray third = testPattern(70000, 3);

    // The first job's lpr is on its way when the second job completes and waits behind it.
    JobClient a(service.port(), first);
    a.start();
    QTRY_COMPARE(m_h->runner.heldCount(), 1);
    JobClient b(service.port(), second);
    b.start();
    QTRY_COMPARE(completed.size(), 2);
    // Cleared before the release, so that the retries that follow run without being held.
    m_h->runner.held.clear();
    QVERIFY(m_h->runner.release(lpr));
    QTRY_COMPARE_WITH_TIMEOUT(kept.size(), 2, 20000);
    // One line for two kept jobs: the second was never tried from the spool, it was kept behind
    // the first once that had failed.
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("lpr failed")),
             QStringList{QStringLiteral("lpr failed CaptureTar 1 the print scheduler is not running ") + tmp +
                         QStringLiteral("tmpPrint.txt")});
    QCOMPARE(kept.at(0).first().toString(), m_h->keptDir + keptName(1));
    QCOMPARE(kept.at(1).first().toString(), m_h->keptDir + keptName(2));
    QCOMPARE(m_h->spoolFiles(), QStringList());

    // Tried again and again while the scheduler is away: always the oldest, and its failure is written once.
    QTRY_VERIFY_WITH_TIMEOUT(m_h->runner.callsOf(lpr).size() >= 4, 20000);
    // Call 0 was the try from the spool. From call 1 on, each must name kept file 1, so job 2 is
    // not tried while job 1 still waits.
    const auto calls = m_h->runner.callsOf(lpr);
    for (qsizetype i = 1; i < calls.size(); ++i)
        QCOMPARE(calls.at(i).arguments, (QStringList{QStringLiteral("-P"), queue, m_h->keptDir + keptName(1)}));
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("lpr failed")).size(), 1);

    // A job that completes meanwhile waits behind the kept ones.
    JobClient c(service.port(), third);
    c.start();
    QTRY_COMPARE(kept.size(), 3);
    QCOMPARE(kept.at(2).first().toString(), m_h->keptDir + keptName(3));

    startScheduler();
    QTRY_COMPARE_WITH_TIMEOUT(printed().size(), 3, 30000);
    QTRY_COMPARE(service.keptJobs(), 0);
    waitForIdle();
    QVERIFY(printed() == (QList<QByteArray>{first, second, third}));
    QCOMPARE(m_h->keptFiles(), QStringList());
    QCOMPARE(m_h->spoolFiles(), QStringList());
    // One line per job handed over: three lines for three jobs show that none was handed over
    // twice.
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("kept job handed to CaptureTar: ")).size(), 3);
}

// The retry timer set in init() runs here as well, so a printout alone would not show that the
// watch took part. The diagnostic line with its reason does.
void KeptTest::keptJobsGoAsSoonAsTheWatchSeesTheSchedulerBack()
{
    m_cups.stop();
    jobs::PrintService& service = m_h->start();
    printers::PrintSystemWatch::Options options;
    // No bus: the scheduler's coming is told by its socket.
    options.busAddress = QString();
    options.server = m_cups.socketPath();
    printers::PrintSystemWatch watch(std::move(options));
    // Connected while the scheduler is still down, so that the watch sees the change from away to
    // back.
    service.retryWhenPrintSystemBack(watch);
    QSignalSpy kept(&service.submissions(), &jobs::Submissions::jobKept);
    const QByteArray job = testPattern(3000, 6);
    JobClient client(service.port(), job);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(kept.size(), 1, 20000);

    startScheduler();
    QTRY_COMPARE_WITH_TIMEOUT(
        m_h->diagnostics.filter(QStringLiteral("kept jobs tried again now: the print scheduler is back")).size(), 1,
        10000);
    QTRY_COMPARE_WITH_TIMEOUT(printed().size(), 1, 30000);
    QVERIFY(printed().first() == job);
    QTRY_COMPARE(service.keptJobs(), 0);
    waitForIdle();
}

void KeptTest::keptJobGoesToTheQueueItWasSentTo_data()
{
    QTest::addColumn<bool>("restart");
    QTest::addColumn<bool>("formerVersion");
    // The queue that each try after the first must name, although the test shares the second
    // printer in between.
    QTest::addColumn<QString>("goesTo");
    QTest::newRow("in the same run") << false << false << queue;
    QTest::newRow("after a restart") << true << false << queue;
    // Nothing says where it was sent: the shared printer takes it, as before.
    QTest::newRow("kept by a former version") << true << true << second;
}

// Keeps a job while one printer is shared, then shares another, with or without a restart between,
// and reads the target queue from the arguments of each lpr call.
void KeptTest::keptJobGoesToTheQueueItWasSentTo()
{
    QFETCH(bool, restart);
    QFETCH(bool, formerVersion);
    QFETCH(QString, goesTo);
    m_cups.stop();
    const QByteArray job = testPattern(4000, 5);
    {
        // The block limits the reference to the first service, which a restart destroys before the
        // block ends.
        jobs::PrintService& service = m_h->start();
        QSignalSpy kept(&service.submissions(), &jobs::Submissions::jobKept);
        JobClient client(service.port(), job);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(kept.size(), 1, 20000);
        if (restart) {
            // An orderly end: no new jobs, then the pending submissions are settled, then the
            // service goes. The kept file must outlive all three steps.
            service.close();
            service.finishSubmissions();
            m_h->service.reset();
        }
    }
    // Without this folder the next service finds the job but no record of its queue. The row that
    // sets this also restarts, so no running service still remembers it.
    if (formerVersion)
        QVERIFY(QDir(m_h->keptDir + QStringLiteral(".queues")).removeRecursively());
    QCOMPARE(m_h->keptFiles(), QStringList{keptName(1)});

    // Another printer is shared from now on; the job was rendered for the first.
    m_h->queue = second;
    jobs::PrintService& service = restart ? m_h->start() : *m_h->service;
    startScheduler();
    // Called only after the scheduler is up; a try made earlier would just fail again.
    service.retryKeptJobsNow(QStringLiteral("the print scheduler is back"));
    QTRY_COMPARE_WITH_TIMEOUT(printed().size(), 1, 30000);
    QVERIFY(printed().first() == job);
    QTRY_COMPARE(service.keptJobs(), 0);
    // The first try, from the spool, went to the printer shared then; every later one goes where the job belongs.
    const QList<FakeRunner::Call> calls = m_h->runner.callsOf(lpr);
    // At least one failed try from the spool and one that printed; there may be more, as the timer
    // can fire while the scheduler is away. Argument 1 is the queue, after -P.
    QVERIFY(calls.size() >= 2);
    QCOMPARE(calls.first().arguments.at(1), queue);
    for (qsizetype i = 1; i < calls.size(); ++i)
        QCOMPARE(calls.at(i).arguments, (QStringList{QStringLiteral("-P"), goesTo, m_h->keptDir + keptName(1)}));
    waitForIdle();
    QCOMPARE(m_h->keptFiles(), QStringList());
}

// The scheduler runs here and only the queue is missing. The job is kept, then marked as having
// lost its printer, and from then on it moves only through printKeptJobOnSharedPrinter().
void KeptTest::keptJobOfAGoneQueueWaitsUntilPrintedOnTheSharedPrinter()
{
    m_h->queue = QStringLiteral("NoSuchQueueTar");
    jobs::PrintService& service = m_h->start();
    QSignalSpy kept(&service.submissions(), &jobs::Submissions::jobKept);
    QSignalSpy changed(&service.submissions(), &jobs::Submissions::jobChanged);
    const QByteArray job = testPattern(5000, 4);
    JobClient client(service.port(), job);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(kept.size(), 1, 20000);
    const QString keptFile = m_h->keptDir + keptName(1);

    // Shared from now on: another printer, which the job must not reach by itself.
    m_h->queue = queue;
    // Searches all signals so far and not just the last, since a job can change state several
    // times before its queue is found to be gone.
    const auto waitsForItsPrinter = [&] {
        return std::any_of(changed.begin(), changed.end(), [&](const QList<QVariant>& signal) {
            const auto event = signal.first().value<jobs::JobEvent>();
            return event.state == jobs::JobState::Kept && event.printerGone && event.keptFile == keptFile;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(waitsForItsPrinter(), 20000);
    QCOMPARE(m_h->diagnostics
                 .filter(QStringLiteral("kept job waits until printed on the shared printer or deleted, "
                                        "its queue NoSuchQueueTar is gone: ") +
                         keptFile)
                 .size(),
             1);
    // No further tries: it waits for the user.
    const qsizetype tries = m_h->runner.callsOf(lpr).size();
    // Longer than the largest retry delay of 300 ms, so a retry still scheduled would show up as
    // another call.
    QTest::qWait(500);
    QCOMPARE(m_h->runner.callsOf(lpr).size(), tries);
    for (const FakeRunner::Call& call : m_h->runner.callsOf(lpr))
        QCOMPARE(call.arguments.at(1), QStringLiteral("NoSuchQueueTar"));
    QVERIFY(printed().isEmpty());
    // A plain retry is refused because it would go to the missing queue again.
    QVERIFY(!service.retryKeptJob(keptFile));
    const std::vector<jobs::JobEvent> held = service.jobs();
    QCOMPARE(held.size(), size_t(1));
    QVERIFY(held.front().printerGone);
    QCOMPARE(held.front().reason, QStringLiteral("the queue of its printer, NoSuchQueueTar, is gone"));

    // The user prints it on the shared printer.
    QVERIFY(service.printKeptJobOnSharedPrinter(keptFile));
    QTRY_COMPARE_WITH_TIMEOUT(printed().size(), 1, 30000);
    QVERIFY(printed().first() == job);
    QCOMPARE(m_h->runner.callsOf(lpr).last().arguments, (QStringList{QStringLiteral("-P"), queue, keptFile}));
    waitForIdle();
    QCOMPARE(m_h->keptFiles(), QStringList());
    // The job has printed and its file is no longer kept, so the same request now returns false.
    QVERIFY(!service.printKeptJobOnSharedPrinter(keptFile));
}

// An error about the document itself would come back on each try, so the job is dropped. If it
// were kept, it would block the jobs behind it.
void KeptTest::jobRefusedForItsOwnSakeIsDropped()
{
    // The exit code is 1, as it is when the scheduler is away, so only the error text can tell a
    // refused job from one worth keeping.
    exec::CommandResult refused = FakeRunner::output(QString(), 1);
    refused.error = QStringLiteral("lpr: Error - Unsupported document-format \"application/x-unknown\".\n");
    m_h->runner.canned[lpr] = refused;
    jobs::PrintService& service = m_h->start();
    QSignalSpy dropped(&service.submissions(), &jobs::Submissions::jobDropped);
    QSignalSpy kept(&service.submissions(), &jobs::Submissions::jobKept);
    JobClient client(service.port(), testPattern(4000, 5));
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 20000);
    const QString file = m_h->spoolDir + QStringLiteral("tmpPrint.txt");
    QCOMPARE(dropped.first().first().toString(), file);
    QVERIFY(m_h->diagnostics.contains(
        QStringLiteral("lpr failed CaptureTar 1 lpr: Error - Unsupported document-format \"application/x-unknown\". ") +
        file));
    QVERIFY(m_h->diagnostics.contains(QStringLiteral("job refused by CaptureTar, dropped: ") + file));
    QCOMPARE(kept.size(), 0);
    QCOMPARE(service.keptJobs(), 0);
    QCOMPARE(m_h->spoolFiles(), QStringList());
    QCOMPARE(m_h->keptFiles(), QStringList());

    // Nothing waits behind it.
    m_h->runner.canned.remove(lpr);
    // With the canned answer gone, lpr reaches the real queue, and the job must print although the
    // one before it was refused.
    const QByteArray next = testPattern(4100, 6);
    JobClient after(service.port(), next);
    after.start();
    QTRY_COMPARE_WITH_TIMEOUT(printed().size(), 1, 30000);
    QVERIFY(printed().first() == next);
}

// Brings together jobs from two places: two already kept by the first service and one still in the
// spool. The spool job must come out last.
void KeptTest::keptJobsOfAnEarlierProcessPrintAfterARestart()
{
    m_cups.stop();
    const QByteArray first = testPattern(100000, 7);
    const QByteArray second = testPattern(1000, 8);
    const QByteArray leftInSpool = testPattern(3000, 9);
    {
        jobs::PrintService& service = m_h->start();
        QSignalSpy kept(&service.submissions(), &jobs::Submissions::jobKept);
        for (const QByteArray& job : {first, second}) {
            JobClient client(service.port(), job);
            client.start();
            // Each client ends and its job is kept before the next begins, which fixes the numbers
            // 1 and 2.
            client.join();
            QTRY_COMPARE_WITH_TIMEOUT(kept.size(), job == first ? 1 : 2, 20000);
        }
        service.close();
        service.finishSubmissions();
        m_h->service.reset();
    }
    QCOMPARE(m_h->keptFiles(), (QStringList{keptName(1), keptName(2)}));
    // A whole job an earlier process had not handed over yet.
    QVERIFY(writeFile(m_h->spoolDir + QStringLiteral("tmpPrint.txt"), leftInSpool));

    startScheduler();
    m_h->diagnostics.clear();
    // Runs before start(), so that the new service finds the recovered job in the kept folder. It
    // gets number 3, the next after those already there, and so prints behind them.
    jobs::recoverSpool(m_h->spoolDir, m_h->keptDir, [&](const QString& line) { m_h->diagnostics.append(line); });
    QCOMPARE(m_h->diagnostics,
             QStringList{QStringLiteral("job left by an earlier run kept: ") + m_h->keptDir + keptName(3)});
    QCOMPARE(m_h->spoolFiles(), QStringList());

    jobs::PrintService& service = m_h->start();
    // Checked without waiting: start() has already counted the kept files when it returns. The 100
    // ms in the line below is keptRetryFirst from init().
    QCOMPARE(service.keptJobs(), 3);
    QVERIFY(m_h->diagnostics.contains(
        QStringLiteral("3 kept jobs from before wait in %1: tried again within 100 ms").arg(m_h->keptDir)));
    QTRY_COMPARE_WITH_TIMEOUT(printed().size(), 3, 30000);
    QTRY_COMPARE(service.keptJobs(), 0);
    waitForIdle();
    QVERIFY(printed() == (QList<QByteArray>{first, second, leftInSpool}));
    QCOMPARE(m_h->keptFiles(), QStringList());
}

void KeptTest::terminationWaitsForARunningLprThenKeepsTheRest()
{
    // The held lpr is not released in this test, so finishSubmissions() has to give up after these
    // 200 ms.
    m_h->limits.lprWaitAtExit = 200ms;
    m_h->runner.held = {lpr};
    jobs::PrintService& service = m_h->start();
    QSignalSpy completed(&service, &jobs::PrintService::jobCompleted);
    const QByteArray handed = testPattern(20000, 10);
    const QByteArray second = testPattern(21000, 11);
    const QByteArray third = testPattern(22000, 12);
    for (const QByteArray& job : {handed, second, third}) {
        JobClient client(service.port(), job);
        client.start();
        client.join();
        // Waits for 1, 2 and then 3 completed jobs, so the order of completion is certain.
        QTRY_COMPARE(completed.size(), job == handed ? 1 : job == second ? 2 : 3);
    }
    // Three jobs but one lpr: the service hands over one job at a time.
    QCOMPARE(m_h->runner.heldCount(), 1);

    service.close();
    service.finishSubmissions();
    const QString handedFile = m_h->spoolDir + QStringLiteral("tmpPrint.txt");
    // The lpr still running has the first job; the two behind it are kept, numbered in the order they completed.
    QCOMPARE(m_h->keptFiles(), (QStringList{keptName(2), keptName(3)}));
    QVERIFY(readFile(m_h->keptDir + keptName(2)) == second);
    QVERIFY(readFile(m_h->keptDir + keptName(3)) == third);
    // The file stays in the spool because the lpr left running may still read it. The mark checked
    // next tells the following start not to print it again.
    QCOMPARE(m_h->spoolFiles(), QStringList{QStringLiteral("tmpPrint.txt")});
    QVERIFY(jobs::isMarkedHandedOver(handedFile));
    QVERIFY(m_h->diagnostics.contains(
        QStringLiteral("the app ends once lpr for CaptureTar has answered, in 200 ms at most: ") + handedFile));
    QVERIFY(m_h->diagnostics.contains(
        QStringLiteral("lpr for CaptureTar still running as the app ends: it is left to finish, %1 is not kept")
            .arg(handedFile)));
    QVERIFY(m_h->diagnostics.contains(QStringLiteral("2 jobs kept in %1 for the next start").arg(m_h->keptDir)));
    m_h->service.reset();

    // The next start: the job lpr had is not printed a second time, the kept ones print in order.
    m_h->diagnostics.clear();
    // Finds the mark and removes the file together with its mark, where an unmarked file would
    // have been kept for printing.
    jobs::recoverSpool(m_h->spoolDir, m_h->keptDir, [&](const QString& line) { m_h->diagnostics.append(line); });
    QCOMPARE(m_h->diagnostics,
             QStringList{QStringLiteral("job removed, handed to lpr before the app last ended: ") + handedFile});
    QCOMPARE(m_h->spoolFiles(), QStringList());
    QVERIFY(!jobs::isMarkedHandedOver(handedFile));
    m_h->runner.held.clear();
    jobs::PrintService& next = m_h->start();
    QTRY_COMPARE_WITH_TIMEOUT(printed().size(), 2, 30000);
    QTRY_COMPARE(next.keptJobs(), 0);
    waitForIdle();
    // The first job is absent because its lpr call was held and not released, so it never reached
    // the queue.
    QVERIFY(printed() == (QList<QByteArray>{second, third}));
}

void KeptTest::terminationEndsOnceTheRunningLprHasAnswered()
{
    // Far longer than the test may take: termination must end when the lpr does, not when this runs out.
    m_h->limits.lprWaitAtExit = std::chrono::hours(1);
    m_h->runner.held = {lpr};
    jobs::PrintService& service = m_h->start();
    const QByteArray job = testPattern(50000, 13);
    JobClient client(service.port(), job);
    client.start();
    QTRY_COMPARE(m_h->runner.heldCount(), 1);

    service.close();
    // Set before the blocking call and fired from inside it: finishSubmissions() must keep
    // handling events while it waits, or the release would not come before the hour is up.
    QTimer::singleShot(50, &service, [&] { m_h->runner.release(lpr); });
    service.finishSubmissions();
    // Checked at once, without a retry: nothing may be pending when finishSubmissions() returns.
    QCOMPARE(service.submissionsPending(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(printed().size(), 1, 30000);
    QVERIFY(printed().first() == job);
    QCOMPARE(m_h->spoolFiles(), QStringList());
    QCOMPARE(m_h->keptFiles(), QStringList());
    QVERIFY(m_h->diagnostics.contains(QStringLiteral("the app ends once lpr for CaptureTar has answered, in 1 h at "
                                                     "most: ") +
                                      m_h->spoolDir + QStringLiteral("tmpPrint.txt")));
    // Neither line may appear: one belongs to a wait that ran out, the other to jobs put aside for
    // later.
    QVERIFY(m_h->diagnostics.filter(QStringLiteral("still running")).isEmpty());
    QVERIFY(m_h->diagnostics.filter(QStringLiteral("for the next start")).isEmpty());
}

// Entry i of both lists describes kept job i + 1, in the order of their numbers. The result is how
// many to remove from the front, so a job is never taken from the middle.
void KeptTest::keptJobsBeyondTheLimits_data()
{
    QTest::addColumn<QList<int>>("agesInDays");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<int>("removed");
    QTest::newRow("all young and small") << QList<int>{3, 2, 1} << QList<int>{10, 10, 10} << 100 << 0;
    QTest::newRow("the oldest two too old") << QList<int>{9, 8, 1} << QList<int>{10, 10, 10} << 100 << 2;
    // The 9-day job goes and the 1-day job stays, which ends the removal; the 8-day job behind it
    // stays although it is over 7 days.
    QTest::newRow("a younger one stops the removal") << QList<int>{9, 1, 8} << QList<int>{10, 10, 10} << 100 << 1;
    // The sum is 120, over 70. Without the first job it is 60, which fits, so one goes.
    QTest::newRow("too much, oldest first") << QList<int>{3, 2, 1} << QList<int>{60, 30, 30} << 70 << 1;
    // 180 and then 120 are over the limit, 60 is not: two go.
    QTest::newRow("far too much") << QList<int>{3, 2, 1} << QList<int>{60, 60, 60} << 70 << 2;
    // All three are over 7 days, but the last is never removed, so two go and not three.
    QTest::newRow("the newest stays however old") << QList<int>{30, 20, 10} << QList<int>{10, 10, 10} << 100 << 2;
    QTest::newRow("the newest stays however large") << QList<int>{1} << QList<int>{1000} << 100 << 0;
    QTest::newRow("nothing kept") << QList<int>{} << QList<int>{} << 100 << 0;
}

void KeptTest::keptJobsBeyondTheLimits()
{
    QFETCH(QList<int>, agesInDays);
    QFETCH(QList<int>, sizes);
    QFETCH(int, maxBytes);
    QFETCH(int, removed);
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<jobs::KeptJob> jobs;
    // Times are counted back from the same now that is passed to the function, so the ages do not
    // depend on how long the test takes.
    for (qsizetype i = 0; i < agesInDays.size(); ++i)
        jobs.push_back({quint64(i + 1), QString(), sizes.at(i), now.addDays(-agesInDays.at(i))});
    QCOMPARE(jobs::keptJobsBeyondLimits(jobs, now, std::chrono::days(7), maxBytes), qsizetype(removed));
}

void KeptTest::oldAndLargeKeptJobsAreRemovedWithALine_data()
{
    QTest::addColumn<QList<int>>("agesInHours");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QStringList>("reasons");
    // Four files of 1000 bytes are far below the size limit, so only age counts. The 9-day and
    // 8-day files go, the 1-day file ends the removal, and the 10-day file behind it stays.
    QTest::newRow("kept a week and more")
        << QList<int>{9 * 24, 8 * 24, 24, 10 * 24} << (qint64(1) << 30)
        << QStringList{QStringLiteral("kept longer than 7 d"), QStringLiteral("kept longer than 7 d")};
    // Four files make 4000 bytes, then 3000, then 2000, which is within 2500: the two oldest go.
    QTest::newRow("over the size") << QList<int>{3, 2, 1, 0} << qint64(2500)
                                   << QStringList{QStringLiteral("kept jobs over 2500 bytes"),
                                                  QStringLiteral("kept jobs over 2500 bytes")};
}

void KeptTest::oldAndLargeKeptJobsAreRemovedWithALine()
{
    QFETCH(QList<int>, agesInHours);
    QFETCH(qint64, maxBytes);
    QFETCH(QStringList, reasons);
    m_h->limits.keptMaxBytes = maxBytes;
    // Keeps the retry timer from handing the files to lpr while they are being counted.
    m_h->limits.keptRetryFirst = std::chrono::hours(1);
    // The files are laid down before any service runs, so the test makes the folder itself.
    QVERIFY(QDir().mkpath(m_h->keptDir));
    for (qsizetype i = 0; i < agesInHours.size(); ++i) {
        const QString path = m_h->keptDir + keptName(int(i) + 1);
        QVERIFY(writeFile(path, testPattern(1000, quint32(20 + i))));
        QVERIFY(age(path, std::chrono::hours(agesInHours.at(i))));
    }
    // The limits are applied within start(), so the checks below need no waiting.
    jobs::PrintService& service = m_h->start();
    QStringList expected;
    for (qsizetype i = 0; i < reasons.size(); ++i) {
        expected.append(QStringLiteral("kept job removed, %1: %2 (1000 bytes)")
                            .arg(reasons.at(i), m_h->keptDir + keptName(int(i) + 1)));
    }
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("kept job removed")), expected);
    QCOMPARE(service.keptJobs(), 2);
    QCOMPARE(m_h->keptFiles(), (QStringList{keptName(3), keptName(4)}));
}

// Without a restart the service still lists the swapped entry and finds out when its turn comes;
// with one, the scan at the start has to leave it out.
void KeptTest::keptEntryThatIsNoRegularFileIsDroppedAndTheNextPrints_data()
{
    QTest::addColumn<QString>("swappedFor");
    QTest::addColumn<bool>("restart");
    QTest::newRow("a symlink") << "symlink" << false;
    QTest::newRow("a FIFO") << "FIFO" << false;
    QTest::newRow("a symlink found at a start") << "symlink" << true;
    QTest::newRow("a FIFO found at a start") << "FIFO" << true;
}

void KeptTest::keptEntryThatIsNoRegularFileIsDroppedAndTheNextPrints()
{
    QFETCH(QString, swappedFor);
    QFETCH(bool, restart);
    jobs::JobLimits limits;
    // Tried again only when the test asks.
    limits.keptRetryFirst = std::chrono::hours(1);
    limits.keptRetryMax = std::chrono::hours(1);
    // Replaces the harness from init(), in which no service has been started yet.
    m_h = std::make_unique<ServiceHarness>(limits);
    m_cups.stop();
    jobs::PrintService& service = m_h->start();
    QSignalSpy kept(&service.submissions(), &jobs::Submissions::jobKept);
    const QByteArray next = testPattern(6000, 21);
    // The scheduler is down, so both jobs are kept as 1 and 2. The first is swapped below, the
    // second must still print.
    for (const QByteArray& job : {testPattern(5000, 20), next}) {
        JobClient client(service.port(), job);
        client.start();
        client.join();
        QTRY_VERIFY_WITH_TIMEOUT(service.submissionsPending() == 0, 20000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(service.keptJobs(), 2, 20000);

    const QString swapped = m_h->keptDir + keptName(1);
    const QString secret = m_h->root.filePath(QStringLiteral("secret"));
    QVERIFY(writeFile(secret, "SECRET, NOT TO BE PRINTED"));
    // The name has to be free first, since neither a link nor a FIFO can be made over an existing
    // file.
    QVERIFY(QFile::remove(swapped));
    if (swappedFor == QLatin1String("symlink"))
        QVERIFY(QFile::link(secret, swapped));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(swapped).constData(), 0600), 0);

    startScheduler();
    jobs::PrintService* running = &service;
    if (restart) {
        m_h->service.reset();
        running = &m_h->start();
        // Only job 2 is left: the swapped entry was dropped during the start, before any try.
        QCOMPARE(running->keptJobs(), 1);
    }
    // Asks for job 2 because the timer is an hour away. Without a restart job 1 is still ahead of
    // it and has to be dropped on the way.
    QVERIFY(running->retryKeptJob(m_h->keptDir + keptName(2)));
    QTRY_COMPARE_WITH_TIMEOUT(printed().size(), 1, 30000);
    QVERIFY(printed().first() == next);
    QTRY_COMPARE(running->keptJobs(), 0);
    waitForIdle();
    QCOMPARE(m_h->diagnostics
                 .filter(restart ? QStringLiteral("kept entry that is not a regular file dropped: ") + swapped
                                 : QStringLiteral("kept job dropped, not a regular file: ") + swapped)
                 .size(),
             1);
    // The entry went, never what it pointed to.
    QCOMPARE(m_h->keptFiles(), QStringList());
    QCOMPARE(readFile(secret), QByteArray("SECRET, NOT TO BE PRINTED"));
    // No call may name the swapped entry: lpr would print what a symlink points to, and could wait
    // without end on a FIFO that has no writer.
    for (const FakeRunner::Call& call : m_h->runner.callsOf(lpr))
        QVERIFY(call.arguments.last() != swapped);
}

// Needs no display: the tests run on a core application, whose event loop serves the signals,
// timers and QTRY waits.
QTEST_GUILESS_MAIN(KeptTest)
#include "test_kept.moc"
