// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ResourceLimits.h"
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/Namespaces.h"
#include "support/TestProcess.h"
#include "support/UnixAddress.h"

#include <QDir>
#include <QtTest>

#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

const QString handedOver = QStringLiteral("Tarnova is already running: it shows its window, this one ends\n");

// A connection to the socket at `path` that the test holds open and never speaks on; -1 when none was made.
int connectTo(const QString& path)
{
    sockaddr_un address;
    if (!unixAddress(path, &address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

int openDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

} // namespace

// The built app and its instance socket, inside private namespaces against a private cupsd: a program that is no
// Tarnova on the socket's path does not keep the app from starting, and idle connections to it cost it little.
class InstanceEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aStrangerOnTheInstanceSocketDoesNotKeepTheAppFromServing();
    void manyIdleConnectionsHoldFewDescriptors();

private:
    QString socketPath() const { return m_app->runtimeDir() + QStringLiteral("/tarnova/instance.socket"); }
    void expectAJobToPrint();

    CupsFixture m_cups;
    std::optional<AppProcess> m_app;
};

void InstanceEndToEndTest::initTestCase()
{
    QString why;
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(attachCapturePrinter(m_cups, &why), qPrintable(why));
    // The test's own connections need descriptors too.
    platform::raiseOpenFileLimit();
    rlimit limit{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
    if (limit.rlim_cur < 4000)
        QSKIP("fewer than 4000 descriptors for the test's own connections");
}

void InstanceEndToEndTest::init()
{
    AppProcess& app = m_app.emplace();
    QVERIFY(app.isValid());
    writeFinishedSetup(app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
}

void InstanceEndToEndTest::cleanup()
{
    m_app.reset();
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

void InstanceEndToEndTest::expectAJobToPrint()
{
    const qsizetype printed = m_cups.capturedJobs().size();
    const QByteArray job(5000, 'j');
    const ProcessResult sent = sendJob(job);
    QVERIFY(sent.finished);
    QCOMPARE(sent.exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), printed + 1, 30000);
    QVERIFY(m_cups.capturedJobs().last() == job);
}

void InstanceEndToEndTest::aStrangerOnTheInstanceSocketDoesNotKeepTheAppFromServing()
{
    QVERIFY(QDir().mkpath(m_app->runtimeDir() + QStringLiteral("/tarnova")));
    QVERIFY(QFile::setPermissions(m_app->runtimeDir() + QStringLiteral("/tarnova"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // It takes every connection and answers each with a line of its own; it leaves the path as it is when it ends.
    QProcess stranger;
    stranger.start(QStringLiteral("socat"), {QStringLiteral("UNIX-LISTEN:%1,fork,unlink-close=0").arg(socketPath()),
                                             QStringLiteral("EXEC:echo hello")});
    QVERIFY(stranger.waitForStarted(10000));
    QTRY_VERIFY(QFileInfo(socketPath()).exists());

    QVERIFY(m_app->startAndAwait());
    expectAJobToPrint();
    QVERIFY2(m_app->output().startsWith(socketPath() + QStringLiteral(": a program that does not answer as Tarnova "
                                                                      "listens there, this start takes the socket "
                                                                      "over\n")),
             qPrintable(m_app->output()));

    // The path is the app's now: a later start hands over to it, as between any two starts.
    const ProcessResult second = runProcess(QStringLiteral(TARNOVA_BINARY), {},
                                            ProcessOptions().environment(m_app->environment()).timeout(60000));
    QVERIFY2(second.finished, "the second start did not end");
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.output(), handedOver);
    QCOMPARE(m_app->state(), QProcess::Running);
    stranger.kill();
    stranger.waitForFinished(5000);
}

void InstanceEndToEndTest::manyIdleConnectionsHoldFewDescriptors()
{
    QVERIFY(m_app->startAndAwait());
    const qint64 pid = m_app->processId();
    const int before = openDescriptors(pid);
    QVERIFY(before > 0);

    std::vector<int> idle;
    for (int i = 0; i < 3000; ++i) {
        const int fd = connectTo(socketPath());
        QVERIFY2(fd >= 0, qPrintable(QStringLiteral("connection %1").arg(i)));
        idle.push_back(fd);
    }
    // The app has taken them all in: a job and a later start go through them.
    expectAJobToPrint();
    const ProcessResult second = runProcess(QStringLiteral(TARNOVA_BINARY), {},
                                            ProcessOptions().environment(m_app->environment()).timeout(60000));
    QVERIFY2(second.finished, "the second start did not end");
    QCOMPARE(second.output(), handedOver);
    // A few descriptors of a job may linger for a moment; the connections are capped far below their number.
    const int during = openDescriptors(pid);
    QVERIFY2(during <= before + 8 + 16,
             qPrintable(QStringLiteral("%1 descriptors, %2 before").arg(during).arg(before)));
    for (const int fd : idle)
        ::close(fd);
    QCOMPARE(m_app->state(), QProcess::Running);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    InstanceEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_instance_e2e.moc"
