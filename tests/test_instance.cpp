// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LocalSockets.h"
#include "platform/PrivateTempDir.h"
#include "platform/SingleInstance.h"
#include "support/Files.h"
#include "support/UnixAddress.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using State = platform::SingleInstance::State;

// Runs platform::SingleInstance against real sockets and lock files, each test in its own
// temporary directory, and checks whether a start ends as Serving, HandedOver or Alone. The
// helpers set the scene: a socket file with no listener, a foreign listener, or a second start on
// another thread. The running instance answers that second start through the event loop of the
// test's thread, so the waiting there has to process events. After a takeover or a disturbance,
// the usual proof of health is one more start that reports HandedOver and one more showRequested.
mode_t modeOf(const QString& path)
{
    struct stat st
    {};
    // lstat() does not follow a symlink, so a link to a socket is not taken for one. Zero stands
    // for a path that cannot be read; it carries no file type, so S_ISSOCK() is false for it and
    // callers can poll before the file exists.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// What a process killed while listening leaves: the socket's file, with no one behind it.
bool leaveSocketFile(const QString& path)
{
    sockaddr_un address;
    if (!unixAddress(path, &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() creates the file and listen() makes it a real listener for a moment, so what remains
    // is what a server leaves, not just a bound name.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                       ::listen(fd, 1) == 0;
    // Closing a Unix socket does not unlink its path. The file stays, and a later connect to it is
    // refused.
    if (fd >= 0)
        ::close(fd);
    return bound && QFileInfo::exists(path);
}

// A later start, on a thread of its own while this one's event loop lets the running one answer, as another process
// would; its instance goes with its thread.
platform::SingleInstance::Result startElsewhere(const QString& folder)
{
    std::atomic<bool> done = false;
    platform::SingleInstance::Result result;
    // The instance is created, started and destroyed inside the thread, so none of it touches the
    // event loop of the test's thread.
    std::thread start([&] {
        platform::SingleInstance instance(folder);
        result = instance.start();
        done = true;
    });
    // A plain join() here would block the event loop that the running instance needs to answer,
    // and the start could not be handed over.
    if (!QTest::qWaitFor([&] { return done.load(); }, 30000))
        qWarning("the later start has not ended yet");
    // Joined even after the timeout, since the thread writes to locals of this function. The join
    // also orders its write of `result` before the read below.
    start.join();
    return result;
}

// A program of the same user's that listens on the socket's path and is no Tarnova.
class Stranger
{
public:
    // Only "never accepts" is served by this process; the other kinds run socat, which forks a
    // child for each connection. Neither way reports a failure here: it shows when
    // waitUntilListening() times out.
    Stranger(const QString& path, const QString& kind) : m_path(path)
    {
        if (kind == QLatin1String("never accepts")) {
            m_fd = listenOn(path);
            return;
        }
        // Leaves the path as it is when it ends: whoever listens there then is not its business.
        const QString listen = QStringLiteral("UNIX-LISTEN:%1,fork,unlink-close=0").arg(path);
        // `echo` sends one line that is not the expected answer and ends. Every other kind falls
        // through to `true`, which ends without writing, so the peer sees only a hang-up.
        const QString answer = kind == QLatin1String("answers otherwise") ? QStringLiteral("EXEC:echo not tarnova")
                                                                          : QStringLiteral("EXEC:true");
        m_socat.start(QStringLiteral("socat"), {listen, answer});
    }
    ~Stranger()
    {
        // The descriptor is -1 for the socat kinds and after a failed listenOn(), so there is
        // nothing to close then.
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_socat.state() != QProcess::NotRunning) {
            m_socat.kill();
            m_socat.waitForFinished(5000);
        }
    }
    // The object owns a descriptor and a child process; a copy would close or kill them twice.
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;
    Stranger(Stranger&&) = delete;
    Stranger& operator=(Stranger&&) = delete;

    // The path appears at bind(), a moment before listen(): a start in between would find a leftover, not a stranger.
    bool waitUntilListening() const
    {
        // The file type is checked first, so listenedOn() is asked only once a socket is at the
        // path.
        return QTest::qWaitFor([this] { return S_ISSOCK(modeOf(m_path)) && platform::listenedOn(m_path); }, 10000);
    }

private:
    static int listenOn(const QString& path)
    {
        sockaddr_un address;
        if (!unixAddress(path, &address))
            return -1;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The backlog lets the kernel complete connections that nobody accepts: a client connects,
        // can write, and then waits for an answer that does not come.
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(fd, 8) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    QString m_path;
    int m_fd = -1;
    QProcess m_socat;
};

} // namespace

class InstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void laterStartsHandOverToTheRunningOne();
    void leftoversOfAKilledOneDoNotBlockTheNextStart();
    void otherTalkOnTheSocketShowsNothing();
    void aStrangerOnTheSocketLosesThePath_data();
    void aStrangerOnTheSocketLosesThePath();
    void idleConnectionsAreFewAndShortLived();
    void aLockHolderThatDoesNotAnswerLeavesTheStartAlone();
    void socketFolder_data();
    void socketFolder();
};

void InstanceTest::laterStartsHandOverToTheRunningOne()
{
    QTemporaryDir base;
    const QString folder = platform::privateFolder(base.filePath(QStringLiteral("tarnova"))).value_or(QString());
    QVERIFY(!folder.isEmpty());

    // Held by pointer so that the test can end this instance midway and look at what it leaves
    // behind.
    auto first = std::make_unique<platform::SingleInstance>(folder);
    QSignalSpy shown(first.get(), &platform::SingleInstance::showRequested);
    QCOMPARE(first->start().state, State::Serving);
    // Only this user reaches it.
    QCOMPARE(first->socketPath(), folder + platform::SingleInstance::socketName());
    QVERIFY(S_ISSOCK(modeOf(first->socketPath())));
    // The mask keeps the bits for group and others. A missing file would pass as well, since its
    // mode reads as 0, which is why the type is checked first.
    QCOMPARE(modeOf(first->socketPath()) & 0077, mode_t(0));

    QCOMPARE(startElsewhere(folder).state, State::HandedOver);
    // Retried because the later start can be over before this thread has delivered the signal.
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(startElsewhere(folder).state, State::HandedOver);
    QTRY_COMPARE(shown.count(), 2);

    // Its end takes the socket along, and the next start is the one.
    first.reset();
    QVERIFY(!QFileInfo::exists(folder + platform::SingleInstance::socketName()));
    platform::SingleInstance next(folder);
    QCOMPARE(next.start().state, State::Serving);
}

void InstanceTest::leftoversOfAKilledOneDoNotBlockTheNextStart()
{
    QTemporaryDir base;
    const QString folder = platform::privateFolder(base.filePath(QStringLiteral("tarnova"))).value_or(QString());
    QVERIFY(!folder.isEmpty());
    QVERIFY(leaveSocketFile(folder + platform::SingleInstance::socketName()));
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    QVERIFY(gone.waitForStarted(10000));
    // QProcess gives a pid only while the child runs, so it is read between start and finish.
    // Afterwards the number belongs to a process that has ended.
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished(10000));
    // A QLockFile's content begins with these lines: pid, application name, host name. With this
    // host's name and a pid that no longer runs, the lock counts as stale and can be replaced.
    QVERIFY(writeFile(folder + platform::SingleInstance::lockName(),
                      QStringLiteral("%1\n%2\n%3\n")
                          .arg(pid)
                          .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                          .toUtf8()));

    platform::SingleInstance next(folder);
    QSignalSpy shown(&next, &platform::SingleInstance::showRequested);
    const platform::SingleInstance::Result started = next.start();
    QCOMPARE(started.state, State::Serving);
    QCOMPARE(started.error, QString());
    // A dead leftover is cleared without a word, unlike a live stranger, whose loss of the path is
    // noted.
    QCOMPARE(started.note, QString());
    QCOMPARE(startElsewhere(folder).state, State::HandedOver);
    QTRY_COMPARE(shown.count(), 1);
}

void InstanceTest::otherTalkOnTheSocketShowsNothing()
{
    QTemporaryDir base;
    const QString folder = platform::privateFolder(base.filePath(QStringLiteral("tarnova"))).value_or(QString());
    platform::SingleInstance running(folder);
    QSignalSpy shown(&running, &platform::SingleInstance::showRequested);
    QCOMPARE(running.start().state, State::Serving);

    QLocalSocket talker;
    talker.connectToServer(running.socketPath());
    QVERIFY(talker.waitForConnected(5000));
    // 8 bytes and 200 more make 208, which is over what the instance reads as one request.
    talker.write("show me\n" + QByteArray(200, 'x'));
    QVERIFY(talker.waitForBytesWritten(5000));
    // More than a request: the app hangs up.
    QTRY_COMPARE(talker.state(), QLocalSocket::UnconnectedState);
    // Checked only after the hang-up: by then the instance has dealt with the bytes, while an
    // earlier zero would prove nothing.
    QCOMPARE(shown.count(), 0);

    QCOMPARE(startElsewhere(folder).state, State::HandedOver);
    QTRY_COMPARE(shown.count(), 1);
}

void InstanceTest::aStrangerOnTheSocketLosesThePath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("never accepts") << "never accepts";
    QTest::newRow("answers otherwise") << "answers otherwise";
    // Matches neither literal that Stranger compares with, so it gets the `true` command.
    QTest::newRow("hangs up at once") << "hangs up at once";
}

void InstanceTest::aStrangerOnTheSocketLosesThePath()
{
    QFETCH(QString, kind);
    QTemporaryDir base;
    const QString folder = platform::privateFolder(base.filePath(QStringLiteral("tarnova"))).value_or(QString());
    QVERIFY(!folder.isEmpty());
    // Declared before the instance, so it outlives it and still runs while the later start below
    // looks for the path.
    const Stranger stranger(folder + platform::SingleInstance::socketName(), kind);
    QVERIFY(stranger.waitUntilListening());

    platform::SingleInstance start(folder);
    QSignalSpy shown(&start, &platform::SingleInstance::showRequested);
    // With "never accepts" the connection succeeds but stays silent, so start() has to give up
    // waiting by itself to get to Serving.
    const platform::SingleInstance::Result started = start.start();
    QCOMPARE(started.state, State::Serving);
    QCOMPARE(started.note, start.socketPath() + QStringLiteral(": a program that does not answer as Tarnova listens "
                                                               "there, this start takes the socket over"));
    // The path is its own now: a later start hands over to it.
    QCOMPARE(startElsewhere(folder).state, State::HandedOver);
    QTRY_COMPARE(shown.count(), 1);
}

// Connections that say nothing: never more than a few at once, each for a short while, and a start still gets
// through them.
void InstanceTest::idleConnectionsAreFewAndShortLived()
{
    QTemporaryDir base;
    const QString folder = platform::privateFolder(base.filePath(QStringLiteral("tarnova"))).value_or(QString());
    platform::SingleInstance running(folder);
    QSignalSpy shown(&running, &platform::SingleInstance::showRequested);
    QCOMPARE(running.start().state, State::Serving);

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // Enough to go past connectionLimit. No events are processed in this loop's own code, so the
    // trimming is awaited below.
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(running.socketPath());
        QVERIFY(idle.back()->waitForConnected(5000));
    }
    auto connected = [&idle] {
        return std::count_if(idle.begin(), idle.end(),
                             [](const auto& socket) { return socket->state() == QLocalSocket::ConnectedState; });
    };
    // The newest stay; the others were ended as they came.
    QTRY_COMPARE(connected(), qsizetype(platform::SingleInstance::connectionLimit));
    // Index order is connection order. With a limit of 8, for example, indexes 0 to 31 would have
    // to be closed and 32 to 39 still open.
    for (int i = 0; i < 40 - platform::SingleInstance::connectionLimit; ++i)
        QCOMPARE(idle.at(i)->state(), QLocalSocket::UnconnectedState);

    // Every place is taken by a silent connection at this point, so the start has to displace one.
    QCOMPARE(startElsewhere(folder).state, State::HandedOver);
    QTRY_COMPARE(shown.count(), 1);
    // The clients do not close anything themselves; the count reaches zero only if the instance
    // ends them.
    QTRY_COMPARE_WITH_TIMEOUT(connected(), qsizetype(0), 20000);
}

void InstanceTest::aLockHolderThatDoesNotAnswerLeavesTheStartAlone()
{
    QTemporaryDir base;
    const QString folder = platform::privateFolder(base.filePath(QStringLiteral("tarnova"))).value_or(QString());
    // The lock is held without any socket beside it: a start can neither become the one that
    // serves nor find anyone to hand over to.
    QLockFile holder(folder + platform::SingleInstance::lockName());
    QVERIFY(holder.tryLock(0));

    platform::SingleInstance start(folder);
    const platform::SingleInstance::Result started = start.start();
    QCOMPARE(started.state, State::Alone);
    QVERIFY2(started.error.endsWith(QStringLiteral(" does not answer")), qPrintable(started.error));
    // It left the holder's place alone.
    QVERIFY(!QFileInfo::exists(start.socketPath()));
    // The holder still owns the lock, so removing its file would let a further start take the lock
    // beside it.
    QVERIFY(QFileInfo::exists(folder + platform::SingleInstance::lockName()));
}

void InstanceTest::socketFolder_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<bool>("withFallback");
    QTest::addColumn<QString>("expected");
    QTest::newRow("runtime folder of ours") << "private" << true << "runtime";
    QTest::newRow("runtime folder open to others") << "open" << true << "fallback";
    QTest::newRow("no runtime folder") << "missing" << true << "fallback";
    QTest::newRow("relative runtime folder") << "relative" << true << "fallback";
    QTest::newRow("planted symlink in the runtime folder") << "symlink" << true << "fallback";
    // Without a usable runtime folder or a fallback, the answer is an empty string rather than
    // some unprotected path.
    QTest::newRow("neither") << "open" << false << "none";
}

void InstanceTest::socketFolder()
{
    QFETCH(QString, runtime);
    QFETCH(bool, withFallback);
    QFETCH(QString, expected);
    QTemporaryDir base;
    const QString run = base.filePath(QStringLiteral("run"));
    const QString elsewhere = base.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    if (runtime != QLatin1String("missing")) {
        QVERIFY(QDir().mkpath(run));
        // Set explicitly, because the mode that mkpath() gives depends on the umask.
        QVERIFY(::chmod(QFile::encodeName(run).constData(), runtime == QLatin1String("open") ? 0755 : 0700) == 0);
    }
    // The link sits exactly where the instance's own folder would go and leads to `elsewhere`.
    if (runtime == QLatin1String("symlink"))
        QVERIFY(QFile::link(elsewhere, run + QStringLiteral("/tarnova")));
    const QString fallback =
        withFallback ? platform::privateFolder(base.filePath(QStringLiteral("spool"))).value_or(QString()) : QString();
    if (withFallback)
        QVERIFY(!fallback.isEmpty());

    // The folder itself exists with mode 0700 in this row, so only the relative form of the path
    // can be the reason to refuse it.
    const QString given = runtime == QLatin1String("relative") ? QStringLiteral("run") : run;
    const QString folder = platform::instanceFolder(fallback, given);
    if (expected == QLatin1String("runtime"))
        QCOMPARE(folder, run + QStringLiteral("/tarnova/"));
    else if (expected == QLatin1String("fallback"))
        QCOMPARE(folder, fallback);
    else
        QCOMPARE(folder, QString());
    // 07777 also covers the set-id and sticky bits, so the mode has to be exactly 0700.
    if (!folder.isEmpty())
        QCOMPARE(modeOf(folder) & 07777, mode_t(0700));
    // Still empty in every row: nothing was created through the planted link.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(InstanceTest)

#include "test_instance.moc"
