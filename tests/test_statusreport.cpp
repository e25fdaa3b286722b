// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/StatusReport.h"

#include <QSignalSpy>
#include <QtTest>

using printers::PrinterState;
using printers::PrinterStatus;
using printers::QueueAction;
using printers::StatusImage;

// Hands hand-made statuses to a StatusReport and records with signal spies what it tells the
// display, the tray and the notices. The report compares each status with what it remembers, so
// several tests first show one status as a starting point and attach their spies afterwards. The
// shared queue and the number of kept jobs are read through callbacks into the fixture. The
// signals are checked right after the call, without waiting, so they have to be emitted directly.
// The metatype declarations let the values travel in test data columns and recorded signal
// arguments.
Q_DECLARE_METATYPE(PrinterState)
Q_DECLARE_METATYPE(PrinterStatus)
Q_DECLARE_METATYPE(StatusImage)

namespace {

const QString queue = QStringLiteral("HPLaserJet1020Tar");

// The constructor takes the state and message; attached is set afterwards. It defaults to true
// here, so that a test about something else is not turned into an offline one.
PrinterStatus status(PrinterState state, bool attached = true, const QString& message = {})
{
    PrinterStatus read(state, message);
    read.attached = attached;
    return read;
}

} // namespace

// What the status display and the tray are told for each status read, and which notices a change sets off.
class StatusReportTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void eachReadShowsItsTextDotAndButton_data();
    void eachReadShowsItsTextDotAndButton();
    void aPrintingOrUnansweredReadLeavesTheDisplayAsItWas_data();
    void aPrintingOrUnansweredReadLeavesTheDisplayAsItWas();
    void theButtonKeepsItsWayThroughStatesThatOfferNone();
    void aMissingQueueIsToldOnceWhileItStaysMissing();
    void aChangeTheUserAskedForIsMarkedOnlyOnce();
    void withoutASharedPrinterNoNoticeIsSetOff();
    void keptJobsAreCountedAfterTheStatus();

private:
    std::unique_ptr<printers::StatusReport> m_report;
    std::optional<QString> m_queue;
    // Has no effect by itself: the report takes it in when a status is shown or keptJobsChanged is
    // called.
    int m_kept = 0;
};

// A new report for every test and data row: it has seen no status yet, and no earlier request for
// a change is left in it.
void StatusReportTest::init()
{
    m_queue = queue;
    m_kept = 0;
    m_report = std::make_unique<printers::StatusReport>(
        printers::StatusReport::Sources{[this] { return m_queue; }, [this] { return m_kept; }}, nullptr);
}

void StatusReportTest::eachReadShowsItsTextDotAndButton_data()
{
    QTest::addColumn<PrinterStatus>("read");
    QTest::addColumn<QString>("text");
    QTest::addColumn<StatusImage>("image");
    QTest::addColumn<bool>("buttonEnabled");
    QTest::addColumn<bool>("creationOffered");

    QTest::newRow("idle") << status(PrinterState::Idle) << "Idle" << StatusImage::Available << true << false;
    QTest::newRow("paused") << status(PrinterState::Paused) << "Paused" << StatusImage::PartiallyAvailable << true
                            << false;
    // The expected text comes from statusText because it depends on the message as well as the
    // state.
    QTest::newRow("held") << status(PrinterState::Held, true, QStringLiteral("Job held"))
                          << printers::statusText(status(PrinterState::Held, true, QStringLiteral("Job held")))
                          << StatusImage::PartiallyAvailable << true << false;
    // Shown as unavailable, yet the button stays enabled, since resuming is the way out of this
    // state.
    QTest::newRow("stopped, which resuming starts")
        << status(PrinterState::Stopped, true, QStringLiteral("Backend failed"))
        << printers::statusText(status(PrinterState::Stopped, true, QStringLiteral("Backend failed")))
        << StatusImage::Unavailable << true << false;
    // The print system still calls an unplugged printer idle.
    QTest::newRow("idle but unplugged") << status(PrinterState::Idle, false) << "Offline" << StatusImage::Unavailable
                                        << false << false;
    // The missing scheduler outranks the missing printer: the text names the service, where an
    // idle queue with its printer unplugged reads "Offline".
    QTest::newRow("no scheduler, unplugged too")
        << status(PrinterState::ServiceNotRunning, false) << "Print service not running" << StatusImage::Unavailable
        << false << false;
    // The one state here in which creating the queue is offered.
    QTest::newRow("queue missing") << status(PrinterState::QueueMissing) << "Queue missing" << StatusImage::Unavailable
                                   << false << true;
}

// One call to show must emit each of the four signals exactly once, whichever state was read.
void StatusReportTest::eachReadShowsItsTextDotAndButton()
{
    QFETCH(PrinterStatus, read);
    QSignalSpy shown(m_report.get(), &printers::StatusReport::statusChanged);
    QSignalSpy enabled(m_report.get(), &printers::StatusReport::queueActionEnabled);
    QSignalSpy creation(m_report.get(), &printers::StatusReport::queueCreationOffered);
    QSignalSpy tray(m_report.get(), &printers::StatusReport::trayStatusChanged);

    m_report->show(read);

    QCOMPARE(shown.size(), 1);
    // The signal carries the image first and the text second. QTEST compares with the named column
    // of the current row.
    QTEST(shown.at(0).at(1).toString(), "text");
    QTEST(shown.at(0).at(0).value<StatusImage>(), "image");
    QCOMPARE(enabled.size(), 1);
    QTEST(enabled.at(0).at(0).toBool(), "buttonEnabled");
    QCOMPARE(creation.size(), 1);
    QTEST(creation.at(0).at(0).toBool(), "creationOffered");
    QCOMPARE(tray.size(), 1);
    // Checked before it is dereferenced below; a failure here ends the test function.
    QVERIFY(m_report->trayStatus());
    QTEST(m_report->trayStatus()->second, "text");
}

void StatusReportTest::aPrintingOrUnansweredReadLeavesTheDisplayAsItWas_data()
{
    QTest::addColumn<PrinterState>("state");
    QTest::newRow("printing") << PrinterState::Printing;
    QTest::newRow("no answer") << PrinterState::Unknown;
}

// Paused is shown first, so that there is something to keep. Neither a printing nor an unknown
// status may then replace it in the display or the tray, or count as a change of state.
void StatusReportTest::aPrintingOrUnansweredReadLeavesTheDisplayAsItWas()
{
    QFETCH(PrinterState, state);
    m_report->show(status(PrinterState::Paused));
    QSignalSpy shown(m_report.get(), &printers::StatusReport::statusChanged);
    QSignalSpy changed(m_report.get(), &printers::StatusReport::queueStateChanged);

    m_report->show(status(state));

    QCOMPARE(shown.size(), 0);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(m_report->trayStatus()->first, PrinterState::Paused);
    QCOMPARE(m_report->trayStatus()->second, QStringLiteral("Paused"));
}

// The way the button goes is remembered apart from whether it is enabled: a state that offers no
// action leaves the last one in place, here Resume, until a state offers the other.
void StatusReportTest::theButtonKeepsItsWayThroughStatesThatOfferNone()
{
    // Pause is the starting value, before a status has been shown.
    QCOMPARE(m_report->offeredQueueAction(), QueueAction::Pause);
    m_report->show(status(PrinterState::Paused));
    QCOMPARE(m_report->offeredQueueAction(), QueueAction::Resume);

    QSignalSpy offered(m_report.get(), &printers::StatusReport::queueActionOffered);
    m_report->show(status(PrinterState::ServiceNotRunning));
    m_report->show(status(PrinterState::Printing));

    QCOMPARE(offered.size(), 0);
    QCOMPARE(m_report->offeredQueueAction(), QueueAction::Resume);
    m_report->show(status(PrinterState::Idle));
    QCOMPARE(m_report->offeredQueueAction(), QueueAction::Pause);
}

// The notice is set off on entering the state, not on each read: missing, missing, idle, missing
// gives two notices.
void StatusReportTest::aMissingQueueIsToldOnceWhileItStaysMissing()
{
    QSignalSpy missing(m_report.get(), &printers::StatusReport::queueMissing);
    m_report->show(status(PrinterState::QueueMissing));
    m_report->show(status(PrinterState::QueueMissing));
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing.at(0).at(0).toString(), queue);

    // Once it has been back, a second loss is told again.
    m_report->show(status(PrinterState::Idle));
    m_report->show(status(PrinterState::QueueMissing));
    QCOMPARE(missing.size(), 2);
}

// The mark waits for the next real change. Shown as Idle, Idle, Paused, Stopped, the repeated Idle
// does not use it up, Idle to Paused carries true, and Paused to Stopped carries false.
void StatusReportTest::aChangeTheUserAskedForIsMarkedOnlyOnce()
{
    QSignalSpy changed(m_report.get(), &printers::StatusReport::queueStateChanged);
    m_report->show(status(PrinterState::Idle));
    // The first status has nothing before it to differ from, so it is no change.
    QCOMPARE(changed.size(), 0);

    m_report->queueChangeAsked();
    m_report->show(status(PrinterState::Idle));
    m_report->show(status(PrinterState::Paused));
    m_report->show(status(PrinterState::Stopped, true, QStringLiteral("Backend failed")));

    QCOMPARE(changed.size(), 2);
    // The arguments are the queue, the state before, the state now, the message, and whether the
    // user asked for it.
    QCOMPARE(changed.at(0).at(0).toString(), queue);
    QCOMPARE(changed.at(0).at(1).value<PrinterState>(), PrinterState::Idle);
    QCOMPARE(changed.at(0).at(2).value<PrinterState>(), PrinterState::Paused);
    QCOMPARE(changed.at(0).at(4).toBool(), true);
    QCOMPARE(changed.at(1).at(1).value<PrinterState>(), PrinterState::Paused);
    QCOMPARE(changed.at(1).at(2).value<PrinterState>(), PrinterState::Stopped);
    QCOMPARE(changed.at(1).at(3).toString(), QStringLiteral("Backend failed"));
    QCOMPARE(changed.at(1).at(4).toBool(), false);
}

// Both notices name the queue, and here there is none. With one shared, the second status would
// set off the missing notice.
void StatusReportTest::withoutASharedPrinterNoNoticeIsSetOff()
{
    m_queue.reset();
    QSignalSpy missing(m_report.get(), &printers::StatusReport::queueMissing);
    QSignalSpy changed(m_report.get(), &printers::StatusReport::queueStateChanged);
    m_report->show(status(PrinterState::Idle));
    m_report->show(status(PrinterState::QueueMissing));
    QCOMPARE(missing.size(), 0);
    QCOMPARE(changed.size(), 0);
}

// The count is added to the text of the last status, so a new count updates the display without
// another read.
void StatusReportTest::keptJobsAreCountedAfterTheStatus()
{
    QSignalSpy shown(m_report.get(), &printers::StatusReport::statusChanged);
    // Before any status there is nothing to count after.
    m_kept = 1;
    m_report->keptJobsChanged();
    QCOMPARE(shown.size(), 0);

    m_report->show(status(PrinterState::Idle));
    QCOMPARE(shown.last().at(1).toString(), QStringLiteral("Idle \u00b7 1 kept job"));

    // The count is still 1, so the text would be the same and nothing is signalled.
    m_report->keptJobsChanged();
    QCOMPARE(shown.size(), 1);

    // Set before the call, because the report fetches the number during it. One job reads "1 kept
    // job", three read "3 kept jobs".
    m_kept = 3;
    m_report->keptJobsChanged();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.last().at(1).toString(), QStringLiteral("Idle \u00b7 3 kept jobs"));
    QCOMPARE(m_report->trayStatus()->second, QStringLiteral("Idle \u00b7 3 kept jobs"));
}

// No widgets are involved, so the tests run under a QCoreApplication and need no display.
QTEST_GUILESS_MAIN(StatusReportTest)
#include "test_statusreport.moc"
