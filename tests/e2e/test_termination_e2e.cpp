// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CupsFixture.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"

#include <QDir>
#include <QNetworkDatagram>
#include <QSettings>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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

QStringList partialJobs(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral(".job-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// The built app, ended by signals and restarted, against a private cupsd inside private network and mount
// namespaces. Every start has folders of its own: home, temporary, runtime and state.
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
    void secondProcessLeavesTheFirstOnesFilesAlone();
    void refusedPrivateFolderWritesNothingOutsideIt_data();
    void refusedPrivateFolderWritesNothingOutsideIt();
    void withoutAPrivateFolderNoJobsAreTakenButDiscoveryAnswers();
    void jobLargerThanTheSpoolIsResetAndTheAppGoesOn();

private:
    void startApp(QProcess& app);
    bool ready(QProcess& app);
    QByteArray askDiscovery(QProcess& app);
    // Ends the app with `signal` (none: it is ending already); its whole standard output.
    QString endApp(QProcess& app, int signal = SIGTERM);
    QString output(QProcess& app);
    QString spoolDir() const { return m_run->filePath(QStringLiteral("tmp/tarnova-%1/").arg(::getuid())); }
    QString keptDir() const { return m_run->filePath(QStringLiteral("state/Tarnova/kept/")); }
    void sendJob(const QByteArray& job);

    CupsFixture m_cups;
    std::unique_ptr<QTemporaryDir> m_run;
    QProcess m_app;
    QHash<QProcess*, QByteArray> m_output;
};

void TerminationEndToEndTest::initTestCase()
{
    QString why;
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    // As in the other end-to-end tests: a backend folder of this namespace's own that holds the backend, and a
    // vendor backend that lists the capture printer, so that start-up neither installs nor alerts.
    QVERIFY(::mount("tmpfs", "/usr/lib/cups/backend", "tmpfs", 0, "mode=0755") == 0);
    QFile backend(QStringLiteral("/usr/lib/cups/backend/vusb"));
    QVERIFY(backend.open(QIODevice::WriteOnly));
    backend.close();
    QVERIFY2(::mount("tmpfs", "/opt", "tmpfs", 0, "mode=0755") == 0, "cannot mount a tmpfs over /opt");
    QVERIFY(QDir().mkpath(QStringLiteral("/opt/velmora/backend")));
    QVERIFY(QFile::copy(QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-capture"),
                        QStringLiteral("/opt/velmora/backend/vusb")));
    QVERIFY(QFile::setPermissions(QStringLiteral("/opt/velmora/backend/vusb"), programMode));
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(QStringLiteral("CaptureTar")));
}

void TerminationEndToEndTest::init()
{
    m_run = std::make_unique<QTemporaryDir>();
    QVERIFY(m_run->isValid());
    for (const char* sub : {"home", "tmp", "run", "state", "cwd"})
        QVERIFY(QDir().mkpath(m_run->filePath(QLatin1String(sub))));
    QVERIFY(::chmod(QFile::encodeName(m_run->filePath(QStringLiteral("run"))).constData(), 0700) == 0);
    QSettings store(m_run->filePath(QStringLiteral("home/.config/Tarnova/Tarnova.conf")), QSettings::IniFormat);
    store.setValue(QStringLiteral("selectedPrinterName"), QStringLiteral("Capture Printer"));
    store.setValue(QStringLiteral("selectedPrinterBackend"), QStringLiteral("capture:/"));
    store.setValue(QStringLiteral("selectedPrinterIntName"), QStringLiteral("CaptureTar"));
    store.setValue(QStringLiteral("setupComplete"), true);
}

void TerminationEndToEndTest::cleanup()
{
    if (m_app.state() != QProcess::NotRunning) {
        m_app.terminate();
        if (!m_app.waitForFinished(60000)) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
    }
    if (runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QLatin1String("not running")))
        QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
    const QString mounted = m_run->filePath(QStringLiteral("tmp"));
    ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
    m_run.reset();
    m_output.clear();
}

void TerminationEndToEndTest::startApp(QProcess& app)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_run->filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("TMPDIR"), m_run->filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_run->filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_run->filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(m_run->filePath(QStringLiteral("cwd")));
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(QStringLiteral(TARNOVA_BINARY), {});
    QVERIFY(app.waitForStarted(10000));
}

// Asks until the app answers: it opens its UDP socket once start-up is through.
QByteArray TerminationEndToEndTest::askDiscovery(QProcess& app)
{
    QUdpSocket client;
    client.bind(QHostAddress::LocalHost, 0);
    for (int attempt = 0; attempt < 100 && app.state() == QProcess::Running; ++attempt) {
        client.writeDatagram("tarnova:list", QHostAddress::LocalHost, 6632);
        if (client.waitForReadyRead(200)) {
            const QNetworkDatagram reply = client.receiveDatagram();
            if (reply.senderPort() == 6632)
                return reply.data();
        }
    }
    return QByteArray();
}

bool TerminationEndToEndTest::ready(QProcess& app)
{
    return askDiscovery(app).startsWith("tarnova:Capture Printer@");
}

QString TerminationEndToEndTest::output(QProcess& app)
{
    m_output[&app] += app.readAllStandardOutput();
    return QString::fromUtf8(m_output.value(&app));
}

QString TerminationEndToEndTest::endApp(QProcess& app, int signal)
{
    if (signal != 0 && app.state() == QProcess::Running)
        ::kill(pid_t(app.processId()), signal);
    if (!app.waitForFinished(60000))
        return QStringLiteral("(still running)");
    return output(app);
}

void TerminationEndToEndTest::sendJob(const QByteArray& job)
{
    JobClient client(6632, job);
    client.start();
    client.join();
    QVERIFY(client.connected());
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
    startApp(m_app);
    QVERIFY(ready(m_app));
    JobClient client(6632, testPattern(200000, 1));
    client.holdOpen();
    client.start();
    QTRY_VERIFY(client.sent());
    QTRY_COMPARE_WITH_TIMEOUT(partialJobs(spoolDir()).size(), 1, 10000);
    // The whole job has reached its file before the signal comes.
    QTRY_COMPARE(QFileInfo(spoolDir() + partialJobs(spoolDir()).first()).size(), qint64(200000));

    const QString lines = endApp(m_app, signal);
    QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app.exitCode(), 0);
    QVERIFY2(lines.contains(name + QStringLiteral(": quitting\n")), qPrintable(lines));
    QVERIFY2(lines.contains(QStringLiteral("127.0.0.1: connection closed, partial job of 200000 bytes discarded\n")),
             qPrintable(lines));
    QTRY_VERIFY(client.closedByServer());
    QCOMPARE(partialJobs(spoolDir()), QStringList());
    QCOMPARE(m_cups.capturedJobs().size(), 0);

    // The next start finds nothing to clear up.
    QProcess next;
    startApp(next);
    QVERIFY(ready(next));
    const QString nextLines = endApp(next);
    QCOMPARE(next.exitCode(), 0);
    QVERIFY2(!nextLines.contains(QStringLiteral("earlier run")), qPrintable(nextLines));
    QCOMPARE(partialJobs(spoolDir()), QStringList());
}

void TerminationEndToEndTest::keptJobsOfAnEarlierRunPrintAfterARestart()
{
    m_cups.stop();
    startApp(m_app);
    QVERIFY(ready(m_app));
    const QByteArray first = testPattern(1024 * 1024 + 1, 2);
    const QByteArray second = testPattern(3000, 3);
    sendJob(first);
    QTRY_COMPARE_WITH_TIMEOUT(keptJobs(keptDir()).size(), 1, 20000);
    sendJob(second);
    QTRY_COMPARE_WITH_TIMEOUT(keptJobs(keptDir()).size(), 2, 20000);
    const QString lines = endApp(m_app);
    QCOMPARE(m_app.exitCode(), 0);
    QVERIFY2(lines.contains(QStringLiteral("lpr failed CaptureTar 1 the print scheduler is not running ") + spoolDir() +
                            QStringLiteral("tmpPrint.txt\n")),
             qPrintable(lines));
    QCOMPARE(keptJobs(keptDir()), (QStringList{QStringLiteral("job-0000000001"), QStringLiteral("job-0000000002")}));

    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QProcess next;
    startApp(next);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 60000);
    QVERIFY(m_cups.capturedJobs() == (QList<QByteArray>{first, second}));
    QTRY_COMPARE_WITH_TIMEOUT(keptJobs(keptDir()), QStringList(), 20000);
    QVERIFY2(output(next).contains(QStringLiteral("2 kept jobs from before wait in %1").arg(keptDir())),
             qPrintable(output(next)));
    QCOMPARE(endApp(next).contains(QStringLiteral("kept in")), false);
    QCOMPARE(m_cups.capturedJobs().size(), 2);
}

void TerminationEndToEndTest::terminationWaitsForAnLprTheSchedulerHoldsUp()
{
    startApp(m_app);
    QVERIFY(ready(m_app));
    // A scheduler that takes the connection and does not answer, as a stalled one does.
    const auto scheduler = pid_t(m_cups.processId());
    QVERIFY(scheduler > 0);
    QCOMPARE(::kill(scheduler, SIGSTOP), 0);
    auto goOn = qScopeGuard([scheduler] { ::kill(scheduler, SIGCONT); });
    const QByteArray job = testPattern(500000, 8);
    sendJob(job);
    const QString file = spoolDir() + QStringLiteral("tmpPrint.txt");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(spoolDir() + QStringLiteral(".handed/tmpPrint.txt")), 20000);

    QCOMPARE(::kill(pid_t(m_app.processId()), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        output(m_app).contains(
            QStringLiteral("the app ends once lpr for CaptureTar has answered, in 30 s at most: %1\n").arg(file)),
        20000);
    goOn.dismiss();
    QCOMPARE(::kill(scheduler, SIGCONT), 0);
    const QString lines = endApp(m_app, 0);
    QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app.exitCode(), 0);
    QVERIFY2(!lines.contains(QStringLiteral("still running as the app ends")), qPrintable(lines));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QCOMPARE(keptJobs(keptDir()), QStringList());
    QVERIFY(!QFile::exists(file));
}

void TerminationEndToEndTest::secondSignalEndsTheWaitAndLeavesTheLprToFinish()
{
    startApp(m_app);
    QVERIFY(ready(m_app));
    const auto scheduler = pid_t(m_cups.processId());
    QVERIFY(scheduler > 0);
    QCOMPARE(::kill(scheduler, SIGSTOP), 0);
    auto goOn = qScopeGuard([scheduler] { ::kill(scheduler, SIGCONT); });
    const QByteArray job = testPattern(400000, 9);
    sendJob(job);
    const QString file = spoolDir() + QStringLiteral("tmpPrint.txt");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(spoolDir() + QStringLiteral(".handed/tmpPrint.txt")), 20000);
    QCOMPARE(::kill(pid_t(m_app.processId()), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(output(m_app).contains(QStringLiteral("the app ends once lpr")), 20000);

    const QString lines = endApp(m_app, SIGINT);
    QCOMPARE(m_app.exitCode(), 0);
    QVERIFY2(lines.contains(QStringLiteral("lpr for CaptureTar still running as the app ends: it is left to finish, "
                                           "%1 is not kept\n")
                                .arg(file)),
             qPrintable(lines));
    QCOMPARE(keptJobs(keptDir()), QStringList());

    // The lpr outlives the app and prints the job.
    goOn.dismiss();
    QCOMPARE(::kill(scheduler, SIGCONT), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);

    // The next start does not print it again.
    QProcess next;
    startApp(next);
    QVERIFY(ready(next));
    QTRY_VERIFY2(output(next).contains(QStringLiteral("job removed, handed to lpr before the app last ended: ") + file),
                 qPrintable(output(next)));
    QCOMPARE(keptJobs(keptDir()), QStringList());
    QVERIFY(!QFile::exists(file));
    const QString nextLines = endApp(next);
    QCOMPARE(next.exitCode(), 0);
    QVERIFY2(!nextLines.contains(QStringLiteral("kept job")), qPrintable(nextLines));
    QCOMPARE(m_cups.capturedJobs().size(), 1);
}

void TerminationEndToEndTest::secondProcessLeavesTheFirstOnesFilesAlone()
{
    startApp(m_app);
    QVERIFY(ready(m_app));
    const QByteArray job = testPattern(150000, 4);
    JobClient client(6632, job);
    client.holdOpen();
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(partialJobs(spoolDir()).size(), 1, 10000);
    QTRY_COMPARE(QFileInfo(spoolDir() + partialJobs(spoolDir()).first()).size(), qint64(job.size()));
    const QStringList before = filesIn(spoolDir());

    QProcess second;
    startApp(second);
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(output(second), QStringLiteral("Tarnova is already running (process %1) and owns %2: this one ends\n")
                                 .arg(m_app.processId())
                                 .arg(spoolDir()));
    QCOMPARE(filesIn(spoolDir()), before);
    QCOMPARE(m_app.state(), QProcess::Running);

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
    const QString elsewhere = m_run->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    if (planted == QLatin1String("symlink")) {
        QVERIFY(QFile::link(elsewhere, refused));
    } else {
        QVERIFY(QDir().mkpath(refused));
        QVERIFY(::chown(QFile::encodeName(refused).constData(), otherUser, otherUser) == 0);
        QVERIFY(::chmod(QFile::encodeName(refused).constData(), 0700) == 0);
    }
    startApp(m_app);
    QVERIFY(ready(m_app));
    const QByteArray job = testPattern(40000, 5);
    sendJob(job);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    const QString lines = endApp(m_app);
    QCOMPARE(m_app.exitCode(), 0);

    // The spool was the runtime folder's; nothing went through what stood in the temporary folder, nor into the
    // folder the app was started in.
    QVERIFY(QFileInfo(m_run->filePath(QStringLiteral("run/tarnova"))).isDir());
    QCOMPARE(filesIn(elsewhere), QStringList());
    QCOMPARE(filesIn(refused), QStringList());
    QCOMPARE(filesIn(m_run->filePath(QStringLiteral("cwd"))), QStringList());
    QVERIFY2(!lines.contains(QStringLiteral("not opened")), qPrintable(lines));
}

void TerminationEndToEndTest::withoutAPrivateFolderNoJobsAreTakenButDiscoveryAnswers()
{
    const QString elsewhere = m_run->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::link(elsewhere, spoolDir().chopped(1)));
    QVERIFY(QFile::link(elsewhere, m_run->filePath(QStringLiteral("run/tarnova"))));
    startApp(m_app);
    QVERIFY(ready(m_app));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, 6632);
    QVERIFY(!client.waitForConnected(2000));
    QTRY_VERIFY(output(m_app).contains(QLatin1Char('\n')));
    QCOMPARE(output(m_app).split(QLatin1Char('\n')).first(),
             QStringLiteral("TCP port 6632 not opened: no private spool folder, print jobs will not be received"));

    // The alert is open; the signal still ends the app the normal way.
    const QString lines = endApp(m_app);
    QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app.exitCode(), 0);
    QCOMPARE(lines.count(QStringLiteral("not opened")), 1);
    QCOMPARE(filesIn(elsewhere), QStringList());
    QCOMPARE(filesIn(m_run->filePath(QStringLiteral("cwd"))), QStringList());
}

void TerminationEndToEndTest::jobLargerThanTheSpoolIsResetAndTheAppGoesOn()
{
    // The temporary folder is a small file system of its own; the kept folder is elsewhere.
    QVERIFY(::mount("tmpfs", QFile::encodeName(m_run->filePath(QStringLiteral("tmp"))).constData(), "tmpfs", 0,
                    "size=4m,mode=1777") == 0);
    startApp(m_app);
    QVERIFY(ready(m_app));
    QTcpSocket flood;
    flood.connectToHost(QHostAddress::LocalHost, 6632);
    QVERIFY(flood.waitForConnected(5000));
    flood.write(testPattern(16 * 1024 * 1024, 6));
    QTRY_VERIFY_WITH_TIMEOUT(flood.state() == QAbstractSocket::UnconnectedState, 30000);
    QCOMPARE(flood.error(), QAbstractSocket::RemoteHostClosedError);
    QTRY_VERIFY(output(m_app).contains(QStringLiteral("connection reset")));
    QCOMPARE(partialJobs(spoolDir()), QStringList());
    QCOMPARE(m_app.state(), QProcess::Running);

    const QByteArray small = testPattern(300000, 7);
    sendJob(small);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == small);
    QTRY_COMPARE(filesIn(spoolDir()).filter(QStringLiteral("tmpPrint")), QStringList());
    QCOMPARE(endApp(m_app).count(QStringLiteral("connection reset")), 1);
    QCOMPARE(m_app.exitCode(), 0);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TerminationEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_termination_e2e.moc"
