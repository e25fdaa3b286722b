// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/CommandRunner.h"
#include "fakes/FakeRunner.h"
#include "jobs/JobFiles.h"
#include "jobs/LprSubmitter.h"
#include "jobs/PrintService.h"
#include "jobs/RecentJobs.h"
#include "jobs/Spool.h"
#include "printers/PrintSystemWatch.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/JobClient.h"
#include "support/ServiceHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using jobs::JobState;
using jobs::RecentJobs;
using printers::CupsJob;
using printers::PrintSystemWatch;

namespace {

// Plain letters, so the name can go into the regular expression below without escaping.
const QString queue = QStringLiteral("CaptureTar");
const QString cupsenable = QStringLiteral("/usr/sbin/cupsenable");
const QString cupsdisable = QStringLiteral("/usr/sbin/cupsdisable");
// Followed jobs are read again this often here: a cancel of a pending job gives no signal.
constexpr auto calm = 300ms;

// The ids lpstat lists for the queue's jobs not yet finished.
QList<int> listedIds()
{
    QList<int> ids;
    static const QRegularExpression line(QStringLiteral("^%1-(\\d+)\\s").arg(queue),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(runTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}));
    while (it.hasNext())
        ids.append(it.next().captured(1).toInt());
    return ids;
}

// The title the scheduler keeps for job `id`, empty when it knows none.
QString titleOf(int id)
{
    for (const CupsJob& job :
         printers::readCupsJobs(QFile::decodeName(qgetenv("CUPS_SERVER")), queue).value_or(QList<CupsJob>())) {
        if (job.id == id)
            return job.title;
    }
    return {};
}

} // namespace

// Each job handed over is known by the print system's number for it, and its row follows what the print system
// does with it: a private cupsd that sends its signals on a private system bus, real lpr, lpstat and cancel.
class PrintJobsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aJobToAPausedQueueIsQueuedHeldAndCancelledNeverPrinted();
    void aJobTheSchedulerCompletesIsPrinted();
    void theNumberIsTheJobsOwnWhenTheUserPrintsToTheSameQueueAtOnce_data();
    void theNumberIsTheJobsOwnWhenTheUserPrintsToTheSameQueueAtOnce();
    void aFailedLprWhoseJobTheSchedulerHoldsWholeIsNotSentAgain_data();
    void aFailedLprWhoseJobTheSchedulerHoldsWholeIsNotSentAgain();
    void aKeptJobWhoseFailedTryTheSchedulerHoldsIsNotSentAgain_data();
    void aKeptJobWhoseFailedTryTheSchedulerHoldsIsNotSentAgain();
    void aJobStillQueuedAtARestartIsFollowedAgain();
    void aStartAfterTheAppDiedDuringAHandOverFindsTheJobByItsNumber_data();
    void aStartAfterTheAppDiedDuringAHandOverFindsTheJobByItsNumber();
    void aListOfTheFormerVersionReadsAsBefore();

private:
    // The service, its list and the watch, wired as the app wires them.
    void startApp();
    void endApp();
    QVariant at(int row, int role) const { return m_jobs->index(row).data(role); }
    QString shownAt(int row) const { return at(row, RecentJobs::StateTextRole).toString(); }
    // The path stays the same until init() makes a new harness, so a second startApp() within one
    // test reads the list the first one left.
    QString listFile() const { return m_h->root.filePath(QStringLiteral("state/Tarnova/recent-jobs.json")); }
    void tool(const QString& program, const QStringList& arguments);
    std::unique_ptr<PrintSystemWatch> makeWatch(std::optional<QString> bus) const;

    CupsFixture m_cups;
    std::unique_ptr<ServiceHarness> m_h;
    std::unique_ptr<PrintSystemWatch> m_watch;
    std::unique_ptr<RecentJobs> m_jobs;
};

// Runs once for all tests. The bus has to be up before cupsd, which sends its signals there, and
// the queue can be added only to a running cupsd. A failure here keeps QtTest from running the
// tests.
void PrintJobsTest::initTestCase()
{
    QVERIFY2(m_cups.startSystemBus(), qPrintable(m_cups.error()));
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(queue));
}

void PrintJobsTest::init()
{
    // Undoes the cupsdisable of an earlier test, so each test starts with a queue that prints.
    tool(cupsenable, {queue});
    jobs::JobLimits limits;
    limits.lprWaitAtExit = 0ms;
    m_h = std::make_unique<ServiceHarness>(limits);
}

void PrintJobsTest::cleanup()
{
    m_jobs.reset();
    m_watch.reset();
    m_h.reset();
    // Jobs left on a paused queue would print as soon as the next init() enables it, and would
    // show up in that test's listed ids and captures. The captured files go too, because several
    // tests count them.
    runTool(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

// Points the watch at the private cupsd's socket instead of the system's scheduler. The caller
// chooses the bus, so the same watch can be tried with signals and without.
std::unique_ptr<PrintSystemWatch> PrintJobsTest::makeWatch(std::optional<QString> bus) const
{
    PrintSystemWatch::Options options;
    options.busAddress = std::move(bus);
    options.server = m_cups.socketPath();
    options.calmInterval = calm;
    options.diagnostic = [](const QString&) {};
    return std::make_unique<PrintSystemWatch>(options);
}

// Also serves as a restart: the list and the service of an earlier run are dropped before the
// watch they used is replaced. The steps then go from the watch to the service to the list, since
// each is wired to the ones before it.
void PrintJobsTest::startApp()
{
    m_jobs.reset();
    m_h->service.reset();
    m_watch = makeWatch(m_cups.systemBusAddress());
    // Waits for the bus, so that signals for a job sent right after startApp() are not missed.
    QTRY_VERIFY(m_watch->listening());
    jobs::PrintService& service = m_h->start();
    service.followPrintSystem(*m_watch);
    m_jobs = std::make_unique<RecentJobs>(listFile(), [](const QString&) {});
    // The rows of the last run are read before the list is attached to the service, so new events
    // arrive at a list that already holds them.
    m_jobs->load();
    m_jobs->attach(service);
    connect(m_watch.get(), &PrintSystemWatch::jobChanged, m_jobs.get(), &RecentJobs::printJobChanged);
    // Jobs that were unfinished when the list was written are followed again by queue and number.
    // The connection above is made first, so what the watch then reports reaches the list.
    for (const RecentJobs::PrintJob& job : m_jobs->unfinishedPrintJobs())
        m_watch->follow(job.queue, job.id);
}

// The list is still attached while the service closes and finishes its submissions, so their last
// reports can reach it. The harness itself stays, and with it the folder that holds the list file.
void PrintJobsTest::endApp()
{
    m_h->service->close();
    m_h->service->finishSubmissions();
    m_jobs.reset();
    m_h->service.reset();
    m_watch.reset();
}

// The status starts at -1, so a tool that never reports one fails the check. A failed QCOMPARE
// records the failure and returns from this helper only; the calling test goes on with its next
// line.
void PrintJobsTest::tool(const QString& program, const QStringList& arguments)
{
    int status = -1;
    runTool(program, arguments, &status);
    QCOMPARE(status, 0);
}

// Takes one job through queued, held and cancelled on a paused queue, so it cannot print between
// the steps. Each change is made with the real tools and has to show in the row without the
// service being told.
void PrintJobsTest::aJobToAPausedQueueIsQueuedHeldAndCancelledNeverPrinted()
{
    tool(cupsdisable, {queue});
    startApp();
    JobClient client(m_h->service->port(), QByteArray("%!PS a job for a paused queue\n"));
    client.start();
    client.join();
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(0), QStringLiteral("queued"), 10000);
    // Read only once the row says "queued", as the number comes with lpr's acceptance.
    const int id = at(0, RecentJobs::PrintJobIdRole).toInt();
    QCOMPARE(listedIds(), QList<int>{id});

    // The scheduler holds it back: the row says so, with its reason.
    tool(QStringLiteral("lp"),
         {QStringLiteral("-i"), QString::number(id), QStringLiteral("-H"), QStringLiteral("indefinite")});
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(0), QStringLiteral("held: job-hold-until-specified"), 3000);

    // Cleared from the queue as "Clear Queue" does: no signal tells of it, the row follows all the same.
    tool(QStringLiteral("cancel"), {QStringLiteral("%1-%2").arg(queue).arg(id)});
    // Three seconds leave room for about ten rereads at the 300 ms interval, which is how a change
    // without a signal is noticed.
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(0), QStringLiteral("cancelled"), 3000);
    QVERIFY(m_cups.capturedJobs().isEmpty());

    // The file keeps the number and the print system's word.
    endApp();
    QFile file(listFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject written =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("jobs")).toArray().first().toObject();
    QCOMPARE(written.value(QLatin1String("state")).toString(), QStringLiteral("cancelled"));
    QCOMPARE(written.value(QLatin1String("printJobId")).toInt(), id);
}

void PrintJobsTest::aJobTheSchedulerCompletesIsPrinted()
{
    startApp();
    // Connected after startApp(), because that call makes a new service and with it a new
    // submissions object.
    QSignalSpy reports(&m_h->service->submissions(), &jobs::Submissions::jobChanged);
    const QByteArray job("%!PS a job that prints\n");
    JobClient client(m_h->service->port(), job);
    client.start();
    client.join();
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(0), QStringLiteral("printed"), 10000);
    QVERIFY(m_cups.capturedJobs().contains(job));
    // lpr's taking it was "queued" with its number, never "printed": that word is the scheduler's.
    QStringList states;
    // The spy sees what the submissions report, while the row also gets the watch's changes.
    // Comparing the two shows that "printed" reached the row by way of the watch.
    for (const QList<QVariant>& report : reports)
        states.append(jobs::jobStateText(report.first().value<jobs::JobEvent>().state));
    QCOMPARE(states.last(), QStringLiteral("queued"));
    QVERIFY(!states.contains(QStringLiteral("printed")));
    QVERIFY(reports.last().first().value<jobs::JobEvent>().printJobId == at(0, RecentJobs::PrintJobIdRole).toInt());
}

void PrintJobsTest::theNumberIsTheJobsOwnWhenTheUserPrintsToTheSameQueueAtOnce_data()
{
    QTest::addColumn<bool>("bus");
    QTest::newRow("the scheduler's signals") << true;
    QTest::newRow("no bus: looked up") << false;
}

// Two lpr processes race for the same queue, and the submitter has to return the number of its own
// job, whether it learns it from signals or by asking the scheduler.
void PrintJobsTest::theNumberIsTheJobsOwnWhenTheUserPrintsToTheSameQueueAtOnce()
{
    QFETCH(bool, bus);
    // Paused, so that every job stays where its number can be checked.
    tool(cupsdisable, {queue});
    m_watch = makeWatch(bus ? std::optional(m_cups.systemBusAddress()) : std::optional(QString()));
    QSignalSpy ready(m_watch.get(), &PrintSystemWatch::ready);
    // ready() is what both rows can wait for: without a bus, listening() stays false, as the next
    // check expects.
    QTRY_COMPARE(ready.size(), 1);
    QCOMPARE(m_watch->listening(), bus);
    exec::ProcessRunner runner;
    jobs::LprSubmitter submitter(runner, 0ms, [](const QString&) {});
    submitter.learnJobIds(*m_watch);
    QTemporaryDir files;
    const QString other = files.filePath(QStringLiteral("other.txt"));
    QVERIFY(writeFile(other, QByteArray("another program's job\n")));

    // Which of the two jobs gets the lower number is not fixed, so the race is run six times. The
    // queue stays paused, so after the last round it holds twelve jobs.
    for (int round = 0; round < 6; ++round) {
        const QString ours = files.filePath(QStringLiteral("tmpPrint%1.txt").arg(round));
        QVERIFY(writeFile(ours, QByteArray("our job\n")));
        // The same user prints to the same queue at the same moment.
        QProcess elsewhere;
        elsewhere.start(QStringLiteral("lpr"), {QStringLiteral("-P"), queue, other});
        std::optional<jobs::Submission> accepted;
        // Declared after `accepted`, so it is destroyed before it at the end of the round; the
        // callback writes into `accepted` by reference.
        QObject context;
        QVERIFY(!submitter.submit({ours, queue, false, false}, &context,
                                  [&](const jobs::Submission& submission) { accepted = submission; }));
        QTRY_VERIFY_WITH_TIMEOUT(accepted.has_value(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(elsewhere.state(), QProcess::NotRunning, 10000);
        QCOMPARE(elsewhere.exitCode(), 0);
        QCOMPARE(accepted->outcome, jobs::Submission::Outcome::Accepted);
        QVERIFY2(accepted->printJobId, qPrintable(QStringLiteral("round %1").arg(round)));
        // lpr titles a job with its file's name. Ours is "tmpPrint0.txt" to "tmpPrint5.txt" and
        // the other is "other.txt", so a number mixed up with the other program's, or with an
        // earlier round's, gives the wrong title.
        QCOMPARE(titleOf(*accepted->printJobId), QFileInfo(ours).fileName());
        QVERIFY(listedIds().contains(*accepted->printJobId));
    }
}

void PrintJobsTest::aFailedLprWhoseJobTheSchedulerHoldsWholeIsNotSentAgain_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<jobs::Submission::Outcome>("outcome");
    QTest::newRow("queued whole") << false << jobs::Submission::Outcome::Accepted;
    QTest::newRow("cancelled meanwhile") << true << jobs::Submission::Outcome::Kept;
}

// The submitter's own lpr is held back by the fake runner while the test sends the same file with
// the real lpr. Releasing the held call then gives the canned failure, so the submitter sees a
// failed lpr for a job the scheduler does have.
void PrintJobsTest::aFailedLprWhoseJobTheSchedulerHoldsWholeIsNotSentAgain()
{
    QFETCH(bool, cancelled);
    QFETCH(jobs::Submission::Outcome, outcome);
    tool(cupsdisable, {queue});
    m_watch = makeWatch(m_cups.systemBusAddress());
    QTRY_VERIFY(m_watch->listening());
    // The scheduler queues the job, then lpr fails as it does when the scheduler stops before lpr has its answer.
    exec::ProcessRunner real;
    FakeRunner runner;
    // Commands other than the held lpr go to the real tools, so the submitter's questions are
    // answered by the private cupsd.
    runner.forwardTo = &real;
    runner.held = {QStringLiteral("/usr/bin/lpr")};
    exec::CommandResult failed = FakeRunner::output(QString(), 1);
    failed.error = QStringLiteral("lpr: Service Unavailable");
    runner.canned[QStringLiteral("/usr/bin/lpr")] = failed;
    QStringList lines;
    jobs::LprSubmitter submitter(runner, 0ms, [&](const QString& line) { lines.append(line); });
    submitter.learnJobIds(*m_watch);
    QTemporaryDir spool;
    const QString file = spool.filePath(QStringLiteral("tmpPrint.txt"));
    QVERIFY(writeFile(file, QByteArray("a job the scheduler took\n")));

    std::optional<jobs::Submission> answer;
    QObject context;
    QVERIFY(!submitter.submit({file, queue, true, false}, &context,
                              [&](const jobs::Submission& submission) { answer = submission; }));
    QSignalSpy queued(m_watch.get(), &PrintSystemWatch::jobQueued);
    tool(QStringLiteral("lpr"), {QStringLiteral("-P"), queue, file});
    // Exactly one job: the held lpr sent nothing, so the job in the queue is the one the test put
    // there.
    QTRY_COMPARE(queued.size(), 1);
    const int id = queued.first().at(1).toInt();
    // Has to come before the release, so that the job is already cancelled when the submitter
    // looks for it.
    if (cancelled)
        tool(QStringLiteral("cancel"), {QStringLiteral("%1-%2").arg(queue).arg(id)});
    QVERIFY(runner.release(QStringLiteral("/usr/bin/lpr")));
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
    QCOMPARE(answer->outcome, outcome);
    // A cancelled job does not count as taken: the outcome is Kept and the file has to survive, as
    // it is what a later try would send.
    if (cancelled) {
        QVERIFY(QFile::exists(file));
        return;
    }
    QCOMPARE(answer->printJobId, std::optional(id));
    QVERIFY(!QFile::exists(file));
    // One id in the queue shows that the failure did not lead to a second copy.
    QCOMPARE(listedIds(), QList<int>{id});
    QVERIFY2(lines.join(u'\n').contains(QLatin1String("lpr failed after the print scheduler had queued the job")),
             qPrintable(lines.join(u'\n')));
}

// The job is sent again only where the scheduler had it cancelled. A job that is held or already
// printed counts as delivered, even when the app was restarted in between.
void PrintJobsTest::aKeptJobWhoseFailedTryTheSchedulerHoldsIsNotSentAgain_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("sentAgain");
    QTest::newRow("held whole on the paused queue") << QStringLiteral("held") << false;
    QTest::newRow("printed before the scheduler stopped") << QStringLiteral("printed") << false;
    QTest::newRow("cancelled after the scheduler came back") << QStringLiteral("cancelled") << true;
    QTest::newRow("held whole, the app started again meanwhile") << QStringLiteral("held, restart") << false;
}

// Plays a scheduler that takes a job and stops before lpr hears of it. The job is kept, a retry
// during the outage must send nothing, and once cupsd is back the retry decides from what became
// of the first try.
void PrintJobsTest::aKeptJobWhoseFailedTryTheSchedulerHoldsIsNotSentAgain()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, sentAgain);
    const QString lpr = QStringLiteral("/usr/bin/lpr");
    tool(cupsdisable, {queue});
    m_watch = makeWatch(m_cups.systemBusAddress());
    QTRY_VERIFY(m_watch->listening());
    exec::ProcessRunner real;
    FakeRunner runner;
    runner.forwardTo = &real;
    runner.held = {lpr};
    exec::CommandResult failed = FakeRunner::output(QString(), 1);
    failed.error = QStringLiteral("lpr: Unable to connect to the print scheduler");
    runner.canned[lpr] = failed;
    QStringList lines;
    const auto diagnostic = [&](const QString& line) { lines.append(line); };
    jobs::LprSubmitter submitter(runner, 0ms, diagnostic);
    submitter.learnJobIds(*m_watch);
    jobs::JobLimits limits;
    // Tried again only when the test says the scheduler is back.
    limits.keptRetryFirst = 10min;
    limits.keptRetryMax = 10min;
    QTemporaryDir spool;
    QTemporaryDir kept;
    // Each call uses the same spool and kept folders, so a second call stands for the app starting
    // again and finding the kept job on disk.
    const auto start = [&] {
        auto started =
            std::make_unique<jobs::Submissions>(submitter, spool.path() + QLatin1Char('/'), limits, diagnostic);
        started->keepJobsIn(kept.path() + QLatin1Char('/'));
        started->setQueueSource([] { return std::optional(queue); });
        return started;
    };
    std::unique_ptr<jobs::Submissions> submissions = start();
    const QString file = spool.filePath(QStringLiteral("tmpPrint.txt"));
    const QByteArray job("%!PS the scheduler took it in as it stopped\n");
    QVERIFY(writeFile(file, job));

    // The scheduler queues the job whole, then stops before lpr has its answer: no question can be asked then.
    QSignalSpy queued(m_watch.get(), &PrintSystemWatch::jobQueued);
    submissions->submit(file, queue);
    // The submitter's lpr has to be waiting before the real one runs, so that the queued job falls
    // within the hand-over.
    QTRY_COMPARE(runner.heldCount(), 1);
    tool(QStringLiteral("lpr"), {QStringLiteral("-P"), queue, file});
    QTRY_COMPARE(queued.size(), 1);
    const int id = queued.first().at(1).toInt();
    if (meanwhile == QLatin1String("printed")) {
        tool(cupsenable, {queue});
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 10000);
    }
    // Stopped before the release, so the submitter gets lpr's failure at a time when the scheduler
    // cannot be asked.
    m_cups.stop();
    // Kept on the heap so that it can be dropped before the submissions object it watches is
    // replaced in the restart case.
    auto failures = std::make_unique<QSignalSpy>(submissions.get(), &jobs::Submissions::submissionFailed);
    QVERIFY(runner.release(lpr));
    QTRY_COMPARE_WITH_TIMEOUT(failures->size(), 1, 10000);
    QCOMPARE(submissions->keptCount(), 1);
    // From here on, an lpr call would go through to the real tool and really print. The counts of
    // lpr calls below therefore show whether the job was sent again.
    runner.held.clear();
    runner.canned.remove(lpr);

    // Still away: the kept job waits, unsent, for the scheduler's word on the try that failed.
    QTRY_COMPARE_WITH_TIMEOUT(m_watch->schedulerRunning(), std::optional(false), 5000);
    QVERIFY(submissions->retryKeptNow(QStringLiteral("asked")));
    QTRY_COMPARE_WITH_TIMEOUT(failures->size(), 2, 10000);
    QCOMPARE(submissions->keptCount(), 1);
    // Still the one held call: the second failure came from the scheduler being away, not from
    // another lpr.
    QCOMPARE(runner.callsOf(lpr).size(), 1);
    if (meanwhile.endsWith(QLatin1String("restart"))) {
        // The kept job remembers that try beside it.
        failures.reset();
        submissions.reset();
        submissions = start();
        QCOMPARE(submissions->keptCount(), 1);
    }

    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    if (meanwhile == QLatin1String("cancelled"))
        tool(QStringLiteral("cancel"), {QStringLiteral("%1-%2").arg(queue).arg(id)});
    // Made after the possible restart, so it watches the current object. keptJobPrinted is
    // expected in every row, including those where nothing is sent again.
    QSignalSpy printed(submissions.get(), &jobs::Submissions::keptJobPrinted);
    QTRY_COMPARE_WITH_TIMEOUT(m_watch->schedulerRunning(), std::optional(true), 5000);
    QVERIFY(submissions->retryKeptNow(QStringLiteral("the print scheduler is back")));
    QTRY_COMPARE_WITH_TIMEOUT(printed.size(), 1, 10000);
    QCOMPARE(submissions->keptCount(), 0);
    // The held call counts as one. The cancelled row adds one real lpr, making 2, and logs no "not
    // sent again" line; the other rows stay at 1 and log it once.
    QCOMPARE(runner.callsOf(lpr).size(), sentAgain ? 2 : 1);
    QCOMPARE(lines.filter(QStringLiteral("kept job not sent again")).size(), sentAgain ? 0 : 1);
    QCOMPARE(QDir(kept.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(jobs::failedHandOverFolder(kept.path() + QLatin1Char('/'))).entryList(QDir::Files), QStringList());

    // Printed once, whichever way it went.
    tool(cupsenable, {queue});
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 10000);
    // Leaves time for an unwanted second copy to print. The comparison then asks for exactly one
    // capture with the original bytes.
    QTest::qWait(500);
    QCOMPARE(m_cups.capturedJobs(), QList<QByteArray>{job});
}

void PrintJobsTest::aJobStillQueuedAtARestartIsFollowedAgain()
{
    tool(cupsdisable, {queue});
    startApp();
    JobClient client(m_h->service->port(), QByteArray("%!PS waits across a restart\n"));
    client.start();
    client.join();
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(0), QStringLiteral("queued"), 10000);
    const int id = at(0, RecentJobs::PrintJobIdRole).toInt();
    endApp();

    startApp();
    // Compared at once, without waiting: the row and its number have to come from the saved list,
    // before the scheduler reports anything new.
    QCOMPARE(shownAt(0), QStringLiteral("queued"));
    QCOMPARE(at(0, RecentJobs::PrintJobIdRole).toInt(), id);
    tool(cupsenable, {queue});
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(0), QStringLiteral("printed"), 10000);
    QCOMPARE(m_cups.capturedJobs().size(), 1);
}

void PrintJobsTest::aStartAfterTheAppDiedDuringAHandOverFindsTheJobByItsNumber_data()
{
    QTest::addColumn<bool>("printedMeanwhile");
    QTest::newRow("still queued") << false;
    // The scheduler then lists the job without its title: its number alone tells it.
    QTest::newRow("printed meanwhile") << true;
}

// The job's real number is written beside the spool file during the hand-over. The test ends the
// submitter without an answer, then checks that recovery uses that number to drop the file instead
// of keeping it for another try.
void PrintJobsTest::aStartAfterTheAppDiedDuringAHandOverFindsTheJobByItsNumber()
{
    QFETCH(bool, printedMeanwhile);
    tool(cupsdisable, {queue});
    m_watch = makeWatch(m_cups.systemBusAddress());
    QTRY_VERIFY(m_watch->listening());
    // The scheduler takes the job in, and the app dies before its lpr has answered.
    exec::ProcessRunner real;
    FakeRunner runner;
    runner.forwardTo = &real;
    runner.held = {QStringLiteral("/usr/bin/lpr")};
    auto submitter = std::make_unique<jobs::LprSubmitter>(runner, 0ms, [](const QString&) {});
    submitter->learnJobIds(*m_watch);
    QTemporaryDir spool;
    QTemporaryDir kept;
    const QString file = spool.filePath(QStringLiteral("tmpPrint.txt"));
    QVERIFY(writeFile(file, QByteArray("a job whose lpr never answered\n")));
    auto context = std::make_unique<QObject>();
    QVERIFY(!submitter->submit({file, queue, true, false}, context.get(), [](const jobs::Submission&) {}));
    QSignalSpy queued(m_watch.get(), &PrintSystemWatch::jobQueued);
    tool(QStringLiteral("lpr"), {QStringLiteral("-P"), queue, file});
    QTRY_COMPARE(queued.size(), 1);
    const int id = queued.first().at(1).toInt();
    // Destroying the context and then the submitter while lpr is still held stands for the app
    // dying: no result is ever handled, and what is left is on disk.
    context.reset();
    submitter.reset();
    // The number has to be on disk already, although lpr has not answered; recovery has nothing
    // else from the lost run to go by.
    QCOMPARE(jobs::readHandOver(file)->printJobIds, QList<int>{id});
    if (printedMeanwhile) {
        tool(cupsenable, {queue});
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 10000);
    }

    QStringList lines;
    jobs::recoverSpool(
        spool.path() + QLatin1Char('/'), kept.path() + QLatin1Char('/'),
        [&](const QString& line) { lines.append(line); }, jobs::cupsLookup());
    // Both rows expect the same single line: queued or printed, the job was taken, so the file is
    // removed and nothing moves to the kept folder.
    QCOMPARE(lines, QStringList{QStringLiteral("job removed, handed to lpr before the app last ended: ") + file});
    QVERIFY(!QFile::exists(file));
    QCOMPARE(QDir(kept.path()).entryList(QDir::Files), QStringList());
    // In the queued row this prints the waiting job; in the other the queue is already enabled and
    // the one capture is there. Either way the count has to stay at 1 after the wait.
    tool(cupsenable, {queue});
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 10000);
    QTest::qWait(500);
    QCOMPARE(m_cups.capturedJobs().size(), 1);
}

void PrintJobsTest::aListOfTheFormerVersionReadsAsBefore()
{
    // A job lpr still had when that app ended, and one lpr took.
    QDir().mkpath(QFileInfo(listFile()).absolutePath());
    // Version 1 entries carry no print job number. The "printing" entry has to load as HandedOver
    // with its explanation, while "printed" stays as it is.
    QVERIFY(writeFile(listFile(), QByteArray(R"({"version": 1, "jobs": [
        {"time": "2026-12-01T10:00:02.000Z", "state": "printing", "address": "127.0.0.1", "bytes": 10, "queue": "Q"},
        {"time": "2026-12-01T10:00:01.000Z", "state": "printed", "address": "127.0.0.1", "bytes": 20, "queue": "Q"}
    ]})")));
    startApp();
    QCOMPARE(m_jobs->rowCount(), 2);
    QCOMPARE(
        shownAt(0),
        QStringLiteral("handed over: lpr still had it when the app ended: it may have printed, it is not sent again"));
    QCOMPARE(JobState(at(0, RecentJobs::StateRole).toInt()), JobState::HandedOver);
    QCOMPARE(shownAt(1), QStringLiteral("printed"));
    // The missing number has to read as an invalid value and not as 0, so that it cannot be taken
    // for a job's number.
    QVERIFY(!at(1, RecentJobs::PrintJobIdRole).isValid());
}

QTEST_GUILESS_MAIN(PrintJobsTest)
#include "test_printjobs.moc"
