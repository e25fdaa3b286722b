// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/FakeRunner.h"
#include "printers/PrintSystem.h"
#include "printers/QueueCommands.h"
#include "printers/StatusMonitor.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;
using printers::PrinterState;
using printers::PrinterStatus;
using printers::QueueAction;

namespace {

// Drives a StatusMonitor on top of a PrintSystem whose commands go to a FakeRunner, then compares
// the commands run with the statuses signalled. Canned answers decide what lpstat and the backend
// report, and holding lpstat freezes a read midway so that a test can act during it. The monitor
// asks for the chosen queue and its listing through callbacks into the fixture, so a test steers
// it by changing members. Results arrive through the event loop: expected ones are awaited with
// QTRY macros, and counts that must not grow are checked once the runner has settled.
const QString vendorBackend = QStringLiteral("vusb");
const QString lpstat = QStringLiteral("lpstat");
// One line of the backend's listing, without its newline. An empty listing stands for no printer
// attached.
const QString hpLine = QStringLiteral(R"(direct vusb://HP/1020 "HP LaserJet 1020" "HP LaserJet 1020" "" "")");
const QString hpQueue = QStringLiteral("HPLaserJet1020Tar");
// A paused queue is read with one command, so each read is one lpstat call.
const QString pausedAnswer = QStringLiteral("printer Q disabled since now -\n\tPaused\n");

} // namespace

// When the shared printer's status is read, against a stand-in for the print tools: the display never asks the
// print system twice at once, never drops a request, and never shows one printer's status for another.
class StatusMonitorTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void requestsDuringAReadMakeExactlyOneMore_data();
    void requestsDuringAReadMakeExactlyOneMore();
    void attachedComesFromTheListing_data();
    void attachedComesFromTheListing();
    void aChoiceChangedDuringAReadReadsTheNewPrinterInstead();
    void withoutAPrinterNothingIsRead();
    void aQueueMissingRightAfterTheSchedulerWasAwayIsReadOnceMore_data();
    void aQueueMissingRightAfterTheSchedulerWasAwayIsReadOnceMore();
    void watchingRunsTheTimersAndReadsAtOnce();
    void requestsOfOneTurnOfTheLoopMakeOneRead();
    void theSharedQueueChangingReadsItOnce_data();
    void theSharedQueueChangingReadsItOnce();
    void changesThatKeepComingAreReadOncePerGap();
    void pressGoesTheWayTheShownStateOffers_data();
    void pressGoesTheWayTheShownStateOffers();

private:
    printers::StatusMonitor& monitor();
    // Counts lpstat commands started, not reads finished: a held command counts already. An idle
    // queue takes two commands, so this equals the number of reads only with the paused answer.
    qsizetype reads() const { return m_runner->callsOf(lpstat).size(); }
    qsizetype listings() const { return m_runner->callsOf(vendorBackend).size(); }

    // Declared in order of dependence. Members are destroyed in reverse, so the monitor goes
    // before the system it uses, and the system before its runner.
    std::unique_ptr<FakeRunner> m_runner;
    std::unique_ptr<printers::PrintSystem> m_system;
    std::unique_ptr<printers::StatusMonitor> m_monitor;
    std::unique_ptr<QSignalSpy> m_statuses;
    // Empty means that no printer is shared.
    std::optional<QString> m_queue;
    // What the selection callback answers for hpQueue; for another queue it answers false whatever
    // this holds.
    bool m_listedNow = true;
};

// Qt Test calls this before every test function and every data row, so call counts and the
// monitor's memory of earlier reads start afresh.
void StatusMonitorTest::init()
{
    // The old monitor and system must go before the runner is replaced, since they were built on a
    // reference to it.
    m_monitor.reset();
    m_system.reset();
    m_runner = std::make_unique<FakeRunner>();
    m_runner->canned[lpstat] = FakeRunner::output(pausedAnswer);
    m_runner->canned[vendorBackend] = FakeRunner::output(hpLine + QLatin1Char('\n'));
    m_system = std::make_unique<printers::PrintSystem>(
        *m_runner, vendorBackend, [](const QString&) {}, 5s);
    m_queue = hpQueue;
    m_listedNow = true;
    // The callbacks capture the fixture, not values: a test that changes m_queue or m_listedNow
    // later is heard the next time the monitor asks. The two durations are the status and listing
    // intervals, which watchingRunsTheTimersAndReadsAtOnce checks.
    m_monitor = std::make_unique<printers::StatusMonitor>(
        *m_system,
        printers::StatusMonitor::Selection{[this] { return m_queue; },
                                           [this](const QString& queue) { return m_listedNow && queue == hpQueue; }},
        4s, 20s);
    // A spy is tied to one monitor, so it is made anew with it.
    m_statuses = std::make_unique<QSignalSpy>(m_monitor.get(), &printers::StatusMonitor::statusRead);
}

printers::StatusMonitor& StatusMonitorTest::monitor()
{
    return *m_monitor;
}

// Each entry of "meanwhile" is the rediscover flag of one request made during the first read. In
// the last row false, true, false still merge into one read, and the single true is enough to have
// the printers listed again.
void StatusMonitorTest::requestsDuringAReadMakeExactlyOneMore_data()
{
    QTest::addColumn<QList<bool>>("meanwhile");
    QTest::addColumn<bool>("listedAgain");
    QTest::newRow("one") << QList<bool>{false} << false;
    QTest::newRow("three") << QList<bool>{false, false, false} << false;
    QTest::newRow("one of them rediscovers") << QList<bool>{false, true, false} << true;
}

void StatusMonitorTest::requestsDuringAReadMakeExactlyOneMore()
{
    QFETCH(QList<bool>, meanwhile);
    QFETCH(bool, listedAgain);
    // Holding lpstat keeps the first read open while the further requests come in.
    m_runner->held = {lpstat};
    monitor().read(false);
    for (bool rediscover : meanwhile)
        monitor().read(rediscover);
    QCOMPARE(reads(), 1);

    QVERIFY(m_runner->release(lpstat));
    // The end of the first read starts the one that was asked for meanwhile. It is held too, so
    // its status cannot be counted yet.
    QTRY_COMPARE(reads(), 2);
    QCOMPARE(m_statuses->size(), 1);
    QVERIFY(m_runner->release(lpstat));
    QTRY_COMPARE(m_statuses->size(), 2);
    // A third read would have to show before the runner settles; counting earlier could miss it.
    QTRY_VERIFY(m_runner->settled());
    QCOMPARE(reads(), 2);
    // The first read asked for no listing, so a listing here can come only from the merged one.
    QCOMPARE(listings(), listedAgain ? 1 : 0);
}

// The two sources contradict each other in each row, so taking the wrong one gives the wrong
// result. In the second row the selection says the printer is gone while the backend would list
// it; without rediscovery the backend is not asked, and attached is false.
void StatusMonitorTest::attachedComesFromTheListing_data()
{
    QTest::addColumn<bool>("rediscover");
    QTest::addColumn<bool>("listedNow");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<bool>("attached");
    QTest::newRow("latest listing holds it") << false << true << QString() << true;
    QTest::newRow("latest listing lacks it") << false << false << hpLine << false;
    QTest::newRow("listed again and there") << true << false << hpLine << true;
    QTest::newRow("listed again and gone") << true << true << QString() << false;
}

void StatusMonitorTest::attachedComesFromTheListing()
{
    QFETCH(bool, rediscover);
    QFETCH(bool, listedNow);
    QFETCH(QString, listing);
    QFETCH(bool, attached);
    m_listedNow = listedNow;
    m_runner->canned[vendorBackend] = FakeRunner::output(listing);
    // Counted at the moment the status arrives: one listing must have been signalled by then if
    // rediscovery was asked for, none otherwise.
    QSignalSpy listed(m_monitor.get(), &printers::StatusMonitor::printersListed);
    // The listing reaches its owner before the status that depends on it.
    connect(m_monitor.get(), &printers::StatusMonitor::statusRead, this,
            [&] { QCOMPARE(listed.size(), rediscover ? 1 : 0); });
    monitor().read(rediscover);
    QTRY_COMPARE(m_statuses->size(), 1);
    const auto status = m_statuses->at(0).at(0).value<PrinterStatus>();
    QCOMPARE(status.state, PrinterState::Paused);
    QCOMPARE(status.attached, attached);
    QCOMPARE(listings(), rediscover ? 1 : 0);
}

// The answer for the former printer is dropped instead of being signalled, and a read of the new
// one takes its place.
void StatusMonitorTest::aChoiceChangedDuringAReadReadsTheNewPrinterInstead()
{
    m_runner->held = {lpstat};
    monitor().read(false);
    // The monitor is not told of this. It finds out by asking the selection again once the held
    // command has ended.
    m_queue = QStringLiteral("BrotherTar");
    QVERIFY(m_runner->release(lpstat));
    // The new printer is read at once, and listed again: the latest listing may predate the choice.
    QTRY_COMPARE(reads(), 2);
    QCOMPARE(m_runner->callsOf(lpstat).last().arguments, (QStringList{"-p", "BrotherTar"}));
    QCOMPARE(m_statuses->size(), 0);
    QVERIFY(m_runner->release(lpstat));
    QTRY_COMPARE(m_statuses->size(), 1);
    // Listed although the request passed false: the change of printer alone brings this about.
    QCOMPARE(listings(), 1);
    QCOMPARE(m_statuses->at(0).at(0).value<PrinterStatus>().attached, false);
}

// A failed queue question is followed by one to the scheduler. In the first row, "p", "stopped"
// gives ServiceNotRunning; the second read gets "p", "running", which looks like a missing queue,
// but as the scheduler was away just before, the queue is read again and "idle", "idle" gives
// Idle. The doubtful miss is never signalled, so two states are told for three reads.
void StatusMonitorTest::aQueueMissingRightAfterTheSchedulerWasAwayIsReadOnceMore_data()
{
    // What lpstat says to each question, in turn: "p" fails for a queue it does not find, "running" and "stopped" are
    // the scheduler's answers to -r, "idle" is the queue read.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QList<PrinterState>>("told");
    QTest::newRow("the scheduler came up between the two questions")
        << QStringList{"p", "stopped", "p", "running", "idle", "idle"}
        << QList<PrinterState>{PrinterState::ServiceNotRunning, PrinterState::Idle};
    // The extra read is made once: when it also ends in "p", "running", the queue is told as
    // missing.
    QTest::newRow("the queue is missing indeed")
        << QStringList{"p", "stopped", "p", "running", "p", "running"}
        << QList<PrinterState>{PrinterState::ServiceNotRunning, PrinterState::QueueMissing};
    // The read before found the queue idle, so there is no reason to doubt the miss.
    QTest::newRow("missing with the scheduler there before: told at once")
        << QStringList{"idle", "idle", "p", "running"}
        << QList<PrinterState>{PrinterState::Idle, PrinterState::QueueMissing};
}

void StatusMonitorTest::aQueueMissingRightAfterTheSchedulerWasAwayIsReadOnceMore()
{
    QFETCH(QStringList, answers);
    QFETCH(QList<PrinterState>, told);
    // An idle queue's jobs are listed too: that listing is the second "idle".
    m_runner->beforeRun = [&](const QString& program, const QStringList&) {
        // Backend calls must not use up an answer. Once the list is empty, the last canned answer
        // stays in place.
        if (program != lpstat || answers.isEmpty())
            return;
        const QString answer = answers.takeFirst();
        if (answer == QLatin1String("p"))
            m_runner->canned[lpstat] = FakeRunner::output(QString(), 1);
        else if (answer == QLatin1String("running"))
            m_runner->canned[lpstat] = FakeRunner::output(QStringLiteral("scheduler is running\n"));
        else if (answer == QLatin1String("stopped"))
            m_runner->canned[lpstat] = FakeRunner::output(QStringLiteral("scheduler is not running\n"), 1);
        else
            m_runner->canned[lpstat] = FakeRunner::output(QStringLiteral("printer Q is idle.  enabled since now\n"));
    };
    monitor().read(false);
    // The first status must be in before the second request, because the second read is judged by
    // what the first one found.
    QTRY_COMPARE(m_statuses->size(), 1);
    monitor().read(false);
    // The repeated read has no request of its own to wait for; used-up answers and a settled
    // runner show that it has run.
    QTRY_VERIFY(answers.isEmpty() && m_runner->settled());
    QList<PrinterState> states;
    for (const QList<QVariant>& status : *m_statuses)
        states.append(status.first().value<PrinterStatus>().state);
    QCOMPARE(states, told);
}

// Covers the three ways to ask: directly, deferred, and by starting to watch.
void StatusMonitorTest::withoutAPrinterNothingIsRead()
{
    m_queue.reset();
    monitor().read(true);
    monitor().readSoon();
    monitor().setWatched(true);
    // Gives the deferred request its turn. Without this the check for a settled runner could pass
    // before that request had run.
    QCoreApplication::processEvents();
    QTRY_VERIFY(m_runner->settled());
    QCOMPARE(m_runner->calls.size(), 0);
    QCOMPARE(m_statuses->size(), 0);
}

void StatusMonitorTest::watchingRunsTheTimersAndReadsAtOnce()
{
    // The timers are looked up by object name among the monitor's children, so renaming them there
    // breaks this test.
    auto* statusTimer = m_monitor->findChild<QTimer*>(QStringLiteral("statusRefreshTimer"));
    auto* listingTimer = m_monitor->findChild<QTimer*>(QStringLiteral("printerListingTimer"));
    QVERIFY(statusTimer && listingTimer);
    QCOMPARE(statusTimer->intervalAsDuration(), 4s);
    QCOMPARE(listingTimer->intervalAsDuration(), 20s);
    QVERIFY(!statusTimer->isActive() && !listingTimer->isActive());

    monitor().setWatched(true);
    QVERIFY(statusTimer->isActive() && listingTimer->isActive());
    QTRY_COMPARE(m_statuses->size(), 1);
    // A second showing while watched changes nothing; the timers keep their pace.
    monitor().setWatched(true);
    // Lets a wrongly started second read show up before the count.
    QTRY_VERIFY(m_runner->settled());
    QCOMPARE(reads(), 1);
    // Starting to watch reads the status but leaves the listing to its own timer.
    QCOMPARE(listings(), 0);

    monitor().setWatched(false);
    QVERIFY(!statusTimer->isActive() && !listingTimer->isActive());
    QCOMPARE(reads(), 1);
    // Watching again after a pause reads at once, as the first time: one read before, two now.
    monitor().setWatched(true);
    QTRY_COMPARE(reads(), 2);
}

void StatusMonitorTest::requestsOfOneTurnOfTheLoopMakeOneRead()
{
    for (int i = 0; i < 5; ++i)
        monitor().readSoon();
    // Control has not returned to the event loop yet, so readSoon has started nothing.
    QCOMPARE(reads(), 0);
    QTRY_COMPARE(m_statuses->size(), 1);
    QTRY_VERIFY(m_runner->settled());
    QCOMPARE(reads(), 1);
}

// An empty name means that the queue is not known, so it counts as the shared one. Only a
// different name causes no read.
void StatusMonitorTest::theSharedQueueChangingReadsItOnce_data()
{
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<int>("expectedReads");
    QTest::newRow("the shared queue") << QStringList{hpQueue} << 1;
    QTest::newRow("a burst of it") << QStringList{hpQueue, hpQueue, hpQueue, hpQueue} << 1;
    QTest::newRow("any queue") << QStringList{QString()} << 1;
    QTest::newRow("another queue") << QStringList{QStringLiteral("Other")} << 0;
    QTest::newRow("another, then the shared one") << QStringList{QStringLiteral("Other"), hpQueue} << 1;
}

void StatusMonitorTest::theSharedQueueChangingReadsItOnce()
{
    QFETCH(QStringList, changed);
    QFETCH(int, expectedReads);
    for (const QString& queue : changed)
        monitor().queueChanged(queue);
    QCOMPARE(reads(), 0);
    QTRY_COMPARE(m_statuses->size(), expectedReads);
    // When no read is expected, the comparison above passes at once; this wait gives an unwanted
    // read time to appear.
    QTest::qWait(50);
    QTRY_VERIFY(m_runner->settled());
    QCOMPARE(reads(), expectedReads);
    QCOMPARE(listings(), 0);
}

void StatusMonitorTest::changesThatKeepComingAreReadOncePerGap()
{
    constexpr auto gap = 400ms;
    // A gap of known length replaces the default one. The fixture's spy still belongs to the
    // former monitor, so this test needs its own.
    m_monitor = std::make_unique<printers::StatusMonitor>(
        *m_system, printers::StatusMonitor::Selection{[this] { return m_queue; }, [](const QString&) { return true; }},
        4s, 20s, nullptr, gap);
    QSignalSpy statuses(m_monitor.get(), &printers::StatusMonitor::statusRead);
    // A job's steps, one after another: the first is read at once, the rest together once the gap has passed.
    QElapsedTimer clock;
    // Started before the first change, so the time measured for the second read cannot come out
    // shorter than the gap.
    clock.start();
    monitor().queueChanged(hpQueue);
    QTRY_COMPARE(statuses.size(), 1);
    for (int step = 0; step < 4; ++step) {
        QTest::qWait(40);
        monitor().queueChanged(hpQueue);
    }
    // Four steps of 40 ms and this wait make about 210 ms, well inside the 400 ms gap, so the
    // later changes are still waiting.
    QTest::qWait(50);
    QCOMPARE(statuses.size(), 1);
    QTRY_COMPARE(statuses.size(), 2);
    QVERIFY(clock.elapsed() >= gap.count());
    // Longer than one gap, so a third read left over from the four changes would show here. It
    // also provides the quiet time the last part needs.
    QTest::qWait(int(gap.count()) + 100);
    QCOMPARE(statuses.size(), 2);
    QTRY_VERIFY(m_runner->settled());
    QCOMPARE(reads(), 2);

    // A change after a quiet gap, such as another program's pause, is read at once.
    clock.restart();
    monitor().queueChanged(hpQueue);
    QTRY_COMPARE(statuses.size(), 3);
    QVERIFY(clock.elapsed() < gap.count());
}

// An empty optional means that neither pausing nor resuming is offered in that state.
void StatusMonitorTest::pressGoesTheWayTheShownStateOffers_data()
{
    QTest::addColumn<PrinterState>("state");
    QTest::addColumn<std::optional<QueueAction>>("offered");
    QTest::newRow("idle") << PrinterState::Idle << std::optional(QueueAction::Pause);
    QTest::newRow("held") << PrinterState::Held << std::optional(QueueAction::Pause);
    QTest::newRow("paused") << PrinterState::Paused << std::optional(QueueAction::Resume);
    QTest::newRow("stopped") << PrinterState::Stopped << std::optional(QueueAction::Resume);
    QTest::newRow("offline") << PrinterState::Offline << std::optional<QueueAction>();
    QTest::newRow("printing") << PrinterState::Printing << std::optional<QueueAction>();
    QTest::newRow("unknown") << PrinterState::Unknown << std::optional<QueueAction>();
    QTest::newRow("no scheduler") << PrinterState::ServiceNotRunning << std::optional<QueueAction>();
    QTest::newRow("no queue") << PrinterState::QueueMissing << std::optional<QueueAction>();
}

void StatusMonitorTest::pressGoesTheWayTheShownStateOffers()
{
    QFETCH(PrinterState, state);
    QFETCH(std::optional<QueueAction>, offered);
    QCOMPARE(printers::offeredQueueAction(state), offered);
    // The tool is the one the title shown for that action has always chosen, whatever the title's words.
    for (QueueAction action : {QueueAction::Pause, QueueAction::Resume})
        QCOMPARE(printers::queueTool(action), printers::pauseResumeTool(printers::queueActionTitle(action)));
    // The loop compares two functions that could be wrong together; the literal paths pin the
    // result.
    QCOMPARE(printers::queueTool(QueueAction::Resume), QStringLiteral("/usr/sbin/cupsenable"));
    QCOMPARE(printers::queueTool(QueueAction::Pause), QStringLiteral("/usr/sbin/cupsdisable"));
}

// Runs under a QCoreApplication, which gives timers and an event loop without a display. The moc
// include is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(StatusMonitorTest)
#include "test_statusmonitor.moc"
