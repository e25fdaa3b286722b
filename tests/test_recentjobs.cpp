// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Formats.h"
#include "jobs/JobEvent.h"
#include "jobs/KeptJobs.h"
#include "jobs/PrintService.h"
#include "jobs/RecentJobs.h"
#include "platform/PrivateTempDir.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/JobClient.h"
#include "support/ServiceHarness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// Sends real jobs over loopback to the print service and checks the rows, the reports and the file
// that the recent-jobs list makes of them. One private scheduler with a capturing queue serves the
// whole run, while each test gets a new harness with its own folders, limits and runner. A test
// sets limits, queue or scheduler state first, then calls startApp, sends jobs through JobClient
// and waits for row 0, the newest, to reach a state. Calling startApp again on the same harness
// acts as a restart, since the list file and kept jobs stay in its folders. Ending through endApp
// is the orderly way out; resetting the list and service directly stands for an abrupt end.
const QString queue = QStringLiteral("CaptureTar");
const QString lpr = QStringLiteral("/usr/bin/lpr");
// The scheduler takes no larger request: a larger job is refused for its own sake.
constexpr qsizetype schedulerLimit = 1 << 20;

QString word(jobs::JobState state)
{
    return jobs::jobStateWord(state);
}

// A job's contents that must never turn up in the list's file.
QByteArray secretJob(qsizetype size, char tag)
{
    // The header takes 22 bytes, so size must be at least that: a job of 20000 gets 19978 bytes of
    // pattern. The tag goes into both parts, which lets the tests tell captured jobs apart by
    // their contents.
    QByteArray job = "%!PS SECRET-CONTENT-" + QByteArray(1, tag) + '\n';
    job += testPattern(size - job.size(), quint32(tag));
    return job;
}

} // namespace

// The list of recent jobs follows real jobs through the print service to a private cupsd: what each became, what a
// restart leaves of them, and what a bad file does.
class RecentJobsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void eachJobShowsWhatBecameOfIt_data();
    void eachJobShowsWhatBecameOfIt();
    void turnedDownConnectionsAreListed_data();
    void turnedDownConnectionsAreListed();
    void aKeptJobSaysWhenItIsTriedNext();
    void theListKeepsTheLatestAndTheJobsUnderWay();
    void theListSurvivesARestartAndKeptJobsGoOnInTheirRows();
    void jobsUnderWayWhenTheAppEndedSayWhatBecameOfThem_data();
    void jobsUnderWayWhenTheAppEndedSayWhatBecameOfThem();
    void atTheNormalEndTheWaitingJobIsKeptAndTheOneLprHasIsNot();
    void aFileThatIsNoListIsIgnoredWithALine_data();
    void aFileThatIsNoListIsIgnoredWithALine();
    void aListThatIsNoRegularFileIsSetAsideAndNeverWrittenThrough_data();
    void aListThatIsNoRegularFileIsSetAsideAndNeverWrittenThrough();
    void theListIsWrittenForTheUserAloneAndItsFolderMadeAgain();

private:
    // A service and its list over the harness's folders, as at a start of the app.
    jobs::RecentJobs& startApp(exec::CommandRunner* runner = nullptr);
    // The normal end: the listener closes, the jobs not handed over are kept, the list is written.
    void endApp();
    // The path lies under the harness's root, which outlives a restart within a test but is new
    // for the next test.
    QString listFile() const { return m_h->root.filePath(QStringLiteral("state/Tarnova/recent-jobs.json")); }
    // A row that doesn't exist gives an invalid QVariant, so the waiting checks can ask for a row
    // before its job has arrived.
    QVariant at(int row, int role) const { return m_jobs->index(row).data(role); }
    // Empty when there is no such row.
    QString stateAt(int row) const
    {
        const QVariant state = at(row, jobs::RecentJobs::StateRole);
        return state.isValid() ? word(jobs::JobState(state.toInt())) : QString();
    }
    // The states one job went through, from the service's reports.
    static QStringList statesOf(const QSignalSpy& reports, quint64 id);
    // A failed check returns from this helper alone: the test is marked as failed, but its caller
    // runs on.
    void startScheduler() { QVERIFY2(m_cups.start(), qPrintable(m_cups.error())); }

    CupsFixture m_cups;
    // Members are destroyed in reverse order, so the list goes before the service it is attached
    // to, and before m_listLines, which its line callback appends to.
    std::unique_ptr<ServiceHarness> m_h;
    QStringList m_listLines;
    std::unique_ptr<jobs::RecentJobs> m_jobs;
};

// The request limit has to be in the server's settings before it starts. The scheduler and its
// queue are then shared by all the tests, so a test that stops the scheduler relies on cleanup to
// bring it back.
void RecentJobsTest::initTestCase()
{
    m_cups.addServerSetting(QStringLiteral("LimitRequestBody %1").arg(schedulerLimit));
    startScheduler();
    QVERIFY(m_cups.addCaptureQueue(queue));
}

// A new harness per test gives empty state and kept folders. Limits can still be changed through
// m_h->limits until startApp, as some tests do.
void RecentJobsTest::init()
{
    jobs::JobLimits limits;
    // Kept jobs are tried again only when the test asks, through "Retry now".
    limits.keptRetryFirst = std::chrono::hours(1);
    limits.keptRetryMax = std::chrono::hours(1);
    // With no wait for lpr at the end, a test that holds lpr back can call endApp without being
    // held up by it.
    limits.lprWaitAtExit = 0ms;
    m_h = std::make_unique<ServiceHarness>(limits);
    m_listLines.clear();
}

// Qt runs this after a failed test as well. A test that stopped the scheduler and gave up early
// would otherwise leave the next ones without it, and leftover captures would be counted as the
// next test's jobs.
void RecentJobsTest::cleanup()
{
    m_jobs.reset();
    m_h.reset();
    if (runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QLatin1String("not running")))
        startScheduler();
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

// Starts the app, or restarts it when one is running. The old list goes before the old service,
// and the file is loaded before the new service is attached, so a report about a kept job finds
// the row it belongs to. The returned reference lasts until the next startApp or endApp.
jobs::RecentJobs& RecentJobsTest::startApp(exec::CommandRunner* runner)
{
    m_jobs.reset();
    m_h->service.reset();
    jobs::PrintService& service = m_h->start(runner);
    m_jobs = std::make_unique<jobs::RecentJobs>(listFile(), [this](const QString& line) { m_listLines.append(line); });
    m_jobs->load();
    m_jobs->attach(service);
    return *m_jobs;
}

// The order matters: close stops new jobs, finishSubmissions settles those still waiting, and the
// list is still attached to record what became of them. It is destroyed after that, and the
// service last.
void RecentJobsTest::endApp()
{
    m_h->service->close();
    m_h->service->finishSubmissions();
    m_jobs.reset();
    m_h->service.reset();
}

// Repeated reports of one state are not merged, so comparing with an expected list checks the
// order and also that no step was reported twice.
QStringList RecentJobsTest::statesOf(const QSignalSpy& reports, quint64 id)
{
    QStringList states;
    for (const QList<QVariant>& report : reports) {
        const auto job = report.first().value<jobs::JobEvent>();
        if (job.id == id)
            states.append(word(job.state));
    }
    return states;
}

void RecentJobsTest::eachJobShowsWhatBecameOfIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("printed");

    const QStringList printed{QStringLiteral("receiving"), QStringLiteral("waiting"), QStringLiteral("printing"),
                              QStringLiteral("printed")};
    const QStringList kept{QStringLiteral("receiving"), QStringLiteral("waiting"), QStringLiteral("printing"),
                           QStringLiteral("kept")};
    // The states column holds the job's whole path in order. A retried job passes through waiting
    // and printing a second time under the same id, so its row expects seven states, from
    // receiving to printed.
    QTest::newRow("printed") << "print" << qsizetype(20000) << printed << QString() << true;
    QTest::newRow("kept, printed after Retry now")
        << "keep, retry" << qsizetype(30000)
        << kept + QStringList{QStringLiteral("waiting"), QStringLiteral("printing"), QStringLiteral("printed")}
        << QString() << true;
    QTest::newRow("kept, deleted") << "keep, delete" << qsizetype(4000) << kept + QStringList{QStringLiteral("dropped")}
                                   << QStringLiteral("deleted") << false;
    // The size is 1048576 + 4096 = 1052672 bytes, over the request limit set in initTestCase. The
    // refusal comes while lpr has the job, hence three ordinary states before "dropped", and the
    // job is not kept for another try.
    QTest::newRow("refused by the scheduler")
        << "print" << qsizetype(schedulerLimit + 4096)
        << QStringList{printed.mid(0, 3) << QStringLiteral("dropped")}
        // lpr reads the refusal as the scheduler's status, or, when the scheduler has closed first, as "Success".
        << QStringLiteral("/usr/bin/lpr: (Request Entity Too Large|Success)") << false;
    QTest::newRow("no printer selected") << "no printer" << qsizetype(1000)
                                         << QStringList{QStringLiteral("receiving"), QStringLiteral("dropped")}
                                         << QStringLiteral("no printer selected") << false;
}

// Follows one job from connection to final state. The word in "how" picks the setup and any step
// in the middle, and the checks at the end are shared, so each row must end with one row in the
// list and with no kept file.
void RecentJobsTest::eachJobShowsWhatBecameOfIt()
{
    QFETCH(QString, how);
    QFETCH(qsizetype, size);
    QFETCH(QStringList, states);
    QFETCH(QString, reason);
    QFETCH(bool, printed);

    if (how == QLatin1String("no printer"))
        m_h->queue = std::nullopt;
    // The scheduler must be away before the job arrives, so that lpr's first try fails and the job
    // is kept.
    if (how.startsWith(QLatin1String("keep")))
        m_cups.stop();
    jobs::RecentJobs& jobs = startApp();
    jobs::PrintService& service = *m_h->service;
    // The spies are in place before the client starts, so that the first report, "receiving", is
    // not missed.
    QSignalSpy reports(&service, &jobs::PrintService::jobChanged);
    QSignalSpy keptPrinted(&service.submissions(), &jobs::Submissions::keptJobPrinted);
    QSignalSpy keptRemoved(&service.submissions(), &jobs::Submissions::keptJobRemoved);
    const QByteArray job = secretJob(size, 'a');
    JobClient client(service.port(), job);
    client.start();
    client.join();

    if (how.startsWith(QLatin1String("keep"))) {
        QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), QStringLiteral("kept"), 20000);
        QCOMPARE(at(0, jobs::RecentJobs::ReasonRole).toString(), QStringLiteral("the print scheduler is not running"));
        const QString keptFile = at(0, jobs::RecentJobs::KeptFileRole).toString();
        // The harness is new and this is its first kept job, so the file has number 1.
        QCOMPARE(keptFile, m_h->keptDir + jobs::KeptJobs::fileName(1));
        if (how.endsWith(QLatin1String("retry"))) {
            // The scheduler has to be up before the retry is asked for. A try that failed would
            // put the job back to kept, and the next one is an hour away.
            startScheduler();
            QVERIFY(service.retryKeptJob(keptFile));
            QTRY_COMPARE_WITH_TIMEOUT(keptPrinted.size(), 1, 20000);
            QCOMPARE(keptPrinted.first(), (QVariantList{keptFile, queue}));
        } else {
            // Deletion is complete when the call returns: the file is checked for at once, without
            // waiting.
            QVERIFY(service.deleteKeptJob(keptFile));
            QVERIFY(keptRemoved.isEmpty()); // only the limits' removals are told of
            QVERIFY(!QFile::exists(keptFile));
            QVERIFY(
                m_h->diagnostics.contains(QStringLiteral("kept job deleted: %1 (%2 bytes)").arg(keptFile).arg(size)));
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(jobs::isFinal(jobs::JobState(at(0, jobs::RecentJobs::StateRole).toInt())), 20000);
    // The row can be final a little before the service has finished its own work on the job.
    QTRY_COMPARE(service.submissionsPending(), 0);

    // One job, one row, whatever it went through.
    QCOMPARE(jobs.rowCount(), 1);
    // The first report gives the job's id. Following that single id through keeping and retrying
    // shows that a retry goes on with the same job instead of starting a new one.
    QCOMPARE(statesOf(reports, reports.first().first().value<jobs::JobEvent>().id), states);
    QCOMPARE(stateAt(0), states.last());
    const QString shownReason = at(0, jobs::RecentJobs::ReasonRole).toString();
    // The reason is matched from its start, and text after the match is allowed, since what
    // follows lpr's words may differ. The group keeps the ^ in force for every alternative in the
    // pattern.
    QVERIFY2(QRegularExpression(QStringLiteral("^(?:%1)").arg(reason)).match(shownReason).hasMatch(),
             qPrintable(shownReason));
    QCOMPARE(at(0, jobs::RecentJobs::AddressRole).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(at(0, jobs::RecentJobs::BytesRole).toLongLong(), qint64(size));
    QCOMPARE(at(0, jobs::RecentJobs::KeptFileRole).toString(), QString());
    // The upper bound of ten minutes is loose on purpose for slow machines; the other half rules
    // out a time in the future.
    const QDateTime time = at(0, jobs::RecentJobs::TimeRole).toDateTime();
    QVERIFY(time.secsTo(QDateTime::currentDateTime()) < 600 && time <= QDateTime::currentDateTime());
    // lpr has handed it over; the capture printer may finish it a moment later.
    QTRY_VERIFY(m_cups.capturedJobs() == (printed ? QList<QByteArray>{job} : QList<QByteArray>()));
    if (printed)
        QCOMPARE(at(0, jobs::RecentJobs::QueueRole).toString(), queue);
    // The name comes from a reverse lookup that answers at once on loopback.
    QTRY_COMPARE(at(0, jobs::RecentJobs::HostNameRole).toString(), QStringLiteral("localhost"));
    QCOMPARE(at(0, jobs::RecentJobs::ClientRole).toString(), QStringLiteral("localhost (127.0.0.1)"));
}

void RecentJobsTest::turnedDownConnectionsAreListed_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");

    QTest::newRow("not on a local network") << true << "127.0.0.2"
                                            << "not on a local network";
    QTest::newRow("too many connections from one address") << false << "127.0.0.1"
                                                           << "too many connections from this address at once";
}

void RecentJobsTest::turnedDownConnectionsAreListed()
{
    QFETCH(bool, filtered);
    QFETCH(QString, address);
    QFETCH(QString, reason);

    m_h->limits.connectionsPerPeer = 1;
    // The clients connect over loopback, which would be exempt from the limit otherwise.
    m_h->limits.exemptLoopback = false;
    jobs::RecentJobs& jobs = startApp();
    jobs::PrintService& service = *m_h->service;
    if (filtered)
        service.setPeerFilter([](const QHostAddress& peer) {
            // Tolerant conversion also matches the IPv4 address when the socket reports it in its
            // IPv6-mapped form.
            return !peer.isEqual(QHostAddress(QStringLiteral("127.0.0.2")), QHostAddress::TolerantConversion);
        });

    // A job under way from 127.0.0.1 takes the one connection it may have.
    JobClient first(service.port(), QByteArray("%!PS partial"));
    first.holdOpen();
    first.start();
    // The first job must be counted before the second connects; otherwise the two could swap
    // places and the wrong one be refused.
    QTRY_COMPARE(stateAt(0), QStringLiteral("receiving"));
    JobClient turnedDown(service.port(), QByteArray("%!PS"));
    turnedDown.connectFrom(address);
    turnedDown.start();
    turnedDown.join();
    QTRY_COMPARE(jobs.rowCount(), 2);
    QCOMPARE(stateAt(0), QStringLiteral("refused"));
    QCOMPARE(at(0, jobs::RecentJobs::AddressRole).toString(), address);
    QCOMPARE(at(0, jobs::RecentJobs::ReasonRole).toString(), reason);
    // No byte of a refused job is read, and the size text is empty rather than a zero.
    QCOMPARE(at(0, jobs::RecentJobs::BytesRole).toLongLong(), qint64(0));
    QCOMPARE(at(0, jobs::RecentJobs::SizeTextRole).toString(), QString());
    // Turned-down addresses are not looked up: a sweep of them would make as many questions to the name server.
    QTRY_COMPARE(at(1, jobs::RecentJobs::HostNameRole).toString(), QStringLiteral("localhost"));
    QCOMPARE(at(0, jobs::RecentJobs::HostNameRole).toString(), QString());
    QCOMPARE(stateAt(1), QStringLiteral("receiving"));
    // Letting the held job finish shows that the refusal next to it did it no harm.
    first.release();
    first.join();
    QTRY_COMPARE(stateAt(1), QStringLiteral("printed"));
}

void RecentJobsTest::aKeptJobSaysWhenItIsTriedNext()
{
    // These replace the hour-long waits from init, so here the service retries by itself. The wait
    // starts at one second and doubles to the two-second maximum.
    m_h->limits.keptRetryFirst = 1s;
    m_h->limits.keptRetryMax = 2s;
    m_cups.stop();
    jobs::RecentJobs& jobs = startApp();
    const QDateTime sent = QDateTime::currentDateTime();
    JobClient client(m_h->service->port(), QByteArray("%!PS waits for its next try\n"));
    client.start();
    client.join();
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), word(jobs::JobState::Kept), 10000);
    const auto nextTry = [&] { return at(0, jobs::RecentJobs::NextTryRole).toDateTime(); };
    const auto shown = [&] { return at(0, jobs::RecentJobs::StateTextRole).toString(); };
    QTRY_VERIFY(nextTry().isValid());
    const QDateTime first = nextTry();
    // The next try lies one second after the moment of keeping. That moment falls between sending
    // and now, which gives the two bounds.
    QVERIFY(first >= sent.addSecs(1) && first <= QDateTime::currentDateTime().addSecs(1));
    QCOMPARE(shown(),
             QStringLiteral("kept: the print scheduler is not running \u00b7 next try at ") + jobs::timeText(first));

    // The try fails while the scheduler is away: the row moves on to the next one, twice as far off.
    QTRY_VERIFY_WITH_TIMEOUT(nextTry().isValid() && nextTry() >= first.addMSecs(1500), 10000);
    QCOMPARE(shown(), QStringLiteral("kept: the print scheduler is not running \u00b7 next try at ") +
                          jobs::timeText(nextTry()));

    startScheduler();
    // No retry is asked for here: the scheduler is back, and the service's own timer has to bring
    // the job through.
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), word(jobs::JobState::Printed), 10000);
    QVERIFY(!nextTry().isValid());
    QCOMPARE(shown(), QStringLiteral("printed"));
    QCOMPARE(jobs.rowCount(), 1);
}

// Fills the list past its capacity to show which rows go. A kept job is not finished, so it must
// outlast newer jobs that are.
void RecentJobsTest::theListKeepsTheLatestAndTheJobsUnderWay()
{
    m_cups.stop();
    jobs::RecentJobs& jobs = startApp();
    jobs::PrintService& service = *m_h->service;
    JobClient keptJob(service.port(), secretJob(3000, 'k'));
    keptJob.start();
    keptJob.join();
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), QStringLiteral("kept"), 20000);

    // Many jobs after it, each dropped at once for want of a printer.
    m_h->queue = std::nullopt;
    const int later = jobs::RecentJobs::capacity + 5;
    // Each job has its own size, 100 + i, so the check on row 0 can't be satisfied by the job
    // before it. Waiting in each round also fixes the order of the rows.
    for (int i = 0; i < later; ++i) {
        JobClient client(service.port(), QByteArray(100 + i, 'x'));
        client.start();
        client.join();
        QTRY_VERIFY(at(0, jobs::RecentJobs::BytesRole).toLongLong() == 100 + i &&
                    stateAt(0) == QLatin1String("dropped"));
    }
    QCOMPARE(jobs.rowCount(), jobs::RecentJobs::capacity);
    // Newest first; the kept job, still waiting, stays at the bottom while older finished ones went.
    QCOMPARE(at(0, jobs::RecentJobs::BytesRole).toLongLong(), qint64(100 + later - 1));
    // With capacity N there are N + 6 jobs in all: one kept and N + 5 dropped. The kept one takes
    // the last row, so N - 1 dropped ones remain and the six oldest, of 100 to 105 bytes, are
    // gone. The row above the kept job therefore shows 106.
    QCOMPARE(at(jobs::RecentJobs::capacity - 2, jobs::RecentJobs::BytesRole).toLongLong(),
             qint64(100 + later - jobs::RecentJobs::capacity + 1));
    QCOMPARE(stateAt(jobs::RecentJobs::capacity - 1), QStringLiteral("kept"));
}

// Runs the app twice over the same folders, with one finished and one kept job. The rows must read
// back the same, and the kept job must stay tied to its row by its file.
void RecentJobsTest::theListSurvivesARestartAndKeptJobsGoOnInTheirRows()
{
    startApp();
    const QByteArray printed = secretJob(12000, 'p');
    const QByteArray keptJob = secretJob(7000, 'k');
    {
        JobClient client(m_h->service->port(), printed);
        client.start();
        client.join();
    }
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), QStringLiteral("printed"), 20000);
    // The client text includes the host name, so it has to be known before the rows are noted down
    // for comparison.
    QTRY_COMPARE(at(0, jobs::RecentJobs::HostNameRole).toString(), QStringLiteral("localhost"));
    m_cups.stop();
    {
        JobClient client(m_h->service->port(), keptJob);
        client.start();
        client.join();
    }
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), QStringLiteral("kept"), 20000);
    const QString keptFile = at(0, jobs::RecentJobs::KeptFileRole).toString();
    QVERIFY(!keptFile.isEmpty());
    QList<QVariantList> before;
    for (int row = 0; row < m_jobs->rowCount(); ++row)
        before.append({at(row, jobs::RecentJobs::TimeRole), at(row, jobs::RecentJobs::ClientRole),
                       at(row, jobs::RecentJobs::BytesRole), at(row, jobs::RecentJobs::StateTextRole)});
    endApp();

    // The file names the jobs, never their contents, and is the user's alone.
    QFile file(listFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(QJsonDocument::fromJson(text).isObject());
    QVERIFY(!text.contains("SECRET-CONTENT"));
    // Qt's User flags give the current user's access and repeat the owner's bits here. Masking
    // them out leaves the owner's read and write, and a group or other bit would make the
    // comparison fail.
    QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);

    jobs::RecentJobs& jobs = startApp();
    // An empty list of lines means that the file was read without complaint.
    QCOMPARE(m_listLines, QStringList());
    QList<QVariantList> after;
    for (int row = 0; row < jobs.rowCount(); ++row)
        after.append({at(row, jobs::RecentJobs::TimeRole), at(row, jobs::RecentJobs::ClientRole),
                      at(row, jobs::RecentJobs::BytesRole), at(row, jobs::RecentJobs::StateTextRole)});
    QCOMPARE(after, before);
    QCOMPARE(at(0, jobs::RecentJobs::KeptFileRole).toString(), keptFile);

    // The kept job prints in the next run and its row says so: no second row for it.
    startScheduler();
    QVERIFY(m_h->service->retryKeptJob(keptFile));
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), QStringLiteral("printed"), 20000);
    // Two rows, as before the restart: the retried job changed its own row.
    QCOMPARE(jobs.rowCount(), 2);
    QCOMPARE(at(0, jobs::RecentJobs::ClientRole).toString(), QStringLiteral("localhost (127.0.0.1)"));
    QTRY_VERIFY(m_cups.capturedJobs() == (QList<QByteArray>{printed, keptJob}));
}

void RecentJobsTest::jobsUnderWayWhenTheAppEndedSayWhatBecameOfThem_data()
{
    QTest::addColumn<QString>("underWay");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("ended");

    QTest::newRow("receiving") << "receiving"
                               << "the app ended while it was being received"
                               << "dropped";
    // lpr may have handed it over: what became of it is not known, and it is not taken for a job lost.
    QTest::newRow("printing") << "printing"
                              << "lpr still had it when the app ended: it may have printed, it is not sent again"
                              << "handed-over";
}

// Ends the app abruptly with one job in hand and checks how the next start explains it. A job
// still being received can't have reached lpr and is dropped; one that lpr had may be on paper, so
// it is marked as handed over and is not sent again.
void RecentJobsTest::jobsUnderWayWhenTheAppEndedSayWhatBecameOfThem()
{
    QFETCH(QString, underWay);
    QFETCH(QString, reason);
    QFETCH(QString, ended);

    // Held back, lpr does not finish, which keeps the job in "printing" for as long as the test
    // needs. In the "receiving" row the client holds its connection open instead.
    m_h->runner.held = {lpr};
    startApp();
    JobClient client(m_h->service->port(), secretJob(5000, 'u'));
    if (underWay == QLatin1String("receiving"))
        client.holdOpen();
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), underWay, 20000);
    // The app ends without its normal end: the list had been written as it stood.
    m_jobs.reset();
    m_h->service.reset();
    // The join waits until after the service is gone, because in the "receiving" row the client
    // still holds its connection until then.
    client.join();
    // The next run must not find lpr held as well.
    m_h->runner.held.clear();

    jobs::RecentJobs& jobs = startApp();
    QCOMPARE(jobs.rowCount(), 1);
    QCOMPARE(stateAt(0), ended);
    QCOMPARE(at(0, jobs::RecentJobs::ReasonRole).toString(), reason);
    // And the file says so from now on.
    endApp();
    QFile file(listFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    // The start corrected the row in memory; reading the file shows that the correction was saved
    // too, so a further start would not have to work it out again.
    QCOMPARE(written.value(QLatin1String("jobs")).toArray().first().toObject().value(QLatin1String("state")).toString(),
             ended);
}

// Uses two jobs, because one that is merely waiting is known not to have been printed, unlike the
// one in lpr's hands. With the first held in lpr, the second has to queue behind it.
void RecentJobsTest::atTheNormalEndTheWaitingJobIsKeptAndTheOneLprHasIsNot()
{
    m_h->runner.held = {lpr};
    startApp();
    const QByteArray second = secretJob(6000, 'w');
    for (const QByteArray& job : {secretJob(4000, 'h'), second}) {
        JobClient client(m_h->service->port(), job);
        client.start();
        client.join();
        // Waiting for each row before sending the next job fixes which one lpr gets: the first
        // ends up in row 1, the second in row 0.
        QTRY_COMPARE(m_jobs->rowCount(), job == second ? 2 : 1);
    }
    QTRY_COMPARE(stateAt(1), QStringLiteral("printing"));
    QTRY_COMPARE(stateAt(0), QStringLiteral("waiting"));
    endApp();
    m_h->runner.held.clear();

    jobs::RecentJobs& jobs = startApp();
    QCOMPARE(jobs.rowCount(), 2);
    QCOMPARE(stateAt(0), QStringLiteral("kept"));
    QCOMPARE(at(0, jobs::RecentJobs::ReasonRole).toString(), QStringLiteral("the app ended before it was printed"));
    QCOMPARE(stateAt(1), QStringLiteral("handed-over"));
    QCOMPARE(at(1, jobs::RecentJobs::ReasonRole).toString(),
             QStringLiteral("lpr still had it when the app ended: it may have printed, it is not sent again"));
    // The kept one prints in this run, in its own row.
    QVERIFY(m_h->service->retryKeptJob(at(0, jobs::RecentJobs::KeptFileRole).toString()));
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), QStringLiteral("printed"), 20000);
    QCOMPARE(jobs.rowCount(), 2);
    // The first job is missing from the captures: lpr was held in the first run, and the second
    // run did not send that job again.
    QVERIFY(m_cups.capturedJobs() == QList<QByteArray>{second});
}

// Each row fails at a different step: text that doesn't parse, JSON that breaks off inside a
// string, valid JSON that is not an object, and an object whose version is 7, not 1.
void RecentJobsTest::aFileThatIsNoListIsIgnoredWithALine_data()
{
    QTest::addColumn<QByteArray>("contents");

    QTest::newRow("not JSON") << QByteArray("\x89PNG\r\n\x1a\n");
    QTest::newRow("cut short") << QByteArray(R"({"version": 1, "jobs": [{"time": "2026-)");
    QTest::newRow("an array") << QByteArray("[1, 2, 3]");
    QTest::newRow("another version") << QByteArray(R"({"version": 7, "jobs": []})");
}

void RecentJobsTest::aFileThatIsNoListIsIgnoredWithALine()
{
    QFETCH(QByteArray, contents);

    // The app's state folder is private: one open to others would not be written to.
    QVERIFY(platform::privateFolder(QFileInfo(listFile()).absolutePath(), true));
    // The file is put in place before startApp, since the list is read there and not again later.
    QVERIFY(writeFile(listFile(), contents));
    jobs::RecentJobs& jobs = startApp();
    QCOMPARE(jobs.rowCount(), 0);
    QCOMPARE(m_listLines.size(), 1);
    QVERIFY2(m_listLines.first().startsWith(QStringLiteral("recent jobs not read from %1: ").arg(listFile())),
             qPrintable(m_listLines.first()));
    QVERIFY(m_listLines.first().endsWith(QLatin1String(" - the list starts empty")));

    // The next job replaces it with a list the next start reads.
    JobClient client(m_h->service->port(), secretJob(2000, 'n'));
    client.start();
    client.join();
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), QStringLiteral("printed"), 20000);
    endApp();
    // The line about the bad file has been checked. Clearing it lets the comparison below show
    // that the second start had nothing to report.
    m_listLines.clear();
    QCOMPARE(startApp().rowCount(), 1);
    QCOMPARE(m_listLines, QStringList());
    QCOMPARE(stateAt(0), QStringLiteral("printed"));
}

// Some of these could hang a plain read: /dev/zero has no end, and opening a FIFO waits for a
// writer. Others could lead a write to a file outside the app's folder. In the last row a folder
// has the list's name, and a file can't be put in its place, so there the write has to fail with a
// line.
void RecentJobsTest::aListThatIsNoRegularFileIsSetAsideAndNeverWrittenThrough_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("notWritten"); // empty: the list takes the plant's place

    QTest::newRow("symlink to /dev/zero") << "symlink to /dev/zero"
                                          << "a symlink, not followed" << QString();
    QTest::newRow("FIFO") << "FIFO"
                          << "not a regular file" << QString();
    QTest::newRow("symlink to a file") << "symlink to a file"
                                       << "a symlink, not followed" << QString();
    QTest::newRow("larger than the limit") << "large file"
                                           << "larger than 1048576 bytes" << QString();
    QTest::newRow("folder") << "folder"
                            << "not a regular file"
                            << "Is a directory";
}

// Plants something under the list's name, starts the app over it, prints a job and ends. The start
// must come back with an empty list and one line, the job must print regardless, and what the
// plant pointed at must be as it was.
void RecentJobsTest::aListThatIsNoRegularFileIsSetAsideAndNeverWrittenThrough()
{
    QFETCH(QString, planted);
    QFETCH(QString, why);
    QFETCH(QString, notWritten);

    QVERIFY(platform::privateFolder(QFileInfo(listFile()).absolutePath(), true));
    const QByteArray path = QFile::encodeName(listFile());
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("notes.txt"));
    const QByteArray notes = "the user's own notes\n";
    QVERIFY(writeFile(target, notes));
    if (planted == QLatin1String("symlink to /dev/zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), listFile()));
    else if (planted == QLatin1String("symlink to a file"))
        QVERIFY(QFile::link(target, listFile()));
    else if (planted == QLatin1String("FIFO"))
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else if (planted == QLatin1String("folder"))
        QCOMPARE(::mkdir(path.constData(), 0700), 0);
    else
        QVERIFY(writeFile(listFile(), QByteArray((1 << 20) + 1, ' ')));

    jobs::RecentJobs& jobs = startApp();
    QCOMPARE(jobs.rowCount(), 0);
    QCOMPARE(
        m_listLines,
        QStringList{QStringLiteral("recent jobs not read from %1: %2 - the list starts empty").arg(listFile(), why)});
    // From here on the lines can only come from writing, which the checks after endApp look at
    // separately.
    m_listLines.clear();
    JobClient client(m_h->service->port(), secretJob(2000, 's'));
    client.start();
    client.join();
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), QStringLiteral("printed"), 20000);
    endApp();

    QFile linked(target);
    QVERIFY(linked.open(QIODevice::ReadOnly));
    // Had the list been written through the symlink, these notes would be overwritten. The folder
    // check after it also catches a temporary file left next to them.
    QVERIFY(linked.readAll() == notes);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("notes.txt")});
    if (!notWritten.isEmpty()) {
        QCOMPARE(m_listLines,
                 QStringList{QStringLiteral("recent jobs not written to %1: %2").arg(listFile(), notWritten)});
        QVERIFY(QFileInfo(listFile()).isDir());
        return;
    }
    QCOMPARE(m_listLines, QStringList());
    // The new list took the plant's name itself, as a regular file, and the start below reads it
    // back with its one job.
    QVERIFY(!QFileInfo(listFile()).isSymLink());
    QVERIFY(QFileInfo(listFile()).isFile());
    QCOMPARE(startApp().rowCount(), 1);
    QCOMPARE(m_listLines, QStringList());
}

// Checks the modes of the list and its folder, then changes the folder under the running app
// twice. A missing folder is made again with the same private mode; a symlink in its place gets a
// refusal, even though the folder it leads to belongs to the same user.
void RecentJobsTest::theListIsWrittenForTheUserAloneAndItsFolderMadeAgain()
{
    const QString folder = QFileInfo(listFile()).absolutePath();
    jobs::RecentJobs& jobs = startApp();
    JobClient first(m_h->service->port(), secretJob(2000, 'f'));
    first.start();
    first.join();
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), QStringLiteral("printed"), 20000);
    // Writes the list at once, so that the file can be checked without waiting for the list to do
    // it by itself.
    jobs.flush();
    QCOMPARE(QFile::permissions(listFile()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(QFile::permissions(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                             QFile::WriteUser | QFile::ExeUser);

    // Gone while the app runs: made again, as private; swapped for a symlink: not written through.
    QVERIFY(QDir(folder).removeRecursively());
    JobClient second(m_h->service->port(), secretJob(2000, 'g'));
    second.start();
    second.join();
    // The new row is waited for first: row 0 still says "printed" for the earlier job, so the
    // state check alone could pass too soon.
    QTRY_COMPARE_WITH_TIMEOUT(jobs.rowCount(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), QStringLiteral("printed"), 20000);
    jobs.flush();
    QCOMPARE(QFile::permissions(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                             QFile::WriteUser | QFile::ExeUser);
    QVERIFY(QFileInfo(listFile()).isFile());

    QTemporaryDir elsewhere;
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QFile::link(elsewhere.path(), folder));
    JobClient third(m_h->service->port(), secretJob(2000, 'h'));
    third.start();
    third.join();
    QTRY_COMPARE_WITH_TIMEOUT(jobs.rowCount(), 3, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(stateAt(0), QStringLiteral("printed"), 20000);
    // Writes tried while the third job was under way may have left lines of their own. Clearing
    // them ties the one line expected below to this flush.
    m_listLines.clear();
    jobs.flush();
    QCOMPARE(
        m_listLines,
        QStringList{
            QStringLiteral("recent jobs not written to %1: %2 is a symlink, not followed").arg(listFile(), folder)});
    // Hidden entries are listed too, so even a temporary file written through the symlink would be
    // seen.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(RecentJobsTest)

#include "test_recentjobs.moc"
