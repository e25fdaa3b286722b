// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CupsFixture.h"

#include "support/Files.h"
#include "support/TestProcess.h"
#include "support/UnixAddress.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a cupsd from a temporary folder and collects what it prints. start() lays out the folder,
// writes both configuration files, points CUPS_SERVER at the socket, launches the scheduler and
// polls it with lpstat. The settings gathered by the setters are read only there, so a change
// takes effect at the next start(). A job travels through a queue's device URI to this shell
// backend, which writes to a hidden name and renames it when whole, so capturedJobs() sees
// finished jobs only. On demand, m_heldSocket outlives each scheduler, and clients queue on it
// between runs.
const char* const captureBackend = R"(#!/bin/sh
# Stores each job's bytes as job-<id> in the folder the device URI names.
if [ $# -eq 0 ]; then echo 'direct capture:/ "Unknown" "Capture"'; exit 0; fi
dir="${DEVICE_URI#capture:}"
tmp="$dir/.job-$1"
if [ -n "$6" ]; then cat "$6" > "$tmp" || exit 1; else cat > "$tmp" || exit 1; fi
mv "$tmp" "$dir/job-$1"
)";

} // namespace

QString runTool(const QString& program, const QStringList& arguments, int* exitStatus)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps messages untranslated, since start() looks for the English text "scheduler is
    // running".
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    const ProcessResult result = runProcess(program, arguments, ProcessOptions().environment(env));
    if (exitStatus)
        *exitStatus = result.exitCode;
    return result.output();
}

CupsFixture::CupsFixture() = default;

CupsFixture::~CupsFixture()
{
    // The notifier goes first: stopping cupsd emits finished, which would enable it again and let
    // a waiting client start a new scheduler during destruction.
    m_asked.reset();
    stop();
    if (m_heldSocket >= 0)
        ::close(m_heldSocket);
}

bool CupsFixture::holdSocket()
{
    // The socket is made once and kept, so every later start() hands over the same one, along with
    // the clients already queued on it.
    if (m_heldSocket >= 0)
        return true;
    sockaddr_un address;
    if (!unixAddress(socketPath(), &address))
        return false;
    ::unlink(address.sun_path);
    // Close-on-exec keeps the listening socket out of the other programs the test runs; cupsd gets
    // its own copy in the child process modifier of start().
    m_heldSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_heldSocket < 0)
        return false;
    // Every local user may print, as through the system's socket.
    const mode_t mask = ::umask(0);
    // bind() creates the socket file with the permissions the umask leaves, hence the zero mask
    // around this call alone. The umask belongs to the whole process, so it is put back before
    // anything else can create a file.
    const bool bound = ::bind(m_heldSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(mask);
    return bound && ::listen(m_heldSocket, SOMAXCONN) == 0;
}

bool CupsFixture::clientWaiting() const
{
    // A listening socket polls as readable while a connection waits to be accepted. The timeout of
    // 0 makes this a look without waiting, and the client stays queued.
    pollfd waiting{m_heldSocket, POLLIN, 0};
    return m_heldSocket >= 0 && ::poll(&waiting, 1, 0) == 1;
}

void CupsFixture::startWhenAsked()
{
    // Needs the socket that holdSocket() makes during an on-demand start(), so a call before that
    // does nothing. A second call does nothing either, which keeps the handlers from being
    // connected twice.
    if (m_heldSocket < 0 || m_asked)
        return;
    m_asked = std::make_unique<QSocketNotifier>(m_heldSocket, QSocketNotifier::Read);
    // While a scheduler runs, it takes the clients itself.
    m_asked->setEnabled(m_cupsd.state() == QProcess::NotRunning);
    // Once the scheduler has exited, the fixture watches the socket again. The notifier is also
    // the context object of both connections, so resetting m_asked cuts them.
    QObject::connect(&m_cupsd, &QProcess::finished, m_asked.get(), [this] { m_asked->setEnabled(true); });
    QObject::connect(m_asked.get(), &QSocketNotifier::activated, m_asked.get(), [this] {
        // The client stays queued until cupsd accepts it, so an enabled notifier would fire again
        // and again while the scheduler starts.
        m_asked->setEnabled(false);
        if (!start())
            qWarning("the scheduler asked for did not start: %s", qPrintable(m_error));
    });
}

QString CupsFixture::socketPath() const
{
    return m_dir.filePath(QStringLiteral("cups.sock"));
}

QString CupsFixture::captureDir() const
{
    return m_dir.filePath(QStringLiteral("capture"));
}

QString CupsFixture::backendDir() const
{
    return m_dir.filePath(QStringLiteral("serverbin/backend"));
}

QString CupsFixture::errorLog() const
{
    QFile file(m_dir.filePath(QStringLiteral("log/error_log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool CupsFixture::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString d = m_dir.path();
    // The backend runs as lp and must reach its program and the capture folder.
    ::chmod(QFile::encodeName(d).constData(), 0755);
    QDir root(d);
    for (const char* sub : {"serverbin/backend", "spool", "state", "cache", "tmp", "log", "ssl", "capture"})
        root.mkpath(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(captureDir()).constData(), 01777);
    // Not needed where the folder is world-writable anyway; a cast to void does not quiet a fortified chown.
    if (const passwd* lp = ::getpwnam("lp")) {
        [[maybe_unused]] const int owned = ::chown(QFile::encodeName(captureDir()).constData(), lp->pw_uid, lp->pw_gid);
    }
    // cupsd runs backends through its helper programs, which stay where the system keeps them.
    for (const QString& sub : QDir(QStringLiteral("/usr/lib/cups")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The system's own backends are left out, so the folder holds just the capture backend and
        // those added by installBackend(). On a later start() the links exist already and link()
        // fails without effect.
        if (sub != QLatin1String("backend"))
            QFile::link(QStringLiteral("/usr/lib/cups/") + sub, root.filePath(QStringLiteral("serverbin/") + sub));
    }
    if (!writeFile(root.filePath(QStringLiteral("serverbin/backend/capture")), captureBackend, programMode)) {
        m_error = QStringLiteral("cannot write the capture backend");
        return false;
    }

    // The extra settings are joined on after arg() has run, so a "%1" inside one of them stays as
    // written. Each already ends in a newline, hence the empty separator.
    const QByteArray conf =
        QStringLiteral("LogLevel warn\n"
                       "Listen %1\n"
                       "Browsing No\n"
                       "DefaultShared No\n"
                       "WebInterface No\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                       "</Policy>\n")
            .arg(socketPath())
            .toUtf8() +
        m_serverSettings.join(QString()).toUtf8() +
        (m_idleExit > 0 ? QStringLiteral("IdleExitTimeout %1\n").arg(m_idleExit).toUtf8() : QByteArray());
    // One arg() call replaces every %1 with the fixture's folder, which keeps spool, state, cache
    // and logs inside it. The SetEnv lines follow after that, untouched by the replacement.
    const QByteArray files = QStringLiteral("ServerRoot %1\n"
                                            "ServerBin %1/serverbin\n"
                                            "RequestRoot %1/spool\n"
                                            "StateDir %1/state\n"
                                            "CacheDir %1/cache\n"
                                            "TempDir %1/tmp\n"
                                            "ServerKeychain %1/ssl\n"
                                            "AccessLog %1/log/access_log\n"
                                            "ErrorLog %1/log/error_log\n"
                                            "PageLog %1/log/page_log\n"
                                            "Printcap %1/printcap\n"
                                            "DataDir /usr/share/cups\n"
                                            "User lp\n"
                                            "Group lp\n"
                                            "SystemGroup root\n")
                                 .arg(d)
                                 .toUtf8() +
                             m_setEnv.join(QString()).toUtf8();
    if (!writeFile(root.filePath(QStringLiteral("cupsd.conf")), conf) ||
        !writeFile(root.filePath(QStringLiteral("cups-files.conf")), files)) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }

    // Set in the test's own process, so tools run later inherit it. It stays set after stop().
    qputenv("CUPS_SERVER", QFile::encodeName(socketPath()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Laid over the copied environment, so a variable given for the scheduler wins over the test's
    // own.
    environment.insert(m_schedulerEnv);
    m_cupsd.setProcessEnvironment(environment);
    m_cupsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_cupsd.setStandardOutputFile(root.filePath(QStringLiteral("log/cupsd.out")));
    QStringList launcher = m_launcher;
    // The shell is put after any launcher and in front of cupsd. LISTEN_PID must name the process
    // that takes the socket, and exec keeps the shell's PID, so $$ is still right once cupsd has
    // replaced it. The last "sh" only fills $0; the command proper begins at $1.
    if (m_idleExit > 0) {
        if (!holdSocket()) {
            m_error = QStringLiteral("cannot listen on ") + socketPath();
            return false;
        }
        // Handed over as systemd hands a socket to the service it starts for it.
        launcher += {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                     QStringLiteral("export LISTEN_PID=$$ LISTEN_FDS=1; exec \"$@\""), QStringLiteral("sh")};
    }
    // Both modes keep cupsd in the foreground, so m_cupsd follows the scheduler itself and not a
    // parent that exits at once. With -l it takes its socket from the one that launched it.
    const QStringList command = launcher + QStringList{QStringLiteral("/usr/sbin/cupsd"),
                                                       m_idleExit > 0 ? QStringLiteral("-l") : QStringLiteral("-f"),
                                                       QStringLiteral("-c"),
                                                       root.filePath(QStringLiteral("cupsd.conf")),
                                                       QStringLiteral("-s"),
                                                       root.filePath(QStringLiteral("cups-files.conf"))};
    // A test that crashes or is killed takes its scheduler with it (the test's own stop() covers a normal end).
    m_cupsd.setChildProcessModifier([held = m_heldSocket] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Descriptor 3 is where the systemd protocol expects the first socket handed over. This
        // runs in the child after the fork, so the test's own descriptors do not change.
        if (held >= 0)
            ::dup2(held, 3);
    });
    // The first element is the program: the launcher if one is set, otherwise /bin/sh on demand,
    // otherwise cupsd.
    m_cupsd.start(command.first(), command.mid(1));
    if (!m_cupsd.waitForStarted(10000)) {
        m_error = QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
        return false;
    }
    // A started process may not be listening yet, so lpstat is asked every 50 ms for up to 30
    // seconds. A scheduler seen to have ended, over a bad configuration for instance, is reported
    // at once with its log.
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (m_cupsd.state() != QProcess::Running) {
            m_error = QStringLiteral("cupsd ended: ") + errorLog();
            return false;
        }
        if (runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QLatin1String("scheduler is running")))
            return true;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("cupsd did not answer: ") + errorLog();
    return false;
}

void CupsFixture::stop()
{
    // Leaves m_heldSocket open, so on demand a client can still connect after this and
    // clientWaiting() reports it.
    stopProcess(m_cupsd);
}

bool CupsFixture::startSystemBus()
{
    m_systemBus = std::make_unique<PrivateBus>(PrivateBus::Kind::System);
    if (!m_systemBus->start()) {
        m_error = m_systemBus->error();
        return false;
    }
    useSystemBus(m_systemBus->address());
    return true;
}

bool CupsFixture::restartSystemBus()
{
    if (!m_systemBus || !m_systemBus->start()) {
        m_error = m_systemBus ? m_systemBus->error() : QStringLiteral("no private bus");
        return false;
    }
    // A running cupsd keeps the address from its environment, so a bus on any other address would
    // be out of its reach.
    if (m_systemBus->address() != m_systemBusAddress) {
        m_error = QStringLiteral("the bus came back on another address: ") + m_systemBus->address();
        return false;
    }
    return true;
}

void CupsFixture::useSystemBus(const QString& address)
{
    m_systemBusAddress = address;
    const QString name = QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS");
    // Both are needed: cupsd reads its own environment, while the programs it runs get only what
    // SetEnv passes on.
    setSchedulerEnvironment(name, address);
    setBackendEnvironment(name, address);
}

void CupsFixture::setBackendEnvironment(const QString& name, const QString& value)
{
    m_setEnv.append(QStringLiteral("SetEnv %1 %2\n").arg(name, value));
}

bool CupsFixture::installBackend(const QString& name, const QString& sourcePath)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    return writeFile(QDir(backendDir()).filePath(name), source.readAll(), programMode);
}

bool CupsFixture::addCaptureQueue(const QString& queue)
{
    int status = -1;
    // The URI becomes "capture:" plus the folder, and the backend strips that prefix to find where
    // to store jobs. -E has to follow -p: there it enables the queue and accepts jobs, whereas
    // before -p it would ask for encryption.
    runTool(QStringLiteral("/usr/sbin/lpadmin"),
            {QStringLiteral("-p"), queue, QStringLiteral("-v"), QStringLiteral("capture:") + captureDir(),
             QStringLiteral("-E")},
            &status);
    return status == 0;
}

QList<QByteArray> CupsFixture::capturedJobs() const
{
    QDir capture(captureDir());
    QStringList names = capture.entryList({QStringLiteral("job-*")}, QDir::Files);
    // Sorted by number, since by name job-10 would come before job-9; mid(4) cuts off "job-" and
    // leaves 10 and 9 to compare.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.mid(4).toInt() < b.mid(4).toInt(); });
    QList<QByteArray> jobs;
    for (const QString& name : names) {
        QFile file(capture.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            jobs.append(file.readAll());
    }
    return jobs;
}
