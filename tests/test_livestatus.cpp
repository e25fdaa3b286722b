// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/FakeHotPlug.h"
#include "fakes/FakeRunner.h"
#include "printers/LiveStatus.h"
#include "printers/PrintSystem.h"
#include "printers/PrintSystemWatch.h"
#include "printers/StatusMonitor.h"
#include "printers/StatusReport.h"
#include "support/PrivateBus.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// init() gives this one name both to PrintSystem and to the runner's table of canned answers, so
// the two must stay the same for the backend call to find hpLine.
const QString vendorBackend = QStringLiteral("vusb");
const QString lpstat = QStringLiteral("lpstat");
const QString hpLine = QStringLiteral(R"(direct vusb://HP/1020 "HP LaserJet 1020" "HP LaserJet 1020" "" "")");
const QString hpQueue = QStringLiteral("HPLaserJet1020Tar");
// A paused queue is read with one command, so each read is one lpstat call.
const QString pausedAnswer = QStringLiteral("printer Q disabled since now -\n\tPaused\n");

} // namespace

// Which jobs ask for a status read of their own, with and without the scheduler's signals, against a stand-in for the
// print tools; and what the status display says once the kept jobs change.
class LiveStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void aJobAsksForAReadUnlessTheSchedulerTellsOfIt_data();
    void aJobAsksForAReadUnlessTheSchedulerTellsOfIt();
    void keptJobsAreCountedAfterTheStatusShown();
    void problemsAreWatchedOnlyWhereTheSchedulerIsHeard_data();
    void problemsAreWatchedOnlyWhereTheSchedulerIsHeard();

private:
    std::unique_ptr<printers::LiveStatus> makeLive(std::optional<QString> bus);
    // The count runs from the last init(), which makes a new runner, so a test can compare it with
    // a plain number instead of a difference.
    qsizetype reads() const { return m_runner->callsOf(lpstat).size(); }

    std::unique_ptr<FakeRunner> m_runner;
    // Built on a reference to *m_runner. Being declared after it, it is destroyed before it.
    std::unique_ptr<printers::PrintSystem> m_system;
    // makeLive() hands this over as a callback, not as a value. A test can change it at any time,
    // but has to call keptJobsChanged() for the new number to be shown.
    int m_kept = 0;
};

void LiveStatusTest::init()
{
    // The old print system goes first because it refers to the runner that the next line destroys.
    m_system.reset();
    m_runner = std::make_unique<FakeRunner>();
    m_runner->canned[lpstat] = FakeRunner::output(pausedAnswer);
    m_runner->canned[vendorBackend] = FakeRunner::output(hpLine + QLatin1Char('\n'));
    m_system = std::make_unique<printers::PrintSystem>(
        *m_runner, vendorBackend, [](const QString&) {}, 5s);
    m_kept = 0;
}

// The sources name one fixed queue, accept only that queue, and read m_kept through `this`, so the
// result must not be used after the test object is gone. It also works on *m_system, which the
// next init() replaces; the tests keep it in a local variable for that reason.
std::unique_ptr<printers::LiveStatus> LiveStatusTest::makeLive(std::optional<QString> bus)
{
    printers::LiveStatus::Options options;
    options.busAddress = std::move(bus);
    options.diagnostic = [](const QString&) {};
    return std::make_unique<printers::LiveStatus>(
        *m_system,
        printers::LiveStatus::Sources{[] { return std::optional(hpQueue); },
                                      [](const QString& queue) { return queue == hpQueue; }, [this] { return m_kept; }},
        std::move(options));
}

void LiveStatusTest::aJobAsksForAReadUnlessTheSchedulerTellsOfIt_data()
{
    QTest::addColumn<bool>("signalled");
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<qsizetype>("expectedReads");
    // The jobs come in a burst of three, yet one read is expected: requests made within one turn
    // of the event loop are merged.
    QTest::newRow("handed over, no signals") << false << true << qsizetype(1);
    QTest::newRow("handed over, signalled") << true << true << qsizetype(0);
    QTest::newRow("failed or kept, no signals") << false << false << qsizetype(1);
    // No signal tells of a job that never reached the scheduler.
    QTest::newRow("failed or kept, signalled") << true << false << qsizetype(1);
}

void LiveStatusTest::aJobAsksForAReadUnlessTheSchedulerTellsOfIt()
{
    QFETCH(bool, signalled);
    QFETCH(bool, handedOver);
    QFETCH(qsizetype, expectedReads);
    PrivateBus bus(PrivateBus::Kind::System);
    if (signalled)
        QVERIFY2(bus.start(), qPrintable(bus.error()));
    const auto live = makeLive(signalled ? std::optional(bus.address()) : std::optional(QString()));
    // Listening begins some time after construction, so the signalled rows wait for it before
    // reporting a job. Otherwise the row might measure the case without signals.
    if (signalled)
        QTRY_VERIFY(live->watch()->listening());
    else
        QVERIFY(!live->watch());

    // A burst of jobs in one turn of the event loop.
    for (int i = 0; i < 3; ++i)
        handedOver ? live->jobHandedOver() : live->jobNotHandedOver();
    // For the row that expects no read, settled() could hold at once and the count would prove
    // nothing. The fixed wait gives an unwanted read time to be started first.
    QTest::qWait(100);
    QTRY_VERIFY(m_runner->settled());
    QCOMPARE(reads(), expectedReads);
}

void LiveStatusTest::keptJobsAreCountedAfterTheStatusShown()
{
    const auto live = makeLive(QString());
    QSignalSpy shown(&live->report(), &printers::StatusReport::statusChanged);
    live->monitor().read(false);
    // The first status has to arrive before m_kept changes. Only then is the second signal the
    // answer to keptJobsChanged() and not to the read.
    QTRY_COMPARE(shown.size(), 1);
    const QString status = shown.last().at(1).toString();

    m_kept = 2;
    live->keptJobsChanged();
    QTRY_COMPARE(shown.size(), 2);
    // The expected text is made from the status shown before, with 0 and the 2 kept jobs, so the
    // earlier status must be kept and only the count added.
    QCOMPARE(shown.last().at(1).toString(), printers::withWaiting(status, 0, 2));
}

void LiveStatusTest::problemsAreWatchedOnlyWhereTheSchedulerIsHeard_data()
{
    QTest::addColumn<bool>("signalled");
    QTest::newRow("no bus") << false;
    QTest::newRow("a bus") << true;
}

void LiveStatusTest::problemsAreWatchedOnlyWhereTheSchedulerIsHeard()
{
    QFETCH(bool, signalled);
    PrivateBus bus(PrivateBus::Kind::System);
    if (signalled)
        QVERIFY2(bus.start(), qPrintable(bus.error()));
    const auto live = makeLive(signalled ? std::optional(bus.address()) : std::optional(QString()));
    FakeHotPlug hotPlug;
    live->watchProblems(hotPlug);
    // Called twice on purpose: the signalled row still expects one child object, so a repeated
    // call must not add a second watcher.
    live->watchProblems(hotPlug);
    // The watcher is found by its object name, so renaming it makes the signalled row fail, while
    // the row without a bus would go on passing with 0.
    QCOMPARE(live->findChildren<QObject*>(QStringLiteral("printerProblems")).size(), signalled ? 1 : 0);
}

QTEST_GUILESS_MAIN(LiveStatusTest)
#include "test_livestatus.moc"
