// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include "platform/Diagnostics.h"
#include "platform/PrivateTempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// One line each way: the request of a start, and the answer of a running Tarnova that takes it.
const QByteArray showRequest = QByteArrayLiteral("tarnova:show");
const QByteArray showAnswer = QByteArrayLiteral("tarnova:showing");
// A request or an answer is one short line; a peer that sends more is not a Tarnova.
constexpr qint64 longestLine = 64;
// How long a start waits for the answer of the one that listens on the socket: a Tarnova answers from its event
// loop, which a busy moment may hold up.
constexpr int answerWaitMs = 2000;
// How long a start waits for a Tarnova that holds the lock but does not answer yet: when both start at the same
// moment, or while the one that holds it is busy.
constexpr int listenWaitMs = 5000;
constexpr unsigned long listenWaitStepMs = 50;

// The session makes the runtime folder ours and closed to others; where it is not, another user could reach what
// we put there.
bool ownRuntimeFolder(const QString& dir)
{
    struct stat st
    {};
    return QDir::isAbsolutePath(dir) && ::stat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

} // namespace

QString instanceFolder(const QString& fallback, const QString& runtimeDir)
{
    const QString runtime = runtimeDir.isEmpty() ? qEnvironmentVariable("XDG_RUNTIME_DIR") : runtimeDir;
    if (ownRuntimeFolder(runtime)) {
        if (auto folder = privateFolder(QDir(runtime).absoluteFilePath(QStringLiteral("tarnova"))))
            return *folder;
    }
    return fallback.isEmpty() ? QString() : privateFolder(fallback).value_or(QString());
}

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance()
{
    // Their ends, as the server takes them along, are no requests.
    for (QLocalSocket* peer : std::as_const(m_peers))
        peer->disconnect(this);
    m_peers.clear();
    // The socket goes before the lock, so the next holder never finds ours.
    delete m_server;
    m_server = nullptr;
}

QString SingleInstance::socketName()
{
    return QStringLiteral("instance.socket");
}

QString SingleInstance::lockName()
{
    return QStringLiteral("instance.lock");
}

QString SingleInstance::socketPath() const
{
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(socketName());
}

SingleInstance::Result SingleInstance::start()
{
    if (m_folder.isEmpty())
        return {State::Alone, QStringLiteral("no private folder for its socket"), QString()};
    const Peer listening = askToShow(answerWaitMs);
    if (listening == Peer::Tarnova)
        return {State::HandedOver, QString(), QString()};

    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(lockName()));
    // Only a holder that is gone makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        Result result = listen();
        if (result.state == State::Serving && listening == Peer::Stranger) {
            result.note = socketPath() + QStringLiteral(": a program that does not answer as Tarnova listens there, "
                                                        "this start takes the socket over");
        }
        return result;
    }

    const bool heldByOther = m_lock->error() == QLockFile::LockFailedError;
    m_lock.reset();
    if (!heldByOther)
        return {State::Alone, QStringLiteral("cannot make its lock file in ") + m_folder, QString()};
    const QDeadlineTimer deadline(listenWaitMs);
    while (!deadline.hasExpired()) {
        QThread::msleep(listenWaitStepMs);
        if (askToShow(int(qMax<qint64>(deadline.remainingTime(), 1))) == Peer::Tarnova)
            return {State::HandedOver, QString(), QString()};
    }
    return {State::Alone,
            QStringLiteral("the Tarnova that holds ") + QDir(m_folder).filePath(lockName()) +
                QStringLiteral(" does not answer"),
            QString()};
}

SingleInstance::Peer SingleInstance::askToShow(int waitMs) const
{
    const QDeadlineTimer deadline(waitMs);
    auto remaining = [&deadline] { return int(qMax<qint64>(deadline.remainingTime(), 0)); };
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(remaining())) {
        // A socket file nobody listens on (its Tarnova was killed) refuses at once.
        const QLocalSocket::LocalSocketError error = socket.error();
        return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
                   ? Peer::None
                   : Peer::Stranger;
    }
    socket.write(showRequest + '\n');
    socket.flush();
    while (!socket.canReadLine() && socket.bytesAvailable() < longestLine &&
           socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(remaining())) {
    }
    const bool tarnova = socket.canReadLine() && socket.readLine(longestLine).trimmed() == showAnswer;
    socket.abort();
    return tarnova ? Peer::Tarnova : Peer::Stranger;
}

SingleInstance::Result SingleInstance::listen()
{
    // Only the lock's holder gets here, so a socket file already there was left by a Tarnova that did not end
    // normally, or belongs to a program that is no Tarnova.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection())
            accept(peer);
    });
    if (m_server->listen(socketPath()))
        return {State::Serving, QString(), QString()};
    Result failed{State::Alone, socketPath() + QStringLiteral(": ") + m_server->errorString(), QString()};
    delete m_server;
    m_server = nullptr;
    m_lock.reset();
    return failed;
}

void SingleInstance::accept(QLocalSocket* peer)
{
    // Every connection holds a descriptor: idle ones never add up, and a new start always gets a place.
    while (m_peers.size() >= connectionLimit)
        drop(m_peers.constFirst());
    m_peers.append(peer);
    auto* idle = new QTimer(peer);
    idle->setSingleShot(true);
    idle->setInterval(idleLimitMs);
    connect(idle, &QTimer::timeout, this, [this, peer] { drop(peer); });
    connect(peer, &QLocalSocket::readyRead, this, [this, peer, idle] {
        idle->start();
        readRequests(peer);
    });
    connect(peer, &QLocalSocket::disconnected, this, [this, peer] {
        readRequests(peer);
        drop(peer);
    });
    idle->start();
    readRequests(peer);
}

void SingleInstance::readRequests(QLocalSocket* peer)
{
    if (!m_peers.contains(peer))
        return;
    while (peer->canReadLine()) {
        if (peer->readLine(longestLine).trimmed() == showRequest) {
            // One request a connection: the answer ends it.
            peer->write(showAnswer + '\n');
            peer->disconnectFromServer();
            emit showRequested();
            return;
        }
    }
    if (peer->bytesAvailable() >= longestLine)
        drop(peer);
}

void SingleInstance::drop(QLocalSocket* peer)
{
    if (!m_peers.removeOne(peer))
        return;
    peer->disconnect(this);
    peer->abort();
    peer->deleteLater();
}

bool startUnlessRunning(SingleInstance& instance)
{
    const SingleInstance::Result started = instance.start();
    if (started.state == SingleInstance::State::HandedOver) {
        writeDiagnosticLine(QStringLiteral("Tarnova is already running: it shows its window, this one ends"));
        return false;
    }
    if (!started.note.isEmpty())
        writeDiagnosticLine(started.note);
    if (started.state == SingleInstance::State::Alone && !instance.socketPath().isEmpty())
        writeDiagnosticLine(diagnosticLine({QStringLiteral("no hand-over between starts:"), started.error}));
    return true;
}

} // namespace platform
