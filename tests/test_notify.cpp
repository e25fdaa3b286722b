// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/Harness.h"
#include "ui/ToggleSwitch.h"

#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

using namespace std::chrono_literals;

const QString capture = QStringLiteral("CaptureTar");
// Not created by the set-up: the row for a missing queue adds it halfway, and cleanup() removes it
// again.
const QString missing = QStringLiteral("MissingTar");

QStringList bodies(const QList<FakeNotifications::Shown>& shown)
{
    QStringList texts;
    for (const FakeNotifications::Shown& notice : shown)
        texts.append(notice.summary + QStringLiteral(": ") + notice.body);
    return texts;
}

} // namespace

// What the app tells the desktop about its jobs, through the notifications seam (a recording fake), for jobs that go
// through the real lpr to a private cupsd which the tests stop, make refuse jobs and give missing queues.
class NotifyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void switchIsOffByDefaultAndKeptAcrossRestarts();
    void eachReceivedJobIsToldOnlyWhenSwitchedOn();
    void keptJobsAreToldOncePerCauseAndAgainWhenTheyPrint_data();
    void keptJobsAreToldOncePerCauseAndAgainWhenTheyPrint();
    void aCauseThatChangesWhileJobsAreKeptIsTold();
    void keptJobsRemovedForTheirAgeAreTold();
    void aPortInUseIsTold();

private:
    AppDelegate& startApp();
    void remember(const QString& queue) const;
    void sendJob(const QByteArray& job);

    CupsFixture m_cups;
    std::unique_ptr<Harness> m_h;
};

// One cupsd serves the whole class, whereas the app's harness is made anew for each test. What a
// test changes in the scheduler has to be undone in cleanup().
void NotifyTest::initTestCase()
{
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(capture));
}

void NotifyTest::init()
{
    m_h = std::make_unique<Harness>();
    // Lets lpr and the other commands really run, so that jobs reach the private cupsd.
    m_h->useRealCommands();
    m_h->services.jobLimits.keptRetryFirst = 100ms;
    m_h->services.jobLimits.keptRetryMax = 300ms;
    // Written before the app starts, because getSettings() reads the store during startApp(). A
    // test that needs another queue calls remember() again first.
    remember(capture);
}

void NotifyTest::cleanup()
{
    // Gives work still under way time to end before the harness goes. The result is dropped, since
    // the state below has to be restored either way.
    if (m_h)
        (void)m_h->settle(30000);
    m_h.reset();
    // A test that fails between stopping and starting cupsd would leave it down for the next one.
    // It has to run before the two commands below, which speak to the scheduler.
    if (runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QLatin1String("not running")))
        QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // Undoes a cupsreject. Both commands run after each test, needed or not, and their results are
    // not looked at.
    runTool(QStringLiteral("/usr/sbin/cupsaccept"), {capture});
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), missing});
    // The tests count captured jobs from zero, so files left here would spoil the next count.
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

// Start-up as far as it matters here: the interface, the stored settings, the service.
AppDelegate& NotifyTest::startApp()
{
    // Replaces the running app. Pointers to widgets found before this call must not be used after
    // it.
    AppDelegate& app = m_h->restart();
    app.loadInterface();
    app.getSettings();
    app.runServer();
    return app;
}

void NotifyTest::remember(const QString& queue) const
{
    QSettings store(m_h->services.paths.settingsFile, QSettings::IniFormat);
    // Display name and queue name differ on purpose: notices speak of "Capture Printer", while lpr
    // is given the queue.
    store.setValue(QStringLiteral("selectedPrinterName"),
                   queue == capture ? QStringLiteral("Capture Printer") : QStringLiteral("Missing Printer"));
    store.setValue(QStringLiteral("selectedPrinterBackend"), QStringLiteral("capture:/"));
    store.setValue(QStringLiteral("selectedPrinterIntName"), queue);
    store.setValue(QStringLiteral("setupComplete"), true);
}

void NotifyTest::sendJob(const QByteArray& job)
{
    // The port comes from the running app, so startApp() has to come first.
    JobClient client(m_h->delegate->jobPort(), job);
    client.start();
    client.join();
    QVERIFY(client.connected());
}

void NotifyTest::switchIsOffByDefaultAndKeptAcrossRestarts()
{
    startApp();
    auto* toggle = m_h->find<ui::ToggleSwitch>(QStringLiteral("notifyEveryJobSwitch"));
    QVERIFY(toggle);
    QVERIFY(!toggle->isChecked());
    QCOMPARE(toggle->accessibleName(),
             QStringLiteral("Notify about received jobs (at most one notice every 5 seconds)"));
    QCOMPARE(m_h->find<QLabel>(QStringLiteral("notifyEveryJobLbl"))->text(),
             QStringLiteral("Notify about received jobs (at most one notice every 5 seconds)"));
    // The switch being off is a default and not a stored choice: nothing is written until the user
    // clicks.
    QVERIFY(!m_h->stored(QStringLiteral("notifyEveryJob")).isValid());

    toggle->click();
    QCOMPARE(m_h->stored(QStringLiteral("notifyEveryJob")), QVariant(true));
    startApp();
    // Looked up again, since the first pointer belongs to the interface from before the restart.
    toggle = m_h->find<ui::ToggleSwitch>(QStringLiteral("notifyEveryJobSwitch"));
    QVERIFY(toggle->isChecked());
    toggle->click();
    QCOMPARE(m_h->stored(QStringLiteral("notifyEveryJob")), QVariant(false));
}

void NotifyTest::eachReceivedJobIsToldOnlyWhenSwitchedOn()
{
    startApp();
    const QByteArray quiet = testPattern(3000, 1);
    sendJob(quiet);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    // Lets the app come to rest before checking that nothing was told. A notice arriving late
    // would otherwise slip past.
    QVERIFY(m_h->settle());
    QCOMPARE(bodies(m_h->notifications.shown), QStringList());

    // Switched while the service runs: the next job is told without a restart.
    m_h->find<ui::ToggleSwitch>(QStringLiteral("notifyEveryJobSwitch"))->click();
    // The 5555 bytes appear rounded to one decimal as 5.6 kB.
    const QByteArray told = testPattern(5555, 2);
    sendJob(told);
    QTRY_COMPARE(bodies(m_h->notifications.shown),
                 QStringList{QStringLiteral("Print job received: 5.6 kB for Capture Printer.")});
    QCOMPARE(m_h->notifications.shown.first().icon, QStringLiteral("printer"));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 30000);
    QVERIFY(m_cups.capturedJobs() == (QList<QByteArray>{quiet, told}));
}

void NotifyTest::keptJobsAreToldOncePerCauseAndAgainWhenTheyPrint_data()
{
    QTest::addColumn<QString>("queue");
    // Names what is done to cupsd before the app starts: "stop" halts it, "reject" makes the queue
    // refuse jobs, and "none" leaves it alone, as the missing queue is trouble enough.
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("told");

    QTest::newRow("scheduler stopped") << capture << "stop"
                                       << "Print job kept: The print scheduler is not running. Tarnova will try "
                                          "again until it prints.";
    QTest::newRow("queue not accepting") << capture << "reject"
                                         << "Print job kept: The print queue for Capture Printer is not accepting "
                                            "jobs. Tarnova will try again until it prints.";
    // Told as the status tells of it, whichever of the two comes first.
    QTest::newRow("queue missing") << missing << "none"
                                   << "Print queue missing: The print queue for Missing Printer does not exist. Jobs "
                                      "for it are kept until the queue is created.";
}

void NotifyTest::keptJobsAreToldOncePerCauseAndAgainWhenTheyPrint()
{
    QFETCH(QString, queue);
    QFETCH(QString, trouble);
    QFETCH(QString, told);
    remember(queue);
    if (trouble == QLatin1String("reject"))
        runTool(QStringLiteral("/usr/sbin/cupsreject"), {capture});
    if (trouble == QLatin1String("stop"))
        m_cups.stop();
    startApp();
    const QList<QByteArray> jobs{testPattern(40000, 3), testPattern(500, 4)};
    for (const QByteArray& job : jobs)
        sendJob(job);
    // Both jobs must be kept before the trouble is mended. If one got through directly, the
    // closing notice would not speak of two.
    QTRY_COMPARE_WITH_TIMEOUT(m_h->delegate->findChild<jobs::PrintService*>()->keptJobs(), 2, 20000);
    // Tried again and again, and still told once.
    const QString lpr = QStringLiteral("/usr/bin/lpr");
    QTRY_VERIFY_WITH_TIMEOUT(m_h->runner.callsOf(lpr).size() >= 5, 20000);
    // Five or more calls for two jobs include at least three retries, and two jobs were kept for
    // the cause, yet one notice was shown.
    QCOMPARE(bodies(m_h->notifications.shown), QStringList{told});
    QCOMPARE(m_h->notifications.shown.first().icon, QStringLiteral("printer-error"));
    // A missing queue is something the user can mend from the notice.
    QCOMPARE(m_h->notifications.shown.first().action, queue == missing ? QStringLiteral("create-queue") : QString());

    if (trouble == QLatin1String("stop"))
        QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    if (trouble == QLatin1String("reject"))
        runTool(QStringLiteral("/usr/sbin/cupsaccept"), {capture});
    // The queue is created under the name the jobs were kept for, so the retries find it without
    // anything being sent again.
    if (queue == missing)
        QVERIFY(m_cups.addCaptureQueue(missing));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 30000);
    // Compares content and order: the larger job was sent first and has to come out first.
    QVERIFY(m_cups.capturedJobs() == jobs);
    QVERIFY(m_h->settle());
    const QString printer = queue == capture ? QStringLiteral("Capture Printer") : QStringLiteral("Missing Printer");
    // The first kept job leaves one waiting, hence "1 more follows". The second empties the
    // backlog and is told as all 2, however soon it comes after the first.
    QCOMPARE(
        bodies(m_h->notifications.shown),
        (QStringList{
            told, QStringLiteral("Kept print job printed: A job kept earlier went to %1. 1 more follows.").arg(printer),
            QStringLiteral("All 2 kept jobs printed: The jobs kept earlier went to %1.").arg(printer)}));
}

void NotifyTest::aCauseThatChangesWhileJobsAreKeptIsTold()
{
    // The queue refuses jobs once the scheduler is back.
    runTool(QStringLiteral("/usr/sbin/cupsreject"), {capture});
    // Stopped after the queue was told to refuse, because cupsreject needs a running scheduler.
    // The test relies on the refusal outlasting the restart.
    m_cups.stop();
    startApp();
    const QByteArray job = testPattern(10000, 5);
    sendJob(job);
    QTRY_COMPARE_WITH_TIMEOUT(m_h->notifications.shown.size(), 1, 20000);
    QVERIFY2(m_h->notifications.shown.first().body.startsWith(QLatin1String("The print scheduler is not running.")),
             qPrintable(m_h->notifications.shown.first().body));

    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // No job has printed in between. The second notice comes because the cause is another one,
    // even though both have the summary "Print job kept".
    QTRY_COMPARE_WITH_TIMEOUT(m_h->notifications.shown.size(), 2, 20000);
    QVERIFY2(m_h->notifications.shown.last().body.startsWith(
                 QLatin1String("The print queue for Capture Printer is not accepting jobs.")),
             qPrintable(m_h->notifications.shown.last().body));

    runTool(QStringLiteral("/usr/sbin/cupsaccept"), {capture});
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QTRY_COMPARE(m_h->notifications.summaries(),
                 (QStringList{QStringLiteral("Print job kept"), QStringLiteral("Print job kept"),
                              QStringLiteral("Kept print job printed")}));
}

void NotifyTest::keptJobsRemovedForTheirAgeAreTold()
{
    // Three kept jobs a week old and more, left by an earlier run, and a young one.
    const QString kept = m_h->services.paths.tempDir + QStringLiteral("kept/");
    QVERIFY(QDir().mkpath(kept));
    // In hours: 240, 216 and 192 lie beyond the 168 of seven days, while the last file is one hour
    // old and has to be printed.
    const QList<int> ages{10 * 24, 9 * 24, 8 * 24, 1};
    for (qsizetype i = 0; i < ages.size(); ++i) {
        // Pads the number with zeros to ten digits, so the first file is job-0000000001 and
        // sorting by name follows the order of creation.
        const QString path = kept + QStringLiteral("job-%1").arg(i + 1, 10, 10, QLatin1Char('0'));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(testPattern(1000, quint32(10 + i)));
        file.close();
        // Done after the file is closed, as writing to it later would renew its modification time.
        QVERIFY(age(path, std::chrono::hours(ages.at(i))));
    }
    startApp();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    // The seeds run from 10 to 13, so 13 belongs to the fourth file, the young one.
    QVERIFY(m_cups.capturedJobs().first() == testPattern(1000, 13));
    QVERIFY(m_h->settle());
    // The three removals at once are told once.
    QCOMPARE(bodies(m_h->notifications.shown),
             (QStringList{QStringLiteral("Kept print job removed: A job that could not be printed was removed (kept "
                                         "longer than 7 d)."),
                          QStringLiteral("Kept print job printed: A job kept earlier went to Capture Printer.")}));
    // The limit applies to what the user sees. The diagnostics still hold a line for each of the
    // three removals.
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("kept job removed")).size(), 3);
}

void NotifyTest::aPortInUseIsTold()
{
    QTcpServer other;
    // Port 0 lets the system pick a free port. This socket goes on holding it, so the app cannot
    // open the same one.
    QVERIFY(other.listen(QHostAddress::Any, 0));
    m_h->services.port = other.serverPort();
    AppDelegate& app = startApp();
    // A job port of 0 says that the service is not listening.
    QCOMPARE(app.jobPort(), quint16(0));
    // Compared without waiting: the failure is already told by the time startApp() returns.
    QCOMPARE(bodies(m_h->notifications.shown),
             QStringList{QStringLiteral("Print jobs cannot be received: Port %1 cannot be opened: the bound address "
                                        "is already in use.")
                             .arg(other.serverPort())});
    QCOMPARE(m_h->notifications.shown.first().icon, QStringLiteral("dialog-error"));
}

QTEST_MAIN(NotifyTest)

#include "test_notify.moc"
