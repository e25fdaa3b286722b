// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/XSession.h"

#include "support/TestProcess.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Filled by XSession::run() and read through unavailable() and failed(). The first says why there
// is no X display for the test, the second why the desktop on that display did not come up; empty
// means no trouble.
QString unavailableReason;
QString failedReason;

// Xvfb with one screen of `geometry`, on the display it names itself; stopped by its PID.
class XServer
{
public:
    XServer() = default;
    ~XServer() { stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool start(const QString& geometry, QString* why);
    void stop();
    QString display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QString m_display;
};

// Spawns Xvfb with the write end of a pipe as descriptor 3 and waits for it to write its display
// number there. On failure `why` is set and no server is left running.
bool XServer::start(const QString& geometry, QString* why)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        *why = QStringLiteral("Xvfb is not installed");
        return false;
    }
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        *why = QStringLiteral("no pipe");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end moves to fd 3 without close-on-exec, for -displayfd.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const QByteArray program = QFile::encodeName(xvfb);
    const QByteArray screen = geometry.toLatin1();
    // posix_spawn needs the closing null pointer. The strings belong to `program` and `screen`,
    // which therefore have to outlive the call.
    const std::array<const char*, 9> argv = {program.constData(), "-displayfd", "3",   "-screen", "0",
                                             screen.constData(),  "-nolisten",  "tcp", nullptr};
    const int spawned =
        ::posix_spawn(&m_pid, program.constData(), &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The result is an error number, 0 for success. Resetting m_pid keeps stop() from signalling a
    // process that does not exist.
    if (spawned != 0) {
        ::close(fds[0]);
        m_pid = -1;
        *why = QStringLiteral("Xvfb did not start");
        return false;
    }
    QByteArray number;
    pollfd readable{fds[0], POLLIN, 0};
    // Stops at the newline, at end of file or after 30 seconds of silence. End of file can arrive
    // because the parent's write end is already closed.
    while (!number.endsWith('\n') && ::poll(&readable, 1, 30000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    ::close(fds[0]);
    // A number without its newline may be incomplete, so it is refused and the server stopped.
    if (!number.endsWith('\n')) {
        *why = QStringLiteral("Xvfb named no display");
        stop();
        return false;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return true;
}

// waitpid() blocks until Xvfb is gone and leaves no zombie; the -1 makes a later call, such as the
// destructor's, do nothing.
void XServer::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

// The program's output is dropped, while its errors reach the test's own standard error. True
// means that it started, not that it is ready; the callers wait for that themselves.
bool startQuietly(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForStarted(10000);
}

// A tray on the current display (trayer); true once it is there for status icons.
bool startTrayer(QProcess& tray, QString* why)
{
    if (!startQuietly(tray, QStringLiteral("trayer"),
                      {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                       QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                       QStringLiteral("--height"), QStringLiteral("28"), QStringLiteral("--SetDockType"),
                       QStringLiteral("true")})) {
        *why = QStringLiteral("trayer did not start");
        return false;
    }
    // A running trayer may not have claimed the tray yet, so this asks Qt until it sees one,
    // handling events meanwhile.
    if (!QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000)) {
        *why = QStringLiteral("no system tray appeared");
        return false;
    }
    return true;
}

// A window manager on the current display (openbox), and a tray unless the test starts one itself.
bool startDesktop(QProcess& windowManager, QProcess* tray, QString* why)
{
    // Openbox runs the startup command once it manages windows and has taken its keys.
    QTemporaryDir marks;
    // Openbox creates this file through its startup command; the folder is removed again when the
    // function returns.
    const QString started = marks.filePath(QStringLiteral("started"));
    if (!marks.isValid() || !startQuietly(windowManager, QStringLiteral("openbox"),
                                          {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                           QStringLiteral("touch ") + started})) {
        *why = QStringLiteral("openbox did not start");
        return false;
    }
    if (!QTest::qWaitFor([&] { return QFile::exists(started); }, 30000)) {
        *why = QStringLiteral("openbox did not finish starting");
        return false;
    }
    // With a null `tray` the window manager alone counts as success.
    return !tray || startTrayer(*tray, why);
}

// Names the first program that is not found, the two desktop programs before the test's own tools;
// empty when none is missing.
QString missingProgram(const QStringList& tools)
{
    for (const QString& tool : QStringList{QStringLiteral("openbox"), QStringLiteral("trayer")} + tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return QStringLiteral("%1 is not installed").arg(tool);
    }
    return {};
}

} // namespace

bool XSession::startTray(QProcess& tray, QString* why)
{
    return startTrayer(tray, why);
}

// Asks the window manager to close the window, as its close button would. True means that wmctrl
// succeeded, not that the window is gone.
bool XSession::closeWindow(quintptr id)
{
    // The id is passed in hexadecimal: 4194311 becomes 0x400007. Events are handled during the
    // run, since the window may belong to this process.
    return runProcess(QStringLiteral("wmctrl"),
                      {QStringLiteral("-i"), QStringLiteral("-c"), QStringLiteral("0x") + QString::number(id, 16)},
                      ProcessOptions().timeout(10000).forwardingErrors().handlingEvents())
        .ok();
}

QString XSession::unavailable()
{
    return unavailableReason;
}

QString XSession::failed()
{
    return failedReason;
}

// Prepares, checks the programs, starts the X server, then makes the application and the desktop,
// runs the test and takes it down in reverse. The test runs even when something is lacking, so it
// has to ask unavailable() and failed() itself. The result is the test's own status.
int XSession::run(int argc, char** argv, const QString& geometry, const QStringList& tools,
                  const std::function<bool(QString*)>& prepare, Tray tray, const std::function<int()>& test)
{
    XServer server;
    // From here on an empty reason means "go on", so a set-up that fails without giving one gets a
    // general text.
    if (prepare && !prepare(&unavailableReason) && unavailableReason.isEmpty())
        unavailableReason = QStringLiteral("the test's set-up failed");
    if (unavailableReason.isEmpty())
        unavailableReason = missingProgram(tools);
    // server.start() writes its own reason, so a failure here also counts as unavailable.
    if (unavailableReason.isEmpty() && server.start(geometry, &unavailableReason)) {
        // The variables have to be set before QApplication is made, because its constructor picks
        // the platform plugin and connects to the display.
        qputenv("DISPLAY", server.display().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Without a session bus Qt embeds the icon in the X tray that trayer provides.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Whatever scale the app gets, the test's own windows and grabs stay at one pixel a point.
        qunsetenv("QT_SCALE_FACTOR");
    } else {
        // Lets QApplication start without a display, so that the test can still run and report the
        // reason.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int status = 0;
    {
        // The block ends the application, and with it the connection to the display, before
        // server.stop() takes the display away.
        QApplication app(argc, argv);
        // A test may close its last window and go on; Qt would otherwise ask the application to
        // quit then.
        QApplication::setQuitOnLastWindowClosed(false);
        QProcess windowManager;
        QProcess trayProcess;
        // A failure lands in failedReason and does not stop the run. Without an X server neither
        // program is started.
        if (unavailableReason.isEmpty())
            startDesktop(windowManager, tray == Tray::Started ? &trayProcess : nullptr, &failedReason);
        status = test();
        // Both calls do nothing for a process that was never started.
        stopProcess(trayProcess);
        stopProcess(windowManager);
    }
    server.stop();
    return status;
}
