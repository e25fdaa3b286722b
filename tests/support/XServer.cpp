/*
 * Runs a virtual X server and, on the current display, a window manager with a system tray. The X
 * server is spawned directly and reports its display number through a pipe, from which start()
 * builds the display name. The desktop programs are QProcess children, and their start() returns
 * true once Qt sees a tray. So the server has to be up, and the application connected to its
 * display, before the desktop starts.
 */
#include "support/XServer.h"

#include <QFile>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool XServer::start(const QString& geometry, QString* why)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        *why = QStringLiteral("Xvfb is not installed");
        return false;
    }
    // Both ends are close-on-exec, so Xvfb inherits just the copy made on descriptor 3.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *why = QStringLiteral("no pipe");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end moves to fd 3 without close-on-exec, for -displayfd.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const QByteArray program = QFile::encodeName(xvfb);
    const QByteArray screen = geometry.toLatin1();
    const char* argv[] = {program.constData(), "-displayfd", "3",   "-screen", "0",
                          screen.constData(),  "-nolisten",  "tcp", nullptr};
    const int spawned =
        ::posix_spawn(&m_pid, program.constData(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // posix_spawn returns the error number itself. m_pid goes back to -1 so that stop() does not
    // signal a process that was never made.
    if (spawned != 0) {
        ::close(fds[0]);
        m_pid = -1;
        *why = QStringLiteral("Xvfb did not start");
        return false;
    }
    QByteArray number;
    pollfd readable{fds[0], POLLIN, 0};
    // Reads byte by byte up to the newline. The parent has closed its write end, so an Xvfb that
    // dies early gives end of file here instead of a full 30-second wait.
    while (!number.endsWith('\n') && ::poll(&readable, 1, 30000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    ::close(fds[0]);
    // Without the newline the number may be cut short, as "1" from "12".
    if (!number.endsWith('\n')) {
        *why = QStringLiteral("Xvfb named no display");
        stop();
        return false;
    }
    // From "99\n" this makes ":99".
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return true;
}

void XServer::stop()
{
    // kill() with 0 or -1 would signal a whole group of processes, so the guard matters beyond
    // repeated calls.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

namespace {

bool startQuietly(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForStarted(10000);
}

} // namespace

bool TrayDesktop::start(QString* why)
{
    if (!startQuietly(m_windowManager, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")})) {
        *why = QStringLiteral("openbox did not start");
        return false;
    }
    if (!startQuietly(m_tray, QStringLiteral("trayer"),
                      {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                       QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                       QStringLiteral("--height"), QStringLiteral("28"), QStringLiteral("--SetDockType"),
                       QStringLiteral("true")})) {
        *why = QStringLiteral("trayer did not start");
        return false;
    }
    // qWaitFor() runs the event loop while it waits, up to 30 seconds.
    if (!QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30000)) {
        *why = QStringLiteral("no system tray appeared");
        return false;
    }
    return true;
}

void TrayDesktop::stop()
{
    // The tray goes first, while the window manager still runs.
    for (QProcess* process : {&m_tray, &m_windowManager}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(10000);
        }
    }
}
