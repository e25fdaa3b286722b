// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/CommandRunner.h"
#include "fakes/FakeHotPlug.h"
#include "printers/AutoResume.h"
#include "printers/PrintSystem.h"
#include "printers/PrintSystemWatch.h"
#include "printers/PrinterProblems.h"
#include "printers/StatusMonitor.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/PrivateBus.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The printer's backend inside the scheduler ("unplugging:FOLDER"): while FOLDER/hold is there it waits, as a job
// printing does; with FOLDER/gone it fails as for a printer that went away, saying FOLDER/gone's text as its error
// when there is one, and asks the scheduler to stop the queue; otherwise it stores the job as FOLDER/job-ID.
const char* const unpluggingBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then exit 0; fi
dir="${DEVICE_URI#unplugging:}"
while [ -e "$dir/hold" ]; do sleep 0.05; done
if [ -e "$dir/gone" ]; then
    message=$(cat "$dir/gone")
    [ -n "$message" ] && echo "ERROR: $message" >&2
    exit 4
fi
if [ -n "$6" ]; then cat "$6" > "$dir/job-$1"; else cat > "$dir/job-$1"; fi
)";

// The vendor backend: lists the printer while FOLDER/attached is there.
QByteArray vendorBackend(const QString& folder)
{
    // The final "exit 0" makes an absent printer an empty list and not a failed listing, as the
    // test before echo would otherwise leave status 1. The folder stands in single quotes, so its
    // path may hold spaces but no single quote.
    return QStringLiteral("#!/bin/sh\n[ -e '%1/attached' ] && echo 'direct vusb://Velmora/Unplugged \"Velmora "
                          "Unplugged\" \"Unplugged\" \"\" \"\"'\nexit 0\n")
        .arg(folder)
        .toUtf8();
}

} // namespace

// A queue the print system stopped after a printer error is started again when the printer is back; one the user
// paused never is. A real scheduler on a private bus, followed as the app does with its window hidden; the USB events
// are the test's own.
class AutoResumeTest : public QObject
{
    Q_OBJECT

private slots:
    // Declared first, but QtTest still runs initTestCase() before it, and init() and cleanup()
    // around each of its rows.
    void theStopIsTheSchedulersOnlyAfterAPrinterError_data();
    void theStopIsTheSchedulersOnlyAfterAPrinterError();
    void initTestCase();
    void init();
    void cleanup();

    void aQueueStoppedByAFailingBackendIsStartedWhenThePrinterIsListedAgain_data();
    void aQueueStoppedByAFailingBackendIsStartedWhenThePrinterIsListedAgain();
    void aQueueThatTheUserPausedIsNeverStarted_data();
    void aQueueThatTheUserPausedIsNeverStarted();

private:
    void tool(const QString& program, const QStringList& arguments);
    void touch(const QString& name, const QByteArray& text = {});
    void remove(const QString& name);
    void print();
    bool enabled() const;
    bool stopSeen() const;

    // Members are destroyed in reverse order, so the objects that use the runner, the scheduler
    // and the bus go before them, and the scheduler goes before its bus.
    PrivateBus m_bus;
    CupsFixture m_cups;
    QTemporaryDir m_files;
    // The folder through which the cases steer both scripts: the files attached, hold and gone are
    // the signals, and the printed jobs arrive here too.
    QString m_device;
    QString m_queue;
    exec::ProcessRunner m_runner;
    std::unique_ptr<printers::PrintSystemWatch> m_watch;
    std::unique_ptr<printers::PrintSystem> m_system;
    std::unique_ptr<printers::StatusMonitor> m_monitor;
    std::unique_ptr<printers::ProblemWatch> m_problems;
    std::unique_ptr<FakeHotPlug> m_hotPlug;
    std::unique_ptr<printers::AutoResume> m_resume;
    std::unique_ptr<QSignalSpy> m_resumed;
    std::unique_ptr<QSignalSpy> m_read;
    // What AutoResume reports, in order: one line for a stop it puts down to the print system, and
    // one more when it starts the queue again.
    QStringList m_lines;
};

void AutoResumeTest::theStopIsTheSchedulersOnlyAfterAPrinterError_data()
{
    // The queue's message, whether a job printed before the stop, and the reasons of its one unfinished job, which
    // said "The printer went away" while it printed; as CUPS 2.4 leaves them.
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("wasPrinting");
    QTest::addColumn<QStringList>("jobReasons");
    QTest::addColumn<bool>("schedulers");
    // The job's reason tells two stops apart: after a backend error the job waits for the stopped
    // printer, while after a pause it may still be printing.
    const QStringList stopped{QStringLiteral("printer-stopped")};
    const QStringList printing{QStringLiteral("job-printing")};
    QTest::newRow("a backend that said nothing") << QString() << true << stopped << true;
    // Equals the message the job had while it printed, which makes it the backend's own words and
    // not a reason given by the user.
    QTest::newRow("a backend's own error") << "The printer went away" << true << stopped << true;
    QTest::newRow("the scheduler's backend-error text")
        << "Printer stopped due to backend errors; please consult the error_log file for details." << true << stopped
        << true;
    QTest::newRow("no job printed: a pause") << QString() << false << stopped << false;
    QTest::newRow("a pause while printing") << QString() << true << printing << false;
    QTest::newRow("Paused") << "Paused" << true << stopped << false;
    // Differs from this row's job message, so somebody else wrote it: the user, with the pause.
    QTest::newRow("a reason of the user's") << "new toner" << true << stopped << false;
    QTest::newRow("no job waits") << QString() << true << QStringList() << false;
}

void AutoResumeTest::theStopIsTheSchedulersOnlyAfterAPrinterError()
{
    QFETCH(QString, message);
    QFETCH(bool, wasPrinting);
    QFETCH(QStringList, jobReasons);
    QFETCH(bool, schedulers);
    // The decision is a function of its arguments, so these rows are built by hand and need
    // nothing from the scheduler.
    printers::CupsPrinter printer;
    printer.state = printers::CupsPrinterState::Stopped;
    // The same in every row: the queue says "paused" for either kind of stop, so the answer has to
    // come from the message and the job.
    printer.reasons = QStringList{QStringLiteral("paused")};
    printer.message = message;
    printers::CupsJob job;
    job.id = 7;
    job.reasons = jobReasons;
    job.printerMessage = QStringLiteral("The printer went away");
    QCOMPARE(printers::stoppedAfterPrinterError(printer, wasPrinting, {job}), schedulers);
}

void AutoResumeTest::initTestCase()
{
    // The bus comes first, as the scheduler gets its address through the environment, which has to
    // be set before it starts.
    QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
    m_cups.setSchedulerEnvironment(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus.address());
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // CUPS picks a backend by the URI's scheme, so the file name must match the "unplugging:" that
    // init() gives the queue.
    QVERIFY(
        writeFile(QDir(m_cups.backendDir()).filePath(QStringLiteral("unplugging")), unpluggingBackend, programMode));
    m_device = m_cups.captureDir();
    // This one stays outside the scheduler: PrintSystem runs it to list the attached printers,
    // while the queue prints through the other script.
    QVERIFY(writeFile(m_files.filePath(QStringLiteral("vusb")), vendorBackend(m_device), programMode));
}

void AutoResumeTest::init()
{
    m_lines.clear();
    // Has to be there before the listing below, which would otherwise find no printer to name the
    // queue after.
    touch(QStringLiteral("attached"));
    printers::PrintSystemWatch::Options options;
    options.busAddress = m_bus.address();
    options.server = m_cups.socketPath();
    options.diagnostic = [](const QString&) {};
    m_watch = std::make_unique<printers::PrintSystemWatch>(options);
    // The queue is made only once the watch is listening, so that none of its events is missed.
    QTRY_VERIFY(m_watch->listening());
    m_system = std::make_unique<printers::PrintSystem>(
        m_runner, m_files.filePath(QStringLiteral("vusb")), [](const QString&) {}, 5s);
    // The queue is named after the listed printer, as the app names it.
    QList<PrinterRef> printers;
    // The answer comes through a callback, so the next line runs the event loop until the printer
    // is in the list.
    m_system->listPrinters(this, [&](const QList<PrinterRef>& listed) { printers = listed; });
    QTRY_COMPARE(printers.size(), 1);
    m_queue = printers.first()->internalName;
    // After -p, the -E option enables the queue and lets it accept jobs; placed before it, the
    // same letter would ask for encryption.
    tool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-p"), m_queue, QStringLiteral("-v"),
                                               QStringLiteral("unplugging:") + m_device, QStringLiteral("-E")});

    // Reads m_queue at each call, so the three objects given it follow the same queue.
    const auto shared = [this] { return std::optional(m_queue); };
    m_monitor = std::make_unique<printers::StatusMonitor>(
        *m_system, printers::StatusMonitor::Selection{shared, [](const QString&) { return true; }}, 4s, 20s);
    // Events run along a chain: the watch reports a changed queue, the monitor reads it,
    // ProblemWatch takes the reading and passes it on with the printer's state, and AutoResume
    // decides. The list of attached printers goes from the monitor to AutoResume directly. A
    // missing link would leave the queue stopped without an error.
    connect(m_watch.get(), &printers::PrintSystemWatch::queueChanged, m_monitor.get(),
            &printers::StatusMonitor::queueChanged);
    m_problems = std::make_unique<printers::ProblemWatch>(*m_watch, shared, 30s);
    connect(m_monitor.get(), &printers::StatusMonitor::statusRead, m_problems.get(), &printers::ProblemWatch::read);
    // Stands in for the system's USB events, so a case decides when a device arrives; plug() says
    // that something came, not what.
    m_hotPlug = std::make_unique<FakeHotPlug>();
    m_resume = std::make_unique<printers::AutoResume>(*m_system, *m_watch, *m_hotPlug, shared,
                                                      [this](const QString& line) { m_lines.append(line); });
    connect(m_problems.get(), &printers::ProblemWatch::printerRead, m_resume.get(), &printers::AutoResume::printerRead);
    connect(m_monitor.get(), &printers::StatusMonitor::printersListed, m_resume.get(),
            &printers::AutoResume::printersListed);
    m_resumed = std::make_unique<QSignalSpy>(m_resume.get(), &printers::AutoResume::resumed);
    // Keeps every reading, so a case can wait until the app itself has seen a state and not just
    // the scheduler.
    m_read = std::make_unique<QSignalSpy>(m_problems.get(), &printers::ProblemWatch::printerRead);
}

void AutoResumeTest::cleanup()
{
    // Ends the waiting loop of a backend that a failed case may have left holding its job.
    remove(QStringLiteral("hold"));
    remove(QStringLiteral("gone"));
    // Calls runTool() directly and ignores the status: a case may leave no job to cancel, and
    // cleaning up has to go on regardless.
    runTool(QStringLiteral("cancel"), {QStringLiteral("-a"), m_queue});
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), m_queue});
    // Taken down from the end of the chain to its start, since each object was given references to
    // ones made before it.
    m_resumed.reset();
    m_read.reset();
    m_resume.reset();
    m_hotPlug.reset();
    m_problems.reset();
    m_monitor.reset();
    m_system.reset();
    m_watch.reset();
    // The folder is shared by all cases, and a job left over would upset the next count of printed
    // files.
    for (const QString& job : QDir(m_device).entryList({QStringLiteral("job-*")}))
        QFile::remove(QDir(m_device).filePath(job));
}

void AutoResumeTest::tool(const QString& program, const QStringList& arguments)
{
    // Starts as a failure, so a program that sets no status does not pass for one that succeeded.
    int status = -1;
    runTool(program, arguments, &status);
    QCOMPARE(status, 0);
}

void AutoResumeTest::touch(const QString& name, const QByteArray& text)
{
    // For most names the file's existence is the whole message; the text matters for "gone", where
    // the backend reports it as its error.
    QVERIFY(writeFile(QDir(m_device).filePath(name), text));
}

void AutoResumeTest::remove(const QString& name)
{
    QFile::remove(QDir(m_device).filePath(name));
}

void AutoResumeTest::print()
{
    const QString job = m_files.filePath(QStringLiteral("job.txt"));
    QVERIFY(writeFile(job, QByteArray("a job of a few bytes\n")));
    // Returns once the job is queued, not when it is printed, so callers wait for the state they
    // need.
    tool(QStringLiteral("lpr"), {QStringLiteral("-P"), m_queue, job});
}

bool AutoResumeTest::enabled() const
{
    // lpstat says "enabled since" for an idle or printing queue and "disabled since" for a stopped
    // one; "disabled" does not contain "enabled", so the search is exact enough.
    return runTool(QStringLiteral("lpstat"), {QStringLiteral("-p"), m_queue}).contains(QLatin1String("enabled"));
}

// Whether the printer was last read stopped.
bool AutoResumeTest::stopSeen() const
{
    // The signal's second argument is the printer as read. The emptiness check comes first because
    // last() needs an element.
    return !m_read->isEmpty() &&
           m_read->last().at(1).value<printers::CupsPrinter>().state == printers::CupsPrinterState::Stopped;
}

void AutoResumeTest::aQueueStoppedByAFailingBackendIsStartedWhenThePrinterIsListedAgain_data()
{
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("the backend says nothing") << QByteArray();
    QTest::newRow("the backend says why") << QByteArray("The printer went away");
}

void AutoResumeTest::aQueueStoppedByAFailingBackendIsStartedWhenThePrinterIsListedAgain()
{
    QFETCH(QByteArray, error);
    // Unplugged while the job prints: the backend fails and the scheduler stops the queue.
    touch(QStringLiteral("hold"));
    print();
    // The app must have read the queue as printing before it stops: a stop with no printing seen
    // before it counts as a pause.
    QTRY_VERIFY_WITH_TIMEOUT(!m_read->isEmpty() && m_read->last().at(1).value<printers::CupsPrinter>().state ==
                                                       printers::CupsPrinterState::Processing,
                             3000);
    remove(QStringLiteral("attached"));
    // Must be written before "hold" is removed: a backend let go without it would store the job
    // and succeed.
    touch(QStringLiteral("gone"), error);
    remove(QStringLiteral("hold"));
    QTRY_VERIFY_WITH_TIMEOUT(!enabled(), 5000);
    // Waits for the app's own verdict, which comes after the scheduler's stop by at least one
    // reading of the queue.
    QTRY_VERIFY_WITH_TIMEOUT(m_lines.size() == 1, 3000);
    QVERIFY2(m_lines.first().contains(QLatin1String("stopped by the print system after a printer error")),
             qPrintable(m_lines.first()));

    // A USB device came, but not the printer: the queue stays stopped.
    m_hotPlug->plug();
    // A fixed wait, as there is nothing to wait for when the right outcome is that nothing
    // happens.
    QTest::qWait(500);
    QVERIFY(!enabled());
    QVERIFY(m_resumed->isEmpty());

    // The printer is back: the queue starts again, and the job prints.
    remove(QStringLiteral("gone"));
    // "gone" is removed before this, so that the job, tried again as soon as the queue starts,
    // does not fail a second time.
    touch(QStringLiteral("attached"));
    m_hotPlug->plug();
    QTRY_COMPARE_WITH_TIMEOUT(m_resumed->size(), 1, 5000);
    QCOMPARE(m_resumed->first().at(0).toString(), m_queue);
    // The signal alone could be sent without effect; this asks the scheduler itself.
    QVERIFY(enabled());
    // The job from before the stop was kept and printed once: one file, named after its ID.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(m_device).entryList({QStringLiteral("job-*")}).size(), 1, 5000);
    // One line for the stop and one for the restart. The USB event without the printer added none.
    QCOMPARE(m_lines.size(), 2);
    QVERIFY2(m_lines.last().contains(QLatin1String("started again")), qPrintable(m_lines.last()));
}

void AutoResumeTest::aQueueThatTheUserPausedIsNeverStarted_data()
{
    QTest::addColumn<bool>("printing");
    QTest::addColumn<QStringList>("pause");
    // A placeholder: the rows are made before init() runs and learns the queue's name.
    QTest::newRow("paused while idle") << false << QStringList{"QUEUE"};
    QTest::newRow("paused while idle, with a reason") << false << QStringList{"-r", "new toner", "QUEUE"};
    QTest::newRow("paused while a job prints") << true << QStringList{"QUEUE"};
    QTest::newRow("paused while a job prints, with a reason") << true << QStringList{"-r", "new toner", "QUEUE"};
}

void AutoResumeTest::aQueueThatTheUserPausedIsNeverStarted()
{
    QFETCH(bool, printing);
    QFETCH(QStringList, pause);
    // Puts the real name in place of the placeholder; the other arguments do not contain it and
    // stay as they are.
    pause.replaceInStrings(QStringLiteral("QUEUE"), m_queue);
    if (printing) {
        touch(QStringLiteral("hold"));
        print();
        // As in the case above, the app has seen a job printing, so the pause must be told apart
        // by more than that.
        QTRY_VERIFY_WITH_TIMEOUT(!m_read->isEmpty() && m_read->last().at(1).value<printers::CupsPrinter>().state ==
                                                           printers::CupsPrinterState::Processing,
                                 3000);
    }
    tool(QStringLiteral("/usr/sbin/cupsdisable"), pause);
    // The stop has to be read while "hold" still keeps the job printing; released earlier, the job
    // could be finished by then and the row would test an idle pause.
    QTRY_VERIFY_WITH_TIMEOUT(stopSeen(), 3000);
    remove(QStringLiteral("hold"));
    // The printer goes and comes as if it were unplugged: nothing starts the user's paused queue.
    remove(QStringLiteral("attached"));
    m_hotPlug->plug();
    // Leaves time for a listing without the printer, so that its return below is a change from
    // absent to present.
    QTest::qWait(300);
    touch(QStringLiteral("attached"));
    m_hotPlug->plug();
    // Longer than the wait before it, to give a wrong restart time to happen before the queue is
    // checked.
    QTest::qWait(1000);
    QVERIFY(!enabled());
    QVERIFY(m_resumed->isEmpty());
    // Not even a verdict was logged, so the queue was not merely left stopped but not taken for
    // one the print system had stopped.
    QVERIFY(m_lines.isEmpty());
}

// The followed objects need an event loop but no widgets, so the test runs without a display.
QTEST_GUILESS_MAIN(AutoResumeTest)
#include "test_autoresume.moc"
