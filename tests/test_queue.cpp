// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/PrinterState.h"
#include "support/Await.h"
#include "support/CupsFixture.h"
#include "support/Harness.h"
#include "ui/StatusImages.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Drives the app's controller with the real print tools against a private cupsd and checks the
// status words, the clearing of a queue, and pause and resume as seen both in the queue and on the
// panel. A fresh Harness for each test records the commands while they really run. Tests that need
// a selected printer call startWith, which stores one in the settings and makes a new controller
// read it. What the tests find in the queue themselves they get from lpstat directly, so the app's
// word is checked against the scheduler's.
QString status(AppDelegate& d, const QString& queue)
{
    const auto status = await<printers::PrinterStatus>([&](auto done) { d.printerStatus(queue, done); });
    return status ? printers::statusText(*status) : QStringLiteral("(no answer)");
}

// The macro must expand to a string literal, as the path after it is joined to it at compile time.
const QString captureLister = QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-capture");

// Sets PATH for the life of the object, so that programs named without a directory cannot be found.
class PathOverride
{
public:
    // The old value is saved in the initializer, before the body replaces it.
    explicit PathOverride(const QByteArray& path) : m_saved(qgetenv("PATH")) { qputenv("PATH", path); }
    ~PathOverride() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

// Status and queue control against the real print tools and a private cupsd.
class QueueTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void statusWordsFromThePrintSystem();
    void clearCancelsExactlyTheHeldJobs();
    void clearWithoutListingCancelsNothing();
    void pauseAndResumeChangeTheQueueAndThePanel();
    void queueNamesWithShellCharactersStayOneArgument();

private:
    // A new controller that has read `queue` as the selected printer from the settings.
    AppDelegate& startWith(const QString& queue);
    QPushButton* pauseResumeButton() const { return m_h->find<QPushButton>(QStringLiteral("pauseResumeButton")); }
    QStringList jobsOf(const QString& queue) const;
    void submitJobs(const QString& queue, int count);

    CupsFixture m_cups;
    std::unique_ptr<Harness> m_h;
};

void QueueTest::initTestCase()
{
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(QStringLiteral("CaptureTar")));
}

void QueueTest::init()
{
    // Every case starts from an enabled, empty queue.
    runTool(QStringLiteral("cancel"), {QStringLiteral("-a"), QStringLiteral("CaptureTar")});
    // Enabled after the cancel: the other way round, jobs left on a paused queue would start to
    // print.
    runTool(QStringLiteral("/usr/sbin/cupsenable"), {QStringLiteral("CaptureTar")});
    m_h = std::make_unique<Harness>();
    m_h->useRealCommands();
    // Set before the restart, so that the new controller is made with it.
    m_h->services.paths.vendorBackend = captureLister;
    m_h->restart();
}

// The printer is stored first because the controller reads it from the settings afterwards. A
// later restart puts another controller in place of the one returned, so callers take the
// reference anew.
AppDelegate& QueueTest::startWith(const QString& queue)
{
    m_h->rememberPrinter(QStringLiteral("Capture"), QStringLiteral("capture:/"), queue);
    AppDelegate& app = m_h->restart();
    app.loadInterface();
    app.getSettings();
    return app;
}

QStringList QueueTest::jobsOf(const QString& queue) const
{
    QStringList jobs;
    for (const QString& line : runTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}).split('\n')) {
        // The output ends in a newline, so the split leaves an empty last piece. From
        // "CaptureTar-7 user ..." the first field, "CaptureTar-7", is kept; it is the id that
        // cancel takes.
        if (!line.isEmpty())
            jobs.append(line.section(' ', 0, 0));
    }
    return jobs;
}

// The jobs stay in the queue only if the caller has paused it. A failed check ends this helper but
// not the test that called it.
void QueueTest::submitJobs(const QString& queue, int count)
{
    const QString file = m_h->root.filePath(QStringLiteral("job.txt"));
    QFile job(file);
    QVERIFY(job.open(QIODevice::WriteOnly));
    job.write("a held job\n");
    // Closing writes out what is still buffered, so lpr finds the whole text in the file.
    job.close();
    for (int i = 0; i < count; ++i) {
        int status = -1;
        runTool(QStringLiteral("/usr/bin/lpr"), {QStringLiteral("-P"), queue, file}, &status);
        QCOMPARE(status, 0);
    }
}

void QueueTest::statusWordsFromThePrintSystem()
{
    AppDelegate& d = *m_h->delegate;
    QCOMPARE(status(d, QStringLiteral("CaptureTar")), QStringLiteral("Idle"));
    QCOMPARE(m_h->runner.calls.first().program, QStringLiteral("lpstat"));
    QCOMPARE(m_h->runner.calls.first().arguments, (QStringList{"-p", "CaptureTar"}));

    runTool(QStringLiteral("/usr/sbin/cupsdisable"), {QStringLiteral("CaptureTar")});
    QCOMPARE(status(d, QStringLiteral("CaptureTar")), QStringLiteral("Paused"));

    // An unknown queue prints nothing on standard output and fails; the scheduler, asked next, is running.
    QCOMPARE(status(d, QStringLiteral("NoSuchQueueTar")), QStringLiteral("Queue missing"));

    // Now lpstat cannot be started at all. That gives Unknown and not "Queue missing", which needs
    // the scheduler's answer.
    const PathOverride noTools("/nonexistent");
    QCOMPARE(status(d, QStringLiteral("CaptureTar")), QStringLiteral("Unknown"));
}

void QueueTest::clearCancelsExactlyTheHeldJobs()
{
    runTool(QStringLiteral("/usr/sbin/cupsdisable"), {QStringLiteral("CaptureTar")});
    submitJobs(QStringLiteral("CaptureTar"), 3);
    // Taken before the clearing, as the list of ids and their order that the cancel commands are
    // compared with.
    const QStringList held = jobsOf(QStringLiteral("CaptureTar"));
    QCOMPARE(held.size(), 3);

    AppDelegate& d = startWith(QStringLiteral("CaptureTar"));
    d.clearQueuePressed();
    QTRY_COMPARE(m_h->diagnostics, QStringList{QStringLiteral("Cleared 3")});
    const QList<FakeRunner::Call> cancels = m_h->runner.callsOf(QStringLiteral("cancel"));
    QCOMPARE(cancels.size(), 3);
    // One command for each job, with its id as the only argument, in the order in which lpstat
    // lists them.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(cancels[i].arguments, QStringList{held[i]});
    QTRY_VERIFY(jobsOf(QStringLiteral("CaptureTar")).isEmpty());

    m_h->diagnostics.clear();
    d.clearQueuePressed();
    QTRY_COMPARE(m_h->diagnostics, QStringList{QStringLiteral("Cleared 0")});
    // Still the 3 from before: clearing an empty queue runs no cancel.
    QCOMPARE(m_h->runner.callsOf(QStringLiteral("cancel")).size(), 3);
}

void QueueTest::clearWithoutListingCancelsNothing()
{
    m_h->delegate->clearQueuePressed();
    QVERIFY(m_h->runner.calls.isEmpty()); // nothing selected

    AppDelegate& d = startWith(QStringLiteral("CaptureTar"));
    const PathOverride noTools("/nonexistent");
    d.clearQueuePressed();
    // A listing that could not be read is told apart from an empty one, which gives "Cleared 0".
    QTRY_COMPARE(m_h->diagnostics, QStringList{QStringLiteral("No Jobs to clear")});
    QVERIFY(m_h->runner.callsOf(QStringLiteral("cancel")).isEmpty());
}

void QueueTest::pauseAndResumeChangeTheQueueAndThePanel()
{
    m_h->delegate->loadInterface();
    m_h->delegate->pauseUnpausePressed();
    QVERIFY(m_h->runner.calls.isEmpty()); // nothing selected: no command, no refresh

    AppDelegate& d = startWith(QStringLiteral("CaptureTar"));
    // Looked up after startWith, which loads the interface for the new controller; labels found
    // earlier would belong to the former one.
    auto* statusLbl = m_h->find<QLabel>(QStringLiteral("statusLbl"));
    auto* statusImg = m_h->find<QLabel>(QStringLiteral("statusImg"));
    d.refreshStatusPressed();
    QVERIFY(m_h->settle());
    QCOMPARE(pauseResumeButton()->text(), QStringLiteral("Pause Printer"));
    QVERIFY(pauseResumeButton()->isEnabled());

    pauseResumeButton()->click();
    // The command is on record as soon as click() returns; settle() then lets it finish and the
    // panel follow.
    QCOMPARE(m_h->runner.callsOf(QStringLiteral("/usr/sbin/cupsdisable")).size(), 1);
    QVERIFY(m_h->settle());
    QCOMPARE(pauseResumeButton()->text(), QStringLiteral("Resume Printer"));
    // Asks the scheduler itself, so a panel that merely changed its words would not pass.
    QVERIFY(
        runTool(QStringLiteral("lpstat"), {QStringLiteral("-p"), QStringLiteral("CaptureTar")}).contains("disabled"));
    QVERIFY(pauseResumeButton()->isEnabled());
    QCOMPARE(statusLbl->text(), QStringLiteral("Paused"));
    // The expected picture is drawn at the label's own pixel ratio, since images of different
    // sizes never compare equal.
    QCOMPARE(statusImg->pixmap().toImage(),
             ui::statusPixmap(ui::StatusImage::PartiallyAvailable, statusImg->devicePixelRatioF()).toImage());

    pauseResumeButton()->click();
    QCOMPARE(m_h->runner.callsOf(QStringLiteral("/usr/sbin/cupsenable")).size(), 1);
    QVERIFY(m_h->settle());
    QCOMPARE(pauseResumeButton()->text(), QStringLiteral("Pause Printer"));
    QVERIFY(runTool(QStringLiteral("lpstat"), {QStringLiteral("-p"), QStringLiteral("CaptureTar")}).contains("idle"));
    QCOMPARE(statusLbl->text(), QStringLiteral("Idle"));
    QCOMPARE(statusImg->pixmap().toImage(),
             ui::statusPixmap(ui::StatusImage::Available, statusImg->devicePixelRatioF()).toImage());
}

void QueueTest::queueNamesWithShellCharactersStayOneArgument()
{
    // A shell would expand $HOME and run `id`; the print system would then be asked about another queue. (No "%":
    // CUPS lists the jobs of such a queue under an encoded name, so its job listing comes back empty.)
    const QString queue = QStringLiteral("Shell$HOME`id`~Tar");
    QVERIFY(m_cups.addCaptureQueue(queue));
    AppDelegate& d = startWith(queue);
    d.pauseUnpausePressed();
    // The press only starts the command, so the status is asked anew on each try until it has
    // taken effect.
    QTRY_COMPARE(status(d, queue), QStringLiteral("Paused"));
    submitJobs(queue, 2);
    d.clearQueuePressed();
    // While the list is empty the index is -1, for which value() gives an empty string where
    // last() would be an error.
    QTRY_COMPARE(m_h->diagnostics.value(m_h->diagnostics.size() - 1), QStringLiteral("Cleared 2"));
    QTRY_VERIFY(jobsOf(queue).isEmpty());
}

// Labels, buttons and pixmaps need a full application object, which the guiless main does not
// provide.
QTEST_MAIN(QueueTest)
#include "test_queue.moc"
