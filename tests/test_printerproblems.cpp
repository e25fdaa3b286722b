// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/CommandRunner.h"
#include "printers/PrintSystem.h"
#include "printers/PrintSystemWatch.h"
#include "printers/PrinterProblems.h"
#include "printers/StatusMonitor.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/PrivateBus.h"

#include <QDir>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using printers::PrinterProblem;
using printers::ProblemWatch;

Q_DECLARE_METATYPE(std::optional<PrinterProblem>)

namespace {

const QString queue = QStringLiteral("Troubled");
// Connecting for longer than this is a problem in these tests.
constexpr auto longConnecting = 600ms;

// Stands in for a printer's backend: sets the reason its device URI names ("reasons:FOLDER/REASON"), waits until the
// test writes FOLDER/release, takes the reason back and swallows the job.
const char* const reasonsBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then exit 0; fi
path="${DEVICE_URI#reasons:}"
dir="${path%/*}"
reason="${path##*/}"
echo "STATE: +$reason" >&2
while [ ! -e "$dir/release" ]; do sleep 0.05; done
echo "STATE: -$reason" >&2
cat > /dev/null
)";

QList<PrinterProblem> problems(const QSignalSpy& spy)
{
    QList<PrinterProblem> told;
    for (const QList<QVariant>& call : spy)
        told.append(call.at(1).value<PrinterProblem>());
    return told;
}

} // namespace

// Which of a printer's reasons are told, and how often: the pure reading of a reason, then a real scheduler whose
// backend sets them, followed as the app does with its window hidden (the scheduler's signals, no timers).
class PrinterProblemsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aReasonIsReadWithItsSuffix_data();
    void aReasonIsReadWithItsSuffix();
    void aReasonTheBackendSetsIsToldOnceWhileItStays_data();
    void aReasonTheBackendSetsIsToldOnceWhileItStays();
    void aReasonThatComesBackIsToldAgain();
    void connectingIsToldOnlyWhenItLasts();

private:
    void tool(const QString& program, const QStringList& arguments);
    void printWith(const QString& reason);
    void release();
    bool reasonShown(const QString& reason) const;

    PrivateBus m_bus;
    CupsFixture m_cups;
    QTemporaryDir m_files;
    QString m_device; // where the backend waits for its release
    exec::ProcessRunner m_runner;
    std::unique_ptr<printers::PrintSystemWatch> m_watch;
    std::unique_ptr<printers::PrintSystem> m_system;
    std::unique_ptr<printers::StatusMonitor> m_monitor;
    std::unique_ptr<ProblemWatch> m_problems;
    std::unique_ptr<QSignalSpy> m_told;
    std::unique_ptr<QSignalSpy> m_read;
};

void PrinterProblemsTest::initTestCase()
{
    qRegisterMetaType<PrinterProblem>();
    QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
    m_cups.setSchedulerEnvironment(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus.address());
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(writeFile(QDir(m_cups.backendDir()).filePath(QStringLiteral("reasons")), reasonsBackend, programMode));
    m_device = m_cups.captureDir();
}

void PrinterProblemsTest::init()
{
    QFile::remove(m_device + QStringLiteral("/release"));
    printers::PrintSystemWatch::Options options;
    options.busAddress = m_bus.address();
    options.server = m_cups.socketPath();
    options.diagnostic = [](const QString&) {};
    m_watch = std::make_unique<printers::PrintSystemWatch>(options);
    QTRY_VERIFY(m_watch->listening());
    m_system = std::make_unique<printers::PrintSystem>(
        m_runner, QStringLiteral("/bin/false"), [](const QString&) {}, 5s);
    const auto shared = [] { return std::optional(queue); };
    // As the app has them while its window is hidden: a status read at each of the scheduler's signals, the printer
    // read after it, and no timer.
    m_monitor = std::make_unique<printers::StatusMonitor>(
        *m_system, printers::StatusMonitor::Selection{shared, [](const QString&) { return true; }}, 4s, 20s);
    connect(m_watch.get(), &printers::PrintSystemWatch::queueChanged, m_monitor.get(),
            &printers::StatusMonitor::queueChanged);
    m_problems = std::make_unique<ProblemWatch>(*m_watch, shared, longConnecting);
    connect(m_monitor.get(), &printers::StatusMonitor::statusRead, m_problems.get(), &ProblemWatch::read);
    m_told = std::make_unique<QSignalSpy>(m_problems.get(), &ProblemWatch::problemAppeared);
    m_read = std::make_unique<QSignalSpy>(m_problems.get(), &ProblemWatch::printerRead);
}

void PrinterProblemsTest::cleanup()
{
    // The jobs end as the backend's, so that it takes its reasons back; the queue goes, and with it what it kept.
    release();
    QTRY_VERIFY_WITH_TIMEOUT(runTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}).isEmpty(), 5000);
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), queue});
    m_told.reset();
    m_read.reset();
    m_problems.reset();
    m_monitor.reset();
    m_system.reset();
    m_watch.reset();
}

void PrinterProblemsTest::tool(const QString& program, const QStringList& arguments)
{
    int status = -1;
    runTool(program, arguments, &status);
    QCOMPARE(status, 0);
}

void PrinterProblemsTest::printWith(const QString& reason)
{
    QFile::remove(m_device + QStringLiteral("/release"));
    tool(QStringLiteral("/usr/sbin/lpadmin"),
         {QStringLiteral("-p"), queue, QStringLiteral("-v"), QStringLiteral("reasons:%1/%2").arg(m_device, reason),
          QStringLiteral("-E")});
    const QString job = m_files.filePath(QStringLiteral("job.txt"));
    QVERIFY(writeFile(job, QByteArray("a job of a few bytes\n")));
    tool(QStringLiteral("lpr"), {QStringLiteral("-P"), queue, job});
}

void PrinterProblemsTest::release()
{
    writeFile(m_device + QStringLiteral("/release"), QByteArray());
}

// Whether the latest read of the printer shows `reason`, or shows it gone (an empty `reason`: no reason at all).
bool PrinterProblemsTest::reasonShown(const QString& reason) const
{
    if (m_read->isEmpty())
        return false;
    const QStringList reasons = m_read->last().at(1).value<printers::CupsPrinter>().reasons;
    return reason.isEmpty() ? reasons.isEmpty() : reasons.contains(reason);
}

void PrinterProblemsTest::aReasonIsReadWithItsSuffix_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<std::optional<PrinterProblem>>("problem");
    QTest::newRow("no suffix is an error") << "media-empty" << std::optional(PrinterProblem::OutOfPaper);
    QTest::newRow("an error") << "media-jam-error" << std::optional(PrinterProblem::PaperJam);
    QTest::newRow("a warning needs the user too") << "media-empty-warning" << std::optional(PrinterProblem::OutOfPaper);
    QTest::newRow("a report only informs") << "media-empty-report" << std::optional<PrinterProblem>();
    QTest::newRow("except that it is offline") << "offline-report" << std::optional(PrinterProblem::Offline);
    QTest::newRow("a door") << "door-open-warning" << std::optional(PrinterProblem::DoorOpen);
    QTest::newRow("toner") << "toner-empty-error" << std::optional(PrinterProblem::OutOfToner);
    QTest::newRow("a filter") << "cups-missing-filter-warning" << std::optional(PrinterProblem::MissingFilter);
    QTest::newRow("running low is no problem yet") << "toner-low-warning" << std::optional<PrinterProblem>();
    QTest::newRow("the user's pause") << "paused" << std::optional<PrinterProblem>();
    QTest::newRow("a part of a word") << "media-empty-errors" << std::optional<PrinterProblem>();
}

void PrinterProblemsTest::aReasonIsReadWithItsSuffix()
{
    QFETCH(QString, reason);
    QFETCH(std::optional<PrinterProblem>, problem);
    QCOMPARE(printers::printerProblem(reason), problem);
}

void PrinterProblemsTest::aReasonTheBackendSetsIsToldOnceWhileItStays_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<std::optional<PrinterProblem>>("problem");
    QTest::newRow("out of paper") << "media-empty-error" << std::optional(PrinterProblem::OutOfPaper);
    QTest::newRow("out of paper, as the scheduler's backends say it")
        << "media-empty-warning" << std::optional(PrinterProblem::OutOfPaper);
    QTest::newRow("offline") << "offline-report" << std::optional(PrinterProblem::Offline);
    QTest::newRow("information only") << "toner-low-report" << std::optional<PrinterProblem>();
}

void PrinterProblemsTest::aReasonTheBackendSetsIsToldOnceWhileItStays()
{
    QFETCH(QString, reason);
    QFETCH(std::optional<PrinterProblem>, problem);
    printWith(reason);
    QTRY_VERIFY_WITH_TIMEOUT(reasonShown(reason), 3000);
    if (problem)
        QTRY_COMPARE(problems(*m_told), QList{*problem});
    // The queue changed while the reason stays: read again, not told again.
    const int reads = int(m_read->size());
    tool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-p"), queue, QStringLiteral("-D"), reason});
    QTRY_VERIFY(m_read->size() > reads);
    QVERIFY(reasonShown(reason));
    QCOMPARE(problems(*m_told), problem ? QList{*problem} : QList<PrinterProblem>());
    // Nothing waits on a timer for it.
    QVERIFY(!m_problems->findChild<QTimer*>(QStringLiteral("connectingTimer"))->isActive());
}

void PrinterProblemsTest::aReasonThatComesBackIsToldAgain()
{
    printWith(QStringLiteral("media-jam"));
    QTRY_COMPARE_WITH_TIMEOUT(problems(*m_told), QList{PrinterProblem::PaperJam}, 3000);
    release();
    QTRY_VERIFY_WITH_TIMEOUT(reasonShown(QString()), 3000);
    QTRY_VERIFY(runTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}).isEmpty());
    printWith(QStringLiteral("media-jam"));
    QTRY_COMPARE_WITH_TIMEOUT(problems(*m_told), (QList{PrinterProblem::PaperJam, PrinterProblem::PaperJam}), 3000);
}

void PrinterProblemsTest::connectingIsToldOnlyWhenItLasts()
{
    auto* timer = m_problems->findChild<QTimer*>(QStringLiteral("connectingTimer"));
    // A connection that is made soon is no problem.
    printWith(QStringLiteral("connecting-to-device"));
    QTRY_VERIFY_WITH_TIMEOUT(reasonShown(QStringLiteral("connecting-to-device")), 3000);
    QVERIFY(timer->isActive());
    release();
    QTRY_VERIFY_WITH_TIMEOUT(!reasonShown(QStringLiteral("connecting-to-device")), 3000);
    QVERIFY(!timer->isActive());
    QTest::qWait(int(longConnecting.count()));
    QVERIFY(m_told->isEmpty());
    QTRY_VERIFY(runTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}).isEmpty());

    // One that lasts is told once it has lasted, and once only.
    printWith(QStringLiteral("connecting-to-device"));
    QTRY_VERIFY_WITH_TIMEOUT(reasonShown(QStringLiteral("connecting-to-device")), 3000);
    QVERIFY(m_told->isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(problems(*m_told), QList{PrinterProblem::NotConnecting}, 3000);
    QVERIFY(!timer->isActive());
    QTest::qWait(int(longConnecting.count()));
    QCOMPARE(m_told->size(), 1);
}

QTEST_GUILESS_MAIN(PrinterProblemsTest)
#include "test_printerproblems.moc"
