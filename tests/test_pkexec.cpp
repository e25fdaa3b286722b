// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/ShellQuote.h"
#include "exec/helper.h"
#include "platform/Factory.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/Namespaces.h"
#include "support/TestProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

// The administrator path through the real pkexec, for a normal user, with a system bus and polkitd of the test's own
// in a private mount namespace: the machine's /etc, /run and print system stay as they are.
class PkexecTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void allowedCommandRunsAsRootAndPassesItsStatus_data();
    void allowedCommandRunsAsRootAndPassesItsStatus();
    void deniedCommandFailsWithADescription();
    void queueIsCreatedThroughPkexec();
    void connectionsAreAcceptedWhileTheCommandWaits();

private:
    bool mountTmpfs(const char* path);
    QString probe(const QStringList& arguments);

    // Started in initTestCase before its socket path is used, since that path is bind mounted over
    // the standard one.
    CupsFixture m_cups;
    // The bus and polkitd are members so that both outlive initTestCase and serve the tests after
    // it.
    QProcess m_bus;
    QProcess m_polkitd;
    // The reason for the last failed set-up step, filled in by mountTmpfs or
    // enterPrivateNamespaces for the skip or failure message.
    QString m_why;
};

// Allows pkexec for everything except command lines that ask to be denied.
const char* const rule = R"(polkit.addRule(function(action, subject) {
    if (action.id != "org.freedesktop.policykit.exec") return polkit.Result.NOT_HANDLED;
    if (action.lookup("command_line").indexOf("deny-me") >= 0) return polkit.Result.NO;
    return polkit.Result.YES;
});
)";

// Returns false with the reason from errno in m_why. The caller joins two calls with &&, so the
// first failure ends the chain and its reason is not overwritten.
bool PkexecTest::mountTmpfs(const char* path)
{
    // Mode 0755 lets other users pass through the folder, while only its owner can add files to
    // it.
    if (::mount("tmpfs", path, "tmpfs", 0, "mode=0755") == 0)
        return true;
    m_why =
        QStringLiteral("mount tmpfs on %1: %2").arg(QLatin1String(path), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

void PkexecTest::initTestCase()
{
    // A missing program skips the tests instead of failing them: the machine then lacks the means,
    // which says nothing about the code.
    for (const char* program : {"/usr/bin/pkexec", "/usr/lib/polkit-1/polkitd", "/usr/bin/dbus-daemon",
                                "/usr/bin/dbus-send", "/usr/sbin/runuser"}) {
        if (!QFile::exists(QLatin1String(program)))
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(program))));
    }
    // Has to come before the first mount, or the tmpfs mounts below would cover folders the
    // machine itself uses.
    if (!enterPrivateNamespaces(&m_why))
        QSKIP(qPrintable(m_why));
    // A mount needs a folder that exists to be mounted on, and this one is not made here.
    if (!QFileInfo(QStringLiteral("/etc/polkit-1/rules.d")).isDir())
        QSKIP("polkit has no rules folder here");
    // Over all of /run, so the folders the bus and the scheduler socket need are made on the tmpfs, not on the machine.
    QVERIFY2(mountTmpfs("/etc/polkit-1/rules.d") && mountTmpfs("/run"), qPrintable(m_why));
    // Made after the mount over /run, which would hide folders made earlier.
    QVERIFY(QDir().mkpath(QStringLiteral("/run/dbus")) && QDir().mkpath(QStringLiteral("/run/cups")));
    // polkit goes through rules files in name order and takes the first answer given, so the 00-
    // prefix puts this rule ahead of the ones installed with the system.
    QFile rules(QStringLiteral("/etc/polkit-1/rules.d/00-tarnova-test.rules"));
    QVERIFY(rules.open(QIODevice::WriteOnly));
    rules.write(rule);
    rules.close();

    // pkexec clears the environment, so the command finds the scheduler only at its standard socket.
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // The vusb scheme needs a backend of that name before queueIsCreatedThroughPkexec can add a
    // queue with a vusb address.
    QVERIFY(
        m_cups.installBackend(QStringLiteral("vusb"), QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-backend")));
    // A bind mount of a socket needs a file as its target, so an empty one is made first and then
    // covered by the scheduler's socket.
    QFile socket(QStringLiteral("/run/cups/cups.sock"));
    QVERIFY(socket.open(QIODevice::WriteOnly));
    socket.close();
    QVERIFY(::mount(QFile::encodeName(m_cups.socketPath()).constData(), "/run/cups/cups.sock", nullptr, MS_BIND,
                    nullptr) == 0);

    m_bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With --nofork the daemon stays the direct child of this QProcess, so stopping m_bus stops
    // the bus itself and not a parent that has already ended.
    m_bus.start(QStringLiteral("/usr/bin/dbus-daemon"),
                {QStringLiteral("--system"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    QVERIFY(m_bus.waitForStarted(10000));
    // One limit of 30 seconds covers both waits: what the socket takes is no longer there for
    // polkitd's name.
    QDeadlineTimer deadline(30000);
    // polkitd connects to the bus as it starts, so the socket has to exist first.
    while (!QFile::exists(QStringLiteral("/run/dbus/system_bus_socket")) && !deadline.hasExpired())
        QThread::msleep(20);
    m_polkitd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_polkitd.start(QStringLiteral("/usr/lib/polkit-1/polkitd"), {QStringLiteral("--no-debug")});
    QVERIFY(m_polkitd.waitForStarted(10000));
    // Until polkitd owns its name the bus would start one of its own on the first request.
    while (!deadline.hasExpired()) {
        // The question goes to the bus itself, and NameHasOwner only reports: it does not start
        // the service it asks about.
        const ProcessResult ask = runProcess(
            QStringLiteral("/usr/bin/dbus-send"),
            {QStringLiteral("--system"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
             QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
             QStringLiteral("string:org.freedesktop.PolicyKit1")},
            ProcessOptions().timeout(10000));
        if (ask.out.contains("boolean true"))
            return;
        QVERIFY(m_polkitd.state() == QProcess::Running);
        QThread::msleep(50);
    }
    // Reached only once the deadline has passed, since the loop returns as soon as the name is
    // owned.
    QFAIL("polkitd did not take its name on the bus");
}

// polkitd goes before the bus it is connected to, and the scheduler last.
void PkexecTest::cleanupTestCase()
{
    stopProcess(m_polkitd);
    stopProcess(m_bus);
    m_cups.stop();
}

// Runs the probe program as nobody, so that pkexec has a normal user to raise to root. The -- ends
// runuser's own options; without it an argument such as -u could be taken for one of them. The
// tests expect "true" or "false" on the first line of the report, then the command's output or the
// error text.
QString PkexecTest::probe(const QStringList& arguments)
{
    return runProcess(QStringLiteral("/usr/sbin/runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                                  QStringLiteral(TARNOVA_ADMIN_PROBE)} +
                          arguments)
        .output();
}

void PkexecTest::allowedCommandRunsAsRootAndPassesItsStatus_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("report");
    // The program is a plain path, but its arguments are shell text. That is why 'exit 3' below
    // carries its own single quotes: without them sh -c would get only exit as its script, and 3
    // as a separate argument.
    QTest::newRow("runs as root") << QStringList{"/usr/bin/id", "-u"} << "true\n0\n";
    // With nothing on the error stream, the report falls back to a sentence with the status.
    QTest::newRow("exit status comes through")
        << QStringList{"/bin/sh", "-c", "'exit 3'"} << "false\nThe command exited with status 3.";
    // Error text takes the place of the status sentence, and the newline that echo adds is gone
    // from the report.
    QTest::newRow("error text comes through")
        << QStringList{"/bin/sh", "-c", "'echo \"no such queue\" >&2; exit 1'"} << "false\nno such queue";
}

void PkexecTest::allowedCommandRunsAsRootAndPassesItsStatus()
{
    QFETCH(QStringList, command);
    QFETCH(QString, report);
    QCOMPARE(probe(command), report);
}

void PkexecTest::deniedCommandFailsWithADescription()
{
    // The argument deny-me puts the word in the command line, where the polkit rule looks for it
    // and answers NO.
    const QString report = probe({QStringLiteral("/bin/echo"), QStringLiteral("deny-me")});
    QVERIFY2(report.startsWith(QLatin1String("false\n")), qPrintable(report));
    QVERIFY2(report.contains(QLatin1String("Not authorized")), qPrintable(report));
}

void PkexecTest::queueIsCreatedThroughPkexec()
{
    // The address is quoted because of its &, at which a shell would end the command and cut off
    // Opt=BXVG.
    const QString report =
        probe({QStringLiteral("/usr/sbin/lpadmin"), QStringLiteral("-p"), QStringLiteral("'PkexecTar'"),
               QStringLiteral("-v"), QStringLiteral("'vusb://P/1&Opt=BXVG'"), QStringLiteral("-o"),
               QStringLiteral("printer-is-shared=false"), QStringLiteral("-E")});
    QVERIFY2(report.startsWith(QLatin1String("true\n")), qPrintable(report));
    // Asks the scheduler from outside the probe, so the queue must really exist with its address
    // whole, and not merely be reported as made.
    QCOMPARE(runTool(QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("PkexecTar")}).trimmed(),
             QStringLiteral("device for PkexecTar: vusb://P/1&Opt=BXVG"));
}

// The order is the test: start the command, connect, see the connection accepted with no answer
// yet, and only then let the command end.
void PkexecTest::connectionsAreAcceptedWhileTheCommandWaits()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file does not exist yet. Making it later is what releases the waiting root command.
    const QString answered = dir.filePath(QStringLiteral("answered"));
    platform::AdministratorShellSettings settings;
    settings.pkexec = QStringLiteral("/usr/bin/pkexec");
    const auto shell = platform::makeAdministratorShell(settings);

    QObject context;
    int calls = 0;
    bool ok = false;
    QString output;
    // The root command stands for the time the password dialog stays open: it ends once the file is there, or gives
    // up after about twenty seconds, so a shell that waits inside run() fails the test instead of hanging it.
    helper::runProcessAsAdministrator(
        *shell, QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         exec::shellQuote(
             QStringLiteral(
                 "i=0; while [ ! -e %1 ] && [ $i -lt 1000 ]; do sleep 0.02; i=$((i+1)); done; /usr/bin/id -u")
                 .arg(exec::shellQuote(answered)))},
        &context, [&](bool gotOk, const QString& gotOutput, const std::optional<QString>&) {
            ++calls;
            ok = gotOk;
            output = gotOutput;
        });

    QTcpServer server;
    // Port 0 lets the system choose a free port, which the client then reads from the server.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QSignalSpy accepted(&server, &QTcpServer::newConnection);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QTRY_COMPARE(accepted.count(), 1);
    // Still no answer, so the connection was accepted while the command was waiting and not after
    // it.
    QCOMPARE(calls, 0);

    QVERIFY(writeFile(answered, {}));
    // The 30 seconds exceed the 1000 rounds of 0.02 seconds the command waits at most, so even a
    // command that gave up would still be heard.
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
    QVERIFY(ok);
    // The output of id -u: 0 shows that the command ran as root.
    QCOMPARE(output, QStringLiteral("0\n"));
}

QTEST_GUILESS_MAIN(PkexecTest)
#include "test_pkexec.moc"
