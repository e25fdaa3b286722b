// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/CommandRunner.h"
#include "fakes/FakeRunner.h"
#include "printers/PrintSystem.h"
#include "printers/PrintSystemWatch.h"
#include "printers/StatusMonitor.h"
#include "printers/StatusReport.h"
#include "support/CupsFixture.h"
#include "support/Files.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <pwd.h>
#include <unistd.h>

using namespace std::chrono_literals;
using printers::CupsJob;
using printers::CupsJobDetail;
using printers::CupsJobState;
using printers::PrintSystemWatch;

namespace {

// Runs a PrintSystemWatch against a private cupsd and a private bus, and checks what it signals
// when a queue, a job, the scheduler or the bus itself changes. All tests share the scheduler,
// which init brings back up if a test left it down; the watch is made anew for each test. The
// tests act through the command line tools and collect the watch's signals in spies. They tell
// apart two ways of noticing a change: the scheduler's own signals, and calm reads on a timer,
// which serve followed jobs and the times when the scheduler cannot be heard.
const QString queue = QStringLiteral("Watched");
// In milliseconds, as a plain int, which is what the QTRY macros take.
constexpr int withinASecond = 1000;
// Followed jobs are read again this often in these tests: a cancel of a pending job gives no signal.
constexpr auto calm = 300ms;

// Looks through all the signals recorded so far, so an old one counts as well; a test that needs a
// new one clears the spy first. An empty name finds the signals that name no queue.
bool hasQueue(const QSignalSpy& spy, const QString& name)
{
    return std::any_of(spy.begin(), spy.end(), [&](const QList<QVariant>& call) { return call.at(0) == name; });
}

// The id of each of the queue's jobs lpstat lists, as "QUEUE-ID  user ...".
QList<int> listedIds()
{
    QList<int> ids;
    // The pattern is built once, which is enough because the queue's name is constant. The
    // multiline option lets ^ match at the start of each line, so "Watched-12 user" on any line
    // gives 12.
    static const QRegularExpression line(QStringLiteral("^%1-(\\d+)\\s").arg(queue),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(runTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}));
    while (it.hasNext())
        ids.append(it.next().captured(1).toInt());
    return ids;
}

// The cupsd whose command line names `dir`, 0 when none runs.
qint64 schedulerProcess(const QString& dir)
{
    // Entries of /proc such as "self" are not numbers and are passed over. So is a process that
    // ended between the listing and the opening of its cmdline.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!number || !cmdline.open(QIODevice::ReadOnly))
            continue;
        // The arguments in cmdline are separated by null bytes, which a QByteArray keeps. The
        // start is therefore the program, and the directory may stand in any argument after it.
        const QByteArray command = cmdline.readAll();
        if (command.startsWith("/usr/sbin/cupsd") && command.contains(QFile::encodeName(dir)))
            return pid;
    }
    return 0;
}

} // namespace

// The app's view of a real scheduler: a private cupsd that sends its signals on a private system bus.
class PrintSystemWatchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aPauseAndAResumeAreSignalledWithinASecond();
    void theStatusFollowsAPauseWithoutAnyTimer();
    void anIdleQueuesHeldJobsAreAskedOfTheSchedulerNotOfLpstat();
    void aSubmittedJobIsNamedByTheIdLpstatLists();
    void aFollowedJobIsSeenHeldThenCancelled();
    void aFollowedJobIsSeenCompleted();
    void changesWithinTheGapAreReadTogetherOnceItHasPassed();
    void aBurstOfJobsQueuedIsCountedWholeOnceItSettles();
    void aSchedulerStoppedAndStartedIsNoticed();
    void aSchedulerThatExitedIdleIsNotTakenForStopped();
    void aKilledSchedulerIsNoticedThoughItsSocketStays();
    void withoutTheBusItIsReadCalmlyUntilTheSchedulerIsHeardOnItAgain_data();
    void withoutTheBusItIsReadCalmlyUntilTheSchedulerIsHeardOnItAgain();
    void atRestNoTimerRuns();
    void withoutABusTheQueuesAreReadCalmlyWhilePendingAndItIsSaidOnce();

private:
    std::unique_ptr<PrintSystemWatch> makeWatch(std::optional<QString> bus, std::chrono::milliseconds changeGap = 750ms,
                                                std::chrono::milliseconds calmInterval = calm);
    void tool(const QString& program, const QStringList& arguments);
    QString jobFile(const QString& name);

    // Lives as long as the test class, so a test that stops, kills or replaces the scheduler hands
    // the result on to the next one.
    CupsFixture m_cups;
    QTemporaryDir m_files;
    // What the watch said through its diagnostic option; emptied before each test, so the tests
    // can count the lines.
    QStringList m_lines;
    // Declared last and so destroyed first, while the list its diagnostic callback writes to still
    // exists.
    std::unique_ptr<PrintSystemWatch> m_watch;
};

// The bus has to run before the scheduler, which connects to it to send its signals.
void PrintSystemWatchTest::initTestCase()
{
    QVERIFY2(m_cups.startSystemBus(), qPrintable(m_cups.error()));
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(queue));
}

void PrintSystemWatchTest::init()
{
    // A test that failed with its bus gone leaves a scheduler that no longer reaches it.
    if (!m_cups.systemBusProcessId()) {
        // Stopping the scheduler after the bus is back makes the next check start it again, this
        // time on the new bus.
        QVERIFY2(m_cups.restartSystemBus(), qPrintable(m_cups.error()));
        m_cups.stop();
    }
    if (!m_cups.processId())
        QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // Many tests leave the queue paused, and the tests that print or expect an idle queue need it
    // enabled.
    tool(QStringLiteral("/usr/sbin/cupsenable"), {queue});
    m_lines.clear();
    m_watch = makeWatch(m_cups.systemBusAddress());
    // Without this wait a test could pause the queue before the watch listens, and the signal it
    // waits for would be lost.
    QTRY_VERIFY(m_watch->listening());
}

void PrintSystemWatchTest::cleanup()
{
    // The watch goes before the leftover jobs are cancelled, so it takes no notice of this
    // clearing up. The exit status of cancel is not looked at.
    m_watch.reset();
    runTool(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
}

std::unique_ptr<PrintSystemWatch> PrintSystemWatchTest::makeWatch(std::optional<QString> bus,
                                                                  std::chrono::milliseconds changeGap,
                                                                  std::chrono::milliseconds calmInterval)
{
    PrintSystemWatch::Options options;
    options.changeGap = changeGap;
    options.busAddress = std::move(bus);
    options.server = m_cups.socketPath();
    options.calmInterval = calmInterval;
    // The callback refers to the test object, so a watch made here must not outlive it.
    options.diagnostic = [this](const QString& line) { m_lines.append(line); };
    return std::make_unique<PrintSystemWatch>(options);
}

// A failed comparison marks the test as failed but returns only from this helper, so the calling
// test goes on with its next step.
void PrintSystemWatchTest::tool(const QString& program, const QStringList& arguments)
{
    // Starting at -1 makes a call that never sets a status count as a failure.
    int status = -1;
    runTool(program, arguments, &status);
    QCOMPARE(status, 0);
}

QString PrintSystemWatchTest::jobFile(const QString& name)
{
    // The file's name matters to callers: the scheduler takes it as the job's title. The file
    // stays until m_files is destroyed with the test class.
    QString path = m_files.filePath(name);
    writeFile(path, QByteArray("a job of a few bytes\n"));
    return path;
}

void PrintSystemWatchTest::aPauseAndAResumeAreSignalledWithinASecond()
{
    QSignalSpy changed(m_watch.get(), &PrintSystemWatch::queueChanged);
    tool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    QTRY_VERIFY_WITH_TIMEOUT(hasQueue(changed, queue), withinASecond);
    // Without this the signal of the pause would already satisfy the wait for the resume.
    changed.clear();
    tool(QStringLiteral("/usr/sbin/cupsenable"), {queue});
    QTRY_VERIFY_WITH_TIMEOUT(hasQueue(changed, queue), withinASecond);
}

void PrintSystemWatchTest::theStatusFollowsAPauseWithoutAnyTimer()
{
    // The status monitor as the app has it while its window is hidden: no timers, only the watch's word.
    exec::ProcessRunner runner;
    printers::PrintSystem system(
        runner, QStringLiteral("/bin/false"), [](const QString&) {}, 5s);
    // Even the shorter of the two durations is well over the second allowed below, so an answer in
    // time comes by way of the connected signal: queueChanged makes the monitor read the status,
    // and statusRead brings the result.
    printers::StatusMonitor monitor(system, {[] { return std::optional(queue); }, [](const QString&) { return true; }},
                                    4s, 20s);
    connect(m_watch.get(), &PrintSystemWatch::queueChanged, &monitor, &printers::StatusMonitor::queueChanged);
    QSignalSpy read(&monitor, &printers::StatusMonitor::statusRead);
    // Needs at least one recorded read. The first wait below checks for that before it calls this,
    // and the spy is not cleared afterwards.
    const auto last = [&] { return read.last().at(0).value<printers::PrinterStatus>().state; };

    tool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    QTRY_VERIFY_WITH_TIMEOUT(!read.isEmpty() && last() == printers::PrinterState::Paused, withinASecond);
    tool(QStringLiteral("/usr/sbin/cupsenable"), {queue});
    QTRY_VERIFY_WITH_TIMEOUT(last() == printers::PrinterState::Idle, withinASecond);
}

void PrintSystemWatchTest::anIdleQueuesHeldJobsAreAskedOfTheSchedulerNotOfLpstat()
{
    exec::ProcessRunner real;
    FakeRunner runner;
    // The commands really run, while the fake keeps a record of each call for the check at the
    // end.
    runner.forwardTo = &real;
    printers::PrintSystem system(
        runner, QStringLiteral("/bin/false"), [](const QString&) {}, 5s);
    // Puts the watch in the place of lpstat's job listing: the status read asks for a queue's
    // unfinished jobs here and gets them through the callback it passes.
    system.setJobReader(
        [this](const QString& name, QObject* context, std::function<void(const std::optional<QList<CupsJob>>&)> done) {
            m_watch->readJobs(name, context, std::move(done), CupsJobDetail::Unfinished);
        });
    const auto statusNow = [&] {
        std::optional<printers::PrinterStatus> read;
        system.status(queue, this, [&](const printers::PrinterStatus& status) { read = status; });
        // On failure the macro executes a return without a value, which a lambda that returns a
        // status cannot contain, so it sits in a void lambda of its own. After a timeout the
        // Unknown below is returned and the caller's comparison fails.
        [&] { QTRY_VERIFY(read); }();
        return read.value_or(printers::PrinterStatus(printers::PrinterState::Unknown));
    };
    QCOMPARE(statusNow().state, printers::PrinterState::Idle);

    // The queue itself stays enabled and idle here. Only the job is on hold, so the Held state
    // below has to come from the job list.
    tool(QStringLiteral("lp"), {QStringLiteral("-d"), queue, QStringLiteral("-H"), QStringLiteral("hold"),
                                jobFile(QStringLiteral("held.txt"))});
    const printers::PrinterStatus held = statusNow();
    QCOMPARE(held.state, printers::PrinterState::Held);
    QCOMPARE(held.message, QStringLiteral("on hold until released"));

    tool(QStringLiteral("cancel"), {QStringLiteral("-a"), queue});
    QCOMPARE(statusNow().state, printers::PrinterState::Idle);
    // lpstat still says how the queue is, and nothing else.
    for (const FakeRunner::Call& call : runner.calls)
        QCOMPARE(call.arguments, (QStringList{QStringLiteral("-p"), queue}));
}

void PrintSystemWatchTest::aSubmittedJobIsNamedByTheIdLpstatLists()
{
    // On a paused queue the job stays pending, so it is still there when lpstat and the watch are
    // asked about it.
    tool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    QSignalSpy queued(m_watch.get(), &PrintSystemWatch::jobQueued);
    tool(QStringLiteral("lpr"), {QStringLiteral("-P"), queue, jobFile(QStringLiteral("tmpPrint.txt"))});
    QTRY_COMPARE_WITH_TIMEOUT(queued.size(), 1, withinASecond);
    // The arguments of jobQueued are the queue, the job's id and its user, in that order.
    QCOMPARE(queued.at(0).at(0).toString(), queue);
    QCOMPARE(queued.at(0).at(2).toString(), QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name));
    // Comparing the whole list also shows that the queue holds no other job.
    QCOMPARE(listedIds(), QList<int>{queued.at(0).at(1).toInt()});

    // What the scheduler lists of it: its title is the file's base name, its user ours.
    std::optional<QList<CupsJob>> jobs;
    // An answer may itself be empty, so a separate flag tells "not answered yet" from "answered
    // without a list".
    bool answered = false;
    m_watch->readJobs(queue, this, [&](const std::optional<QList<CupsJob>>& read) {
        jobs = read;
        answered = true;
    });
    QTRY_VERIFY(answered);
    QVERIFY(jobs);
    const auto ours = std::find_if(jobs->begin(), jobs->end(),
                                   [&](const CupsJob& job) { return job.id == queued.at(0).at(1).toInt(); });
    QVERIFY(ours != jobs->end());
    QCOMPARE(ours->title, QStringLiteral("tmpPrint.txt"));
    QCOMPARE(ours->user, queued.at(0).at(2).toString());
    QCOMPARE(ours->state, CupsJobState::Pending);
}

void PrintSystemWatchTest::aFollowedJobIsSeenHeldThenCancelled()
{
    // Pausing first keeps the job from printing, so Pending is the state it is found in.
    tool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    QSignalSpy queued(m_watch.get(), &PrintSystemWatch::jobQueued);
    QSignalSpy changed(m_watch.get(), &PrintSystemWatch::jobChanged);
    tool(QStringLiteral("lpr"), {QStringLiteral("-P"), queue, jobFile(QStringLiteral("held.txt"))});
    QTRY_COMPARE(queued.size(), 1);
    const int id = queued.at(0).at(1).toInt();
    // Following a job reads it right away: one jobChanged arrives with the present state although
    // nothing has happened to the job since it was queued.
    m_watch->follow(queue, id);
    QTRY_COMPARE(changed.size(), 1);
    const auto last = [&] { return changed.last().at(0).value<CupsJob>(); };
    QCOMPARE(last().id, id);
    QCOMPARE(last().state, CupsJobState::Pending);

    // No signal tells of this cancel: the watch finds it on its own.
    tool(QStringLiteral("cancel"), {QStringLiteral("%1-%2").arg(queue).arg(id)});
    // With a calm read every 300 ms, the 3000 ms allowed leave room for about ten of them.
    QTRY_COMPARE_WITH_TIMEOUT(last().state, CupsJobState::Cancelled, 3000);
    // A finished job is no longer followed, and nothing is read any more.
    QTRY_VERIFY(!m_watch->findChild<QTimer*>(QStringLiteral("printSystemCalmTimer"))->isActive());
}

void PrintSystemWatchTest::aFollowedJobIsSeenCompleted()
{
    // Both spies are in place before the job is submitted, because the enabled queue starts on it
    // at once.
    QSignalSpy queued(m_watch.get(), &PrintSystemWatch::jobQueued);
    QSignalSpy changed(m_watch.get(), &PrintSystemWatch::jobChanged);
    tool(QStringLiteral("lpr"), {QStringLiteral("-P"), queue, jobFile(QStringLiteral("printed.txt"))});
    QTRY_COMPARE(queued.size(), 1);
    m_watch->follow(queue, queued.at(0).at(1).toInt());
    // The job may be finished before it is followed, so the wait looks at the last state reported
    // and asks for no particular sequence before it.
    QTRY_VERIFY_WITH_TIMEOUT(
        !changed.isEmpty() && changed.last().at(0).value<CupsJob>().state == CupsJobState::Completed, 5000);
    QVERIFY(!m_cups.capturedJobs().isEmpty());
}

void PrintSystemWatchTest::changesWithinTheGapAreReadTogetherOnceItHasPassed()
{
    constexpr auto gap = 1500ms;
    // The calm reads, which find a cancel no signal tells of, come later than the gap here.
    m_watch = makeWatch(m_cups.systemBusAddress(), gap, 10s);
    QTRY_VERIFY(m_watch->listening());
    tool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    QSignalSpy queued(m_watch.get(), &PrintSystemWatch::jobQueued);
    QSignalSpy changed(m_watch.get(), &PrintSystemWatch::jobChanged);
    QSignalSpy queueChanged(m_watch.get(), &PrintSystemWatch::queueChanged);
    tool(QStringLiteral("lpr"), {QStringLiteral("-P"), queue, jobFile(QStringLiteral("gap.txt"))});
    QTRY_COMPARE(queued.size(), 1);
    QElapsedTimer sinceFirstRead;
    // Started before follow, so the time measured covers the whole span since the first read and
    // cannot come out shorter than it.
    sinceFirstRead.start();
    m_watch->follow(queue, queued.at(0).at(1).toInt());
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed.last().at(0).value<CupsJob>().state, CupsJobState::Pending);

    // The job starts and completes at once, each step signalled; what they did is read once the gap has passed.
    queueChanged.clear();
    tool(QStringLiteral("/usr/sbin/cupsenable"), {queue});
    QTRY_VERIFY(hasQueue(queueChanged, queue));
    // The queue's signal has arrived, but the job has not been read a second time: the count is
    // still the 1 from follow.
    QCOMPARE(changed.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(changed.last().at(0).value<CupsJob>().state == CupsJobState::Completed, 5000);
    // With a gap of 1500 ms at least 1450 ms must have passed; the 50 ms allow for a timer that
    // fires a little early.
    QVERIFY2(sinceFirstRead.elapsed() >= gap.count() - 50, qPrintable(QString::number(sinceFirstRead.elapsed())));
}

void PrintSystemWatchTest::aBurstOfJobsQueuedIsCountedWholeOnceItSettles()
{
    // No job may leave the queue while the burst is counted, or the total would not reach 3.
    tool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    // The report is given the watch and takes its job counts from there; the first function names
    // the selected queue.
    printers::StatusReport report({[] { return std::optional(queue); }, [] { return 0; }}, m_watch.get());
    QSignalSpy shown(&report, &printers::StatusReport::statusChanged);
    report.show(printers::PrinterStatus(printers::PrinterState::Paused));
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown.last().at(1).toString(), QStringLiteral("Paused"));

    // Each queued job asks for a count; those within the gap are answered by one count after it.
    for (int i = 0; i < 3; ++i)
        tool(QStringLiteral("lpr"), {QStringLiteral("-P"), queue, jobFile(QStringLiteral("burst-%1.txt").arg(i))});
    // Counts on the way to the last one may show for a moment, so the wait compares the latest
    // text until it says 3.
    QTRY_COMPARE_WITH_TIMEOUT(shown.last().at(1).toString(), QStringLiteral("Paused \u00b7 3 jobs in the queue"), 5000);
}

void PrintSystemWatchTest::aSchedulerStoppedAndStartedIsNoticed()
{
    QSignalSpy scheduler(m_watch.get(), &PrintSystemWatch::schedulerChanged);
    QSignalSpy changed(m_watch.get(), &PrintSystemWatch::queueChanged);
    // An optional without a value would fail here as well: the watch must know that the scheduler
    // runs, not merely lack word that it stopped.
    QCOMPARE(m_watch->schedulerRunning(), std::optional(true));
    m_cups.stop();
    // The sizes are compared exactly, 1 after the stop and 2 after the start, so a change reported
    // twice would fail.
    QTRY_COMPARE_WITH_TIMEOUT(scheduler.size(), 1, 3000);
    QCOMPARE(scheduler.at(0).at(0).toBool(), false);
    QCOMPARE(m_watch->schedulerRunning(), std::optional(false));
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QTRY_COMPARE_WITH_TIMEOUT(scheduler.size(), 2, 3000);
    QCOMPARE(scheduler.at(1).at(0).toBool(), true);
    // Whatever changed meanwhile is worth reading again.
    QVERIFY(hasQueue(changed, QString()));
}

void PrintSystemWatchTest::aSchedulerThatExitedIdleIsNotTakenForStopped()
{
    const QString idle = QStringLiteral("Idle");
    CupsFixture onDemand;
    // The second scheduler shares the bus but has its own socket. This and the settings after it
    // come before start().
    onDemand.useSystemBus(m_cups.systemBusAddress());
    onDemand.setOnDemand(2);
    // Its state files are written at once, or it waits for that before it leaves.
    onDemand.addServerSetting(QStringLiteral("DirtyCleanInterval 0"));
    QVERIFY2(onDemand.start(), qPrintable(onDemand.error()));
    QVERIFY(onDemand.addCaptureQueue(idle));
    PrintSystemWatch::Options options;
    options.busAddress = m_cups.systemBusAddress();
    options.server = onDemand.socketPath();
    PrintSystemWatch watch(options);
    QTRY_VERIFY(watch.listening());
    QSignalSpy scheduler(&watch, &PrintSystemWatch::schedulerChanged);
    QSignalSpy changed(&watch, &PrintSystemWatch::queueChanged);
    // The tools follow CUPS_SERVER, which names the second scheduler by now; the end of the test
    // points it back.
    tool(QStringLiteral("/usr/sbin/cupsdisable"), {idle});
    QTRY_VERIFY(hasQueue(changed, idle));
    qint64 cupsd = 0;
    // The process must be seen running first, or the wait for its exit could succeed before it was
    // ever found. The assignment stands in the condition because the macro evaluates it anew on
    // each try.
    QTRY_VERIFY((cupsd = schedulerProcess(onDemand.dir())) != 0);
    // It leaves once it has had nothing to do for a while; its socket stays, for the next client to start it.
    QTRY_VERIFY_WITH_TIMEOUT(schedulerProcess(onDemand.dir()) == 0, 20000);
    // That no signal comes cannot be waited for, so this gives a mistaken one half a second to
    // arrive.
    QTest::qWait(500);
    QVERIFY(scheduler.isEmpty());
    // Nor does the watch start it again.
    QCOMPARE(schedulerProcess(onDemand.dir()), 0);
    // A watch that looked by connecting to the socket would show up here as a waiting client.
    QVERIFY(!onDemand.clientWaiting());
    QCOMPARE(watch.schedulerRunning(), std::optional(true));
    onDemand.stop();
    // Later tests run the tools against the shared scheduler, so the variable has to name its
    // socket again.
    qputenv("CUPS_SERVER", QFile::encodeName(m_cups.socketPath()));
}

void PrintSystemWatchTest::aKilledSchedulerIsNoticedThoughItsSocketStays()
{
    QSignalSpy scheduler(m_watch.get(), &PrintSystemWatch::schedulerChanged);
    QSignalSpy changed(m_watch.get(), &PrintSystemWatch::queueChanged);
    // A signal of its own makes the scheduler known on the bus.
    tool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    QTRY_VERIFY(hasQueue(changed, queue));
    // SIGKILL leaves the scheduler no chance to remove its socket or to send a last signal, so
    // what remains to tell of its end is the loss of its bus connection.
    QVERIFY(::kill(pid_t(m_cups.processId()), SIGKILL) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(scheduler.size(), 1, 3000);
    QCOMPARE(scheduler.at(0).at(0).toBool(), false);
    QVERIFY(QFileInfo::exists(m_cups.socketPath()));
    // The next watch, made while the socket is a leftover, does not take it for a scheduler either.
    const std::unique_ptr<PrintSystemWatch> next = makeWatch(m_cups.systemBusAddress());
    // Compared without any waiting: the answer has to be there as soon as the watch is made.
    QCOMPARE(next->schedulerRunning(), std::optional(false));
    m_cups.stop();
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // This is the watch from init, which lived through the kill and now tells of the restart.
    QTRY_COMPARE_WITH_TIMEOUT(scheduler.size(), 2, 3000);
    QCOMPARE(scheduler.at(1).at(0).toBool(), true);
}

// QtTest runs the test once for each row, with init and cleanup around each, so the second row
// finds the bus that the first one killed running again.
void PrintSystemWatchTest::withoutTheBusItIsReadCalmlyUntilTheSchedulerIsHeardOnItAgain_data()
{
    QTest::addColumn<bool>("lost");
    QTest::newRow("the bus ends while watched") << true;
    QTest::newRow("no bus when the watch is made") << false;
}

void PrintSystemWatchTest::withoutTheBusItIsReadCalmlyUntilTheSchedulerIsHeardOnItAgain()
{
    QFETCH(bool, lost);
    const auto endBus = [&] {
        QVERIFY(::kill(pid_t(m_cups.systemBusProcessId()), SIGKILL) == 0);
        // kill() returns before the process is gone, so the end of the bus is waited for;
        // otherwise a new watch could still reach it.
        QTRY_COMPARE(m_cups.systemBusProcessId(), 0);
    };
    if (!lost) {
        m_watch.reset();
        endBus();
        m_watch = makeWatch(m_cups.systemBusAddress());
        // The spy is set up after the watch is made and still sees ready, which therefore has to
        // come from the event loop and not from the constructor.
        QSignalSpy ready(m_watch.get(), &PrintSystemWatch::ready);
        QTRY_COMPARE(ready.size(), 1);
    }
    exec::ProcessRunner runner;
    printers::PrintSystem system(
        runner, QStringLiteral("/bin/false"), [](const QString&) {}, 5s);
    printers::StatusMonitor monitor(system, {[] { return std::optional(queue); }, [](const QString&) { return true; }},
                                    4s, 20s);
    connect(m_watch.get(), &PrintSystemWatch::queueChanged, &monitor, &printers::StatusMonitor::queueChanged);
    QSignalSpy read(&monitor, &printers::StatusMonitor::statusRead);
    const auto last = [&] {
        // Gives no value while nothing has been read. That is unequal to every state, so the waits
        // below simply go on.
        return read.isEmpty() ? std::nullopt : std::optional(read.last().at(0).value<printers::PrinterStatus>().state);
    };
    QSignalSpy changed(m_watch.get(), &PrintSystemWatch::queueChanged);
    // Looked up only now, because the branch above may have replaced the watch and its timer with
    // it.
    const auto* calmTimer = m_watch->findChild<QTimer*>(QStringLiteral("printSystemCalmTimer"));
    if (lost) {
        // The scheduler is on the bus once it has sent a signal.
        tool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
        QTRY_VERIFY_WITH_TIMEOUT(hasQueue(changed, queue), withinASecond);
        // Enabled again so that the pause after the loss of the bus is a real change from Idle to
        // Paused.
        tool(QStringLiteral("/usr/sbin/cupsenable"), {queue});
        QTRY_COMPARE_WITH_TIMEOUT(last(), printers::PrinterState::Idle, withinASecond);
        endBus();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_watch->listening(), withinASecond);
    QCOMPARE(m_lines.size(), 1);
    QVERIFY2(m_lines.first().startsWith(QLatin1String("print scheduler's signals not received: ")) &&
                 m_lines.first().endsWith(QLatin1String("- the print system is read every 300 ms while jobs wait")),
             qPrintable(m_lines.first()));
    // Nothing waits: nothing is read, and the bus is not tried.
    QVERIFY(!calmTimer->isActive());

    // From here on the calm reads run every 300 ms, and they are what finds the pause below, as no
    // signal can reach the watch.
    m_watch->setPending(QStringLiteral("kept"), true);
    tool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    QTRY_COMPARE_WITH_TIMEOUT(last(), printers::PrinterState::Paused, 2000);

    // The watch is on the bus again at its next calm read, but the scheduler, whose connection went with the former
    // bus, sends nothing on it until it starts again: the queues are still read calmly.
    QVERIFY2(m_cups.restartSystemBus(), qPrintable(m_cups.error()));
    // A connection of the test's own, which it uses to look at who else is on the new bus.
    QDBusConnection bus = QDBusConnection::connectToBus(m_cups.systemBusAddress(), QStringLiteral("test-bus"));
    QVERIFY(bus.isConnected());
    const auto others = [&] {
        // The unique name of a connection begins with a colon, while the bus's own well-known name
        // does not. With the test's name taken out, the 1 expected below is the watch alone.
        QStringList names = bus.interface()->registeredServiceNames().value();
        names.removeAll(bus.baseService());
        return names.filter(QRegularExpression(QStringLiteral("^:"))).size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(others(), 1, 3000);
    // Being connected is not enough to count as listening; the scheduler has to be heard first.
    QVERIFY(!m_watch->listening());
    tool(QStringLiteral("/usr/sbin/cupsenable"), {queue});
    QTRY_COMPARE_WITH_TIMEOUT(last(), printers::PrinterState::Idle, 2000);
    QDBusConnection::disconnectFromBus(QStringLiteral("test-bus"));

    // Started again, it is heard at its first signal, with no timer running meanwhile.
    m_cups.stop();
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // With nothing pending the calm timer stops, so the pause below can be noticed only through
    // the scheduler's signal.
    m_watch->setPending(QStringLiteral("kept"), false);
    QVERIFY(!calmTimer->isActive());
    changed.clear();
    tool(QStringLiteral("/usr/sbin/cupsdisable"), {queue});
    QTRY_VERIFY_WITH_TIMEOUT(hasQueue(changed, queue), withinASecond);
    QTRY_COMPARE_WITH_TIMEOUT(last(), printers::PrinterState::Paused, withinASecond);
    QVERIFY(m_watch->listening());
    // One line told of the loss and one tells of the return; the failed and calm reads in between
    // added none.
    QCOMPARE(m_lines.size(), 2);
    QCOMPARE(m_lines.last(), QStringLiteral("listening to the print scheduler's signals"));
}

void PrintSystemWatchTest::atRestNoTimerRuns()
{
    const auto* calmTimer = m_watch->findChild<QTimer*>(QStringLiteral("printSystemCalmTimer"));
    QVERIFY(calmTimer);
    // A kept job waits, the window is shown: the scheduler's signals say when to look.
    m_watch->setPending(QStringLiteral("kept"), true);
    QVERIFY(!calmTimer->isActive());
    // Counting all the timers below the watch shows that the calm one, which is at rest, is the
    // only one it has.
    QCOMPARE(m_watch->findChildren<QTimer*>().size(), 1);
    QVERIFY(m_lines.isEmpty());
}

void PrintSystemWatchTest::withoutABusTheQueuesAreReadCalmlyWhilePendingAndItIsSaidOnce()
{
    // No bus listens at this path in the test's own directory, so the connection fails. The watch
    // from init is destroyed by the assignment.
    m_watch = makeWatch(QStringLiteral("unix:path=%1").arg(m_files.filePath(QStringLiteral("no-bus"))));
    QSignalSpy ready(m_watch.get(), &PrintSystemWatch::ready);
    QTRY_COMPARE(ready.size(), 1);
    QVERIFY(!m_watch->listening());
    QCOMPARE(m_lines.size(), 1);
    QVERIFY2(m_lines.first().contains(QLatin1String("read every 300 ms while jobs wait")), qPrintable(m_lines.first()));

    const auto* calmTimer = m_watch->findChild<QTimer*>(QStringLiteral("printSystemCalmTimer"));
    QVERIFY(!calmTimer->isActive());
    QSignalSpy changed(m_watch.get(), &PrintSystemWatch::queueChanged);
    m_watch->setPending(QStringLiteral("kept"), true);
    m_watch->setPending(QStringLiteral("window"), true);
    QTRY_VERIFY(changed.size() >= 2);
    // The calm reads do not know which queue changed, so their signal carries an empty name.
    QVERIFY(hasQueue(changed, QString()));
    // Each reason to wait is kept under its own name. With "kept" withdrawn, "window" still keeps
    // the timer running, and it stops when that one is withdrawn too.
    m_watch->setPending(QStringLiteral("kept"), false);
    QVERIFY(calmTimer->isActive());
    m_watch->setPending(QStringLiteral("window"), false);
    QVERIFY(!calmTimer->isActive());
    QCOMPARE(m_lines.size(), 1);
}

QTEST_GUILESS_MAIN(PrintSystemWatchTest)
#include "test_printsystemwatch.moc"
