// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JobFiles.h"
#include "printers/CupsJobs.h"
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"
#include "support/Sizes.h"
#include "support/TestProcess.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Someone else: nobody.
constexpr uid_t otherUser = 65534;

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QStringList keptJobs(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("job-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Every job of the capture queue the scheduler holds or remembers.
QList<printers::CupsJob> captureQueueJobs()
{
    return printers::readCupsJobs(QFile::decodeName(qgetenv("CUPS_SERVER")), QStringLiteral("CaptureTar"))
        .value_or(QList<printers::CupsJob>());
}

// The jobs of the capture queue not yet finished.
QList<printers::CupsJob> unfinishedJobs()
{
    QList<printers::CupsJob> jobs = captureQueueJobs();
    jobs.removeIf([](const printers::CupsJob& job) { return printers::isFinal(job.state); });
    return jobs;
}

// The lpr the app runs, 0 while there is none.
pid_t lprOf(qint64 app)
{
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "PID (COMM) STATE PPID ..."
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.contains("(lpr)") && rest.size() > 1 && rest.at(1).toLongLong() == app)
            return pid_t(name.toLongLong());
    }
    return 0;
}

} // namespace

// The built app, ended by signals and restarted, against a private cupsd inside private network and mount
// namespaces. Every test has folders of its own: the app's home, temporary, runtime and state folders, and the one it
// is started in.
class TerminationEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signalDuringAJobEndsThroughTheNormalTermination_data();
    void signalDuringAJobEndsThroughTheNormalTermination();
    void keptJobsOfAnEarlierRunPrintAfterARestart();
    void terminationWaitsForAnLprTheSchedulerHoldsUp();
    void secondSignalEndsTheWaitAndLeavesTheLprToFinish();
    void secondProcessLeavesTheFirstOnesFilesAlone_data();
    void secondProcessLeavesTheFirstOnesFilesAlone();
    void refusedPrivateFolderWritesNothingOutsideIt_data();
    void refusedPrivateFolderWritesNothingOutsideIt();
    void withoutAPrivateFolderNoJobsAreTakenButDiscoveryAnswers();
    void jobLargerThanTheSpoolIsResetAndTheAppGoesOn();
    void theAppAndItsLprKilledDuringAnUploadPrintTheJobOnceAfterARestart();
    void theSchedulerStoppedDuringAnUploadPrintsTheJobOnce();
    void aJobHandedOverBeforeARestartPrintsOnlyWhenThePrintSystemNeverGotIt_data();
    void aJobHandedOverBeforeARestartPrintsOnlyWhenThePrintSystemNeverGotIt();

private:
    QString spoolDir() const { return m_app->spoolDir(); }
    // Kept jobs wait in the state folder under the app's home, as XDG_STATE_HOME is unset.
    QString keptDir() const { return m_app->keptDir(); }
    // The file a job is printed from while lpr has it.
    QString printFile() const { return spoolDir() + QStringLiteral("tmpPrint.txt"); }
    // The folder the app is started in.
    QString startedIn() const { return m_places->filePath(QStringLiteral("cwd")); }
    void sendJob(const QByteArray& job);
    // Stops the scheduler once the app runs, as a stalled one takes the connection and does not answer, sends `job`
    // and, once lpr waits on the scheduler with it, SIGTERM: the app says it waits for that lpr.
    void terminateWhileTheSchedulerHoldsUpAnLpr(const QByteArray& job);
    // Waits until the scheduler's spool holds part of a document of `size` bytes, in the file it takes an upload into
    // before it names it as the job's: the upload is under way. Asked without a pause, as the upload takes a fraction
    // of a second.
    bool awaitUpload(qsizetype size) const;
    // Lets a scheduler stopped above go on.
    bool resumeScheduler();

    CupsFixture m_cups;
    std::optional<AppProcess> m_app;
    // What the tests plant or compare beside the app's own folders.
    std::unique_ptr<QTemporaryDir> m_places;
    pid_t m_heldScheduler = 0;
};

void TerminationEndToEndTest::initTestCase()
{
    QString why;
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(attachCapturePrinter(m_cups, &why), qPrintable(why));
}

void TerminationEndToEndTest::init()
{
    m_places = std::make_unique<QTemporaryDir>();
    QVERIFY(m_places->isValid());
    QVERIFY(QDir().mkpath(startedIn()));
    AppProcess& app = m_app.emplace();
    QVERIFY(app.isValid());
    app.setWorkingDirectory(startedIn());
    writeFinishedSetup(app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
}

void TerminationEndToEndTest::cleanup()
{
    resumeScheduler();
    if (m_app)
        m_app->stop();
    if (runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QLatin1String("not running")))
        QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
    if (m_app)
        ::umount2(QFile::encodeName(m_app->tempDir()).constData(), MNT_DETACH);
    m_app.reset();
    m_places.reset();
}

void TerminationEndToEndTest::sendJob(const QByteArray& job)
{
    JobClient client(6632, job);
    client.start();
    client.join();
    QVERIFY(client.connected());
}

void TerminationEndToEndTest::terminateWhileTheSchedulerHoldsUpAnLpr(const QByteArray& job)
{
    QVERIFY(m_app->startAndAwait());
    m_heldScheduler = pid_t(m_cups.processId());
    QVERIFY(m_heldScheduler > 0);
    QCOMPARE(::kill(m_heldScheduler, SIGSTOP), 0);
    sendJob(job);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(spoolDir() + QStringLiteral(".handed/tmpPrint.txt")), 20000);

    QVERIFY(m_app->sendSignal(SIGTERM));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_app->output().contains(
            QStringLiteral("the app ends once lpr for CaptureTar has answered, in 30 s at most: %1\n")
                .arg(printFile())),
        20000);
}

bool TerminationEndToEndTest::awaitUpload(qsizetype size) const
{
    const QDir incoming(m_cups.dir() + QStringLiteral("/spool"));
    const QStringList before = incoming.entryList(QDir::Files);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        for (const QFileInfo& file : incoming.entryInfoList(QDir::Files)) {
            struct stat st
            {};
            if (!before.contains(file.fileName()) && !file.fileName().startsWith(u'c') &&
                ::stat(QFile::encodeName(file.filePath()).constData(), &st) == 0 && st.st_size > 0)
                return st.st_size < size;
        }
        QCoreApplication::processEvents();
    }
    return false;
}

bool TerminationEndToEndTest::resumeScheduler()
{
    const pid_t scheduler = std::exchange(m_heldScheduler, 0);
    return scheduler > 0 && ::kill(scheduler, SIGCONT) == 0;
}

void TerminationEndToEndTest::signalDuringAJobEndsThroughTheNormalTermination_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM") << int(SIGTERM) << "Terminated";
    QTest::newRow("SIGINT") << int(SIGINT) << "Interrupt";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "Hangup";
}

void TerminationEndToEndTest::signalDuringAJobEndsThroughTheNormalTermination()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    QVERIFY(m_app->startAndAwait());
    JobClient client(6632, testPattern(200000, 1));
    client.holdOpen();
    client.start();
    QTRY_VERIFY(client.sent());
    // The whole job has reached its file before the signal comes.
    QVERIFY(m_app->waitForPartialJob(200000));

    const QString lines = m_app->end(signal);
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 0);
    QVERIFY2(lines.contains(name + QStringLiteral(": quitting\n")), qPrintable(lines));
    QVERIFY2(lines.contains(QStringLiteral("127.0.0.1: connection closed, partial job of 200000 bytes discarded\n")),
             qPrintable(lines));
    QTRY_VERIFY(client.closedByServer());
    QCOMPARE(m_app->partialJobs(), QStringList());
    QCOMPARE(m_cups.capturedJobs().size(), 0);

    // The next start finds nothing to clear up.
    QVERIFY(m_app->startAndAwait());
    const QString nextLines = m_app->end();
    QCOMPARE(m_app->exitCode(), 0);
    QVERIFY2(!nextLines.contains(QStringLiteral("earlier run")), qPrintable(nextLines));
    QCOMPARE(m_app->partialJobs(), QStringList());
}

void TerminationEndToEndTest::keptJobsOfAnEarlierRunPrintAfterARestart()
{
    m_cups.stop();
    QVERIFY(m_app->startAndAwait());
    const QByteArray first = testPattern(MiB + 1, 2);
    const QByteArray second = testPattern(3000, 3);
    sendJob(first);
    QTRY_COMPARE_WITH_TIMEOUT(keptJobs(keptDir()).size(), 1, 20000);
    sendJob(second);
    QTRY_COMPARE_WITH_TIMEOUT(keptJobs(keptDir()).size(), 2, 20000);
    const QString lines = m_app->end();
    QCOMPARE(m_app->exitCode(), 0);
    QVERIFY2(lines.contains(QStringLiteral("lpr failed CaptureTar 1 the print scheduler is not running ") +
                            printFile() + QLatin1Char('\n')),
             qPrintable(lines));
    QCOMPARE(keptJobs(keptDir()), (QStringList{QStringLiteral("job-0000000001"), QStringLiteral("job-0000000002")}));

    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_app->start());
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 60000);
    QVERIFY(m_cups.capturedJobs() == (QList<QByteArray>{first, second}));
    QTRY_COMPARE_WITH_TIMEOUT(keptJobs(keptDir()), QStringList(), 20000);
    QVERIFY2(m_app->output().contains(QStringLiteral("2 kept jobs from before wait in %1").arg(keptDir())),
             qPrintable(m_app->output()));
    QCOMPARE(m_app->end().contains(QStringLiteral("kept in")), false);
    QCOMPARE(m_cups.capturedJobs().size(), 2);
}

void TerminationEndToEndTest::terminationWaitsForAnLprTheSchedulerHoldsUp()
{
    const QByteArray job = testPattern(500000, 8);
    terminateWhileTheSchedulerHoldsUpAnLpr(job);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(resumeScheduler());
    const QString lines = m_app->end(0);
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 0);
    QVERIFY2(!lines.contains(QStringLiteral("still running as the app ends")), qPrintable(lines));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QCOMPARE(keptJobs(keptDir()), QStringList());
    QVERIFY(!QFile::exists(printFile()));
}

void TerminationEndToEndTest::secondSignalEndsTheWaitAndLeavesTheLprToFinish()
{
    const QByteArray job = testPattern(400000, 9);
    terminateWhileTheSchedulerHoldsUpAnLpr(job);
    if (QTest::currentTestFailed())
        return;

    const QString lines = m_app->end(SIGINT);
    QCOMPARE(m_app->exitCode(), 0);
    QVERIFY2(lines.contains(QStringLiteral("lpr for CaptureTar still running as the app ends: it is left to finish, "
                                           "%1 is not kept\n")
                                .arg(printFile())),
             qPrintable(lines));
    QCOMPARE(keptJobs(keptDir()), QStringList());

    // The lpr outlives the app and prints the job.
    QVERIFY(resumeScheduler());
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);

    // The next start does not print it again.
    QVERIFY(m_app->startAndAwait());
    QTRY_VERIFY2(m_app->output().contains(QStringLiteral("job removed, handed to lpr before the app last ended: ") +
                                          printFile()),
                 qPrintable(m_app->output()));
    QCOMPARE(keptJobs(keptDir()), QStringList());
    QVERIFY(!QFile::exists(printFile()));
    const QString nextLines = m_app->end();
    QCOMPARE(m_app->exitCode(), 0);
    QVERIFY2(!nextLines.contains(QStringLiteral("kept job")), qPrintable(nextLines));
    QCOMPARE(m_cups.capturedJobs().size(), 1);
}

void TerminationEndToEndTest::secondProcessLeavesTheFirstOnesFilesAlone_data()
{
    QTest::addColumn<bool>("sameRuntimeFolder");
    // Started in the same session, it asks the first one to show itself.
    QTest::newRow("same runtime folder") << true;
    // Where it cannot reach the first one, the spool's lock stops it.
    QTest::newRow("another runtime folder") << false;
}

void TerminationEndToEndTest::secondProcessLeavesTheFirstOnesFilesAlone()
{
    QFETCH(bool, sameRuntimeFolder);
    QProcessEnvironment environment = m_app->environment();
    if (!sameRuntimeFolder) {
        const QString runtime = m_places->filePath(QStringLiteral("other-run"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    QVERIFY(m_app->startAndAwait());
    const QByteArray job = testPattern(150000, 4);
    JobClient client(6632, job);
    client.holdOpen();
    client.start();
    QVERIFY(m_app->waitForPartialJob(job.size()));
    const QStringList before = filesIn(spoolDir());

    // Its exit code stands at -1 unless it ended normally.
    const ProcessResult second =
        runProcess(QStringLiteral(TARNOVA_BINARY), {}, ProcessOptions().environment(environment).timeout(30000));
    QVERIFY(second.finished);
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.output(), sameRuntimeFolder
                                  ? QStringLiteral("Tarnova is already running: it shows its window, this one ends\n")
                                  : QStringLiteral("Tarnova is already running (process %1) and owns %2: this "
                                                   "one ends\n")
                                        .arg(m_app->processId())
                                        .arg(spoolDir()));
    QCOMPARE(filesIn(spoolDir()), before);
    QCOMPARE(m_app->state(), QProcess::Running);

    // The first one's job is whole and prints.
    client.release();
    client.join();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
}

void TerminationEndToEndTest::refusedPrivateFolderWritesNothingOutsideIt_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("symlink") << "symlink";
    QTest::newRow("foreign owner") << "foreign owner";
}

void TerminationEndToEndTest::refusedPrivateFolderWritesNothingOutsideIt()
{
    QFETCH(QString, planted);
    const QString refused = spoolDir().chopped(1);
    const QString elsewhere = m_places->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    if (planted == QLatin1String("symlink")) {
        QVERIFY(QFile::link(elsewhere, refused));
    } else {
        QVERIFY(QDir().mkpath(refused));
        QVERIFY(::chown(QFile::encodeName(refused).constData(), otherUser, otherUser) == 0);
        QVERIFY(::chmod(QFile::encodeName(refused).constData(), 0700) == 0);
    }
    QVERIFY(m_app->startAndAwait());
    const QByteArray job = testPattern(40000, 5);
    sendJob(job);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    const QString lines = m_app->end();
    QCOMPARE(m_app->exitCode(), 0);

    // The spool was the runtime folder's; nothing went through what stood in the temporary folder, nor into the
    // folder the app was started in.
    QVERIFY(QFileInfo(m_app->runtimeDir() + QStringLiteral("/tarnova")).isDir());
    QCOMPARE(filesIn(elsewhere), QStringList());
    QCOMPARE(filesIn(refused), QStringList());
    QCOMPARE(filesIn(startedIn()), QStringList());
    QVERIFY2(!lines.contains(QStringLiteral("not opened")), qPrintable(lines));
}

void TerminationEndToEndTest::withoutAPrivateFolderNoJobsAreTakenButDiscoveryAnswers()
{
    const QString elsewhere = m_places->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::link(elsewhere, spoolDir().chopped(1)));
    QVERIFY(QFile::link(elsewhere, m_app->runtimeDir() + QStringLiteral("/tarnova")));
    QVERIFY(m_app->startAndAwait());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, 6632);
    QVERIFY(!client.waitForConnected(2000));
    QVERIFY(m_app->waitForLines(1, 5000));
    QCOMPARE(m_app->output().split(QLatin1Char('\n')).first(),
             QStringLiteral("TCP port 6632 not opened: no private spool folder, print jobs will not be received"));

    // The alert is open; the signal still ends the app the normal way.
    const QString lines = m_app->end();
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 0);
    QCOMPARE(lines.count(QStringLiteral("not opened")), 1);
    QCOMPARE(filesIn(elsewhere), QStringList());
    QCOMPARE(filesIn(startedIn()), QStringList());
}

void TerminationEndToEndTest::jobLargerThanTheSpoolIsResetAndTheAppGoesOn()
{
    // The temporary folder is a small file system of its own; the kept folder is elsewhere.
    QVERIFY(::mount("tmpfs", QFile::encodeName(m_app->tempDir()).constData(), "tmpfs", 0, "size=4m,mode=1777") == 0);
    QVERIFY(m_app->startAndAwait());
    QTcpSocket flood;
    flood.connectToHost(QHostAddress::LocalHost, 6632);
    QVERIFY(flood.waitForConnected(5000));
    flood.write(testPattern(16 * MiB, 6));
    QTRY_VERIFY_WITH_TIMEOUT(flood.state() == QAbstractSocket::UnconnectedState, 30000);
    QCOMPARE(flood.error(), QAbstractSocket::RemoteHostClosedError);
    QTRY_VERIFY(m_app->output().contains(QStringLiteral("connection reset")));
    QCOMPARE(m_app->partialJobs(), QStringList());
    QCOMPARE(m_app->state(), QProcess::Running);

    const QByteArray small = testPattern(300000, 7);
    sendJob(small);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == small);
    QTRY_COMPARE(filesIn(spoolDir()).filter(QStringLiteral("tmpPrint")), QStringList());
    QCOMPARE(m_app->end().count(QStringLiteral("connection reset")), 1);
    QCOMPARE(m_app->exitCode(), 0);
}

void TerminationEndToEndTest::theAppAndItsLprKilledDuringAnUploadPrintTheJobOnceAfterARestart()
{
    QVERIFY(m_app->startAndAwait());
    const QByteArray job = testPattern(96 * MiB, 10);
    JobClient client(6632, job);
    client.start();
    // Frozen while it takes the job in, the scheduler keeps the upload unfinished as the app and its lpr die.
    QVERIFY(awaitUpload(job.size()));
    m_heldScheduler = pid_t(m_cups.processId());
    QCOMPARE(::kill(m_heldScheduler, SIGSTOP), 0);
    const pid_t lpr = lprOf(m_app->processId());
    QVERIFY(lpr != 0);
    client.join();
    QVERIFY(m_app->sendSignal(SIGKILL));
    QCOMPARE(::kill(lpr, SIGKILL), 0);
    QVERIFY(m_app->waitForFinished());
    QVERIFY(resumeScheduler());
    QTRY_VERIFY(::kill(lpr, 0) != 0);
    QTRY_COMPARE(unfinishedJobs().size(), 1);
    const printers::CupsJob cut = unfinishedJobs().first();
    QVERIFY2(cut.reasons.contains(QLatin1String("job-incoming")), qPrintable(cut.reasons.join(u' ')));
    QVERIFY(jobs::isMarkedHandedOver(printFile()));

    QVERIFY(m_app->startAndAwait());
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 60000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QTRY_COMPARE_WITH_TIMEOUT(keptJobs(keptDir()), QStringList(), 20000);
    const QString lines = m_app->end();
    QVERIFY2(lines.contains(QStringLiteral("job handed to lpr before the app last ended was cut off in its upload, "
                                           "CaptureTar-%1 cancelled - it is sent again: %2\n")
                                .arg(cut.id)
                                .arg(printFile())),
             qPrintable(lines));
    QCOMPARE(unfinishedJobs(), QList<printers::CupsJob>());
    QCOMPARE(m_cups.capturedJobs().size(), 1);

    // The next start finds nothing more to send.
    QVERIFY(m_app->startAndAwait());
    QVERIFY2(!m_app->end().contains(QStringLiteral("earlier run")), qPrintable(m_app->output()));
    QCOMPARE(m_cups.capturedJobs().size(), 1);
}

void TerminationEndToEndTest::theSchedulerStoppedDuringAnUploadPrintsTheJobOnce()
{
    QVERIFY(m_app->startAndAwait());
    const QByteArray job = testPattern(96 * MiB, 11);
    JobClient client(6632, job);
    client.start();
    QVERIFY(awaitUpload(job.size()));
    m_cups.stop();
    client.join();
    QTRY_COMPARE_WITH_TIMEOUT(keptJobs(keptDir()).size(), 1, 20000);

    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 60000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QTRY_COMPARE_WITH_TIMEOUT(keptJobs(keptDir()), QStringList(), 20000);
    // What the scheduler had of the cut upload never prints.
    QTest::qWait(3000);
    QCOMPARE(m_cups.capturedJobs().size(), 1);
    const QString lines = m_app->end();
    QCOMPARE(lines.count(QStringLiteral("kept job handed to CaptureTar: ")), 1);
    // The scheduler keeps the part it had as a job with no document, which never prints.
    const QList<printers::CupsJob> cut = unfinishedJobs();
    QCOMPARE(cut.size(), 1);
    QCOMPARE(cut.first().documents, 0);
}

void TerminationEndToEndTest::aJobHandedOverBeforeARestartPrintsOnlyWhenThePrintSystemNeverGotIt_data()
{
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<int>("printed");
    QTest::addColumn<QString>("line");
    // The time is the test's own, as the hand-over would have begun just before it.
    const QByteArray began = "queue CaptureTar\nbegan NOW\n";
    QTest::newRow("never queued") << began << 1 << "never reached the print system - it is sent again:";
    QTest::newRow("lpr succeeded") << began + "lpr succeeded\n" << 0 << "job removed, handed to lpr before";
    // A mark of the former kind tells nothing more: the job may have printed.
    QTest::newRow("former mark") << QByteArray() << 0 << "job removed, handed to lpr before";
}

void TerminationEndToEndTest::aJobHandedOverBeforeARestartPrintsOnlyWhenThePrintSystemNeverGotIt()
{
    QFETCH(QByteArray, mark);
    QFETCH(int, printed);
    QFETCH(QString, line);
    // What a run killed while its lpr ran leaves, with no job of that name in the print system.
    const QByteArray job = testPattern(5000, 12);
    QVERIFY(QDir().mkpath(spoolDir() + QStringLiteral(".handed")));
    QVERIFY(::chmod(QFile::encodeName(spoolDir()).constData(), 0700) == 0);
    QVERIFY(writeFile(printFile(), job));
    // The scheduler lists some finished jobs without their names, and such a job might be this one: there are none.
    const ProcessResult purged = runProcess(QStringLiteral("cancel"), {QStringLiteral("-a"), QStringLiteral("-x")});
    QVERIFY2(purged.exitCode == 0, qPrintable(purged.errors()));
    QVERIFY(writeFile(spoolDir() + QStringLiteral(".handed/tmpPrint.txt"),
                      QByteArray(mark).replace("NOW", QByteArray::number(QDateTime::currentMSecsSinceEpoch()))));

    QVERIFY(m_app->startAndAwait());
    QTRY_VERIFY2(m_app->output().contains(line), qPrintable(m_app->output()));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), printed, 30000);
    QTest::qWait(1000);
    const QString lines = m_app->end();
    QCOMPARE(m_cups.capturedJobs().size(), printed);
    if (printed != 0)
        QVERIFY(m_cups.capturedJobs().first() == job);
    QVERIFY(!QFile::exists(printFile()));
    QVERIFY(!QFile::exists(spoolDir() + QStringLiteral(".handed/tmpPrint.txt")));
    QCOMPARE(keptJobs(keptDir()), QStringList());
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TerminationEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_termination_e2e.moc"
