// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include "platform/PrivateTempDir.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

const QByteArray showRequest = QByteArrayLiteral("show");
// A request is one short line; a peer that sends more is not a Tarnova.
constexpr qint64 longestRequest = 64;
// How long a start waits for a Tarnova that holds the lock but is not listening yet: it listens right after
// taking the lock, so this is only ever needed when both start at the same moment.
constexpr int listenWaitAttempts = 40;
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
        return {State::Alone, QStringLiteral("no private folder for its socket")};
    if (askToShow())
        return {State::HandedOver, QString()};

    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(lockName()));
    // Only a holder that is gone makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return listen();

    const bool heldByOther = m_lock->error() == QLockFile::LockFailedError;
    m_lock.reset();
    if (!heldByOther)
        return {State::Alone, QStringLiteral("cannot make its lock file in ") + m_folder};
    for (int attempt = 0; attempt < listenWaitAttempts; ++attempt) {
        QThread::msleep(listenWaitStepMs);
        if (askToShow())
            return {State::HandedOver, QString()};
    }
    return {State::Alone, QStringLiteral("the Tarnova that holds ") + QDir(m_folder).filePath(lockName()) +
                              QStringLiteral(" does not answer")};
}

bool SingleInstance::askToShow() const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    // A socket file nobody listens on (its Tarnova was killed) refuses at once.
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(showRequest + '\n');
    const bool sent = socket.waitForBytesWritten(1000) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return sent;
}

SingleInstance::Result SingleInstance::listen()
{
    // Only the lock's holder gets here, so a socket file already there was left by a Tarnova that did not end
    // normally.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] { readRequests(peer); });
            connect(peer, &QLocalSocket::disconnected, this, [this, peer] {
                readRequests(peer);
                peer->deleteLater();
            });
            readRequests(peer);
        }
    });
    if (m_server->listen(socketPath()))
        return {State::Serving, QString()};
    Result failed{State::Alone, socketPath() + QStringLiteral(": ") + m_server->errorString()};
    delete m_server;
    m_server = nullptr;
    m_lock.reset();
    return failed;
}

void SingleInstance::readRequests(QLocalSocket* peer)
{
    while (peer->canReadLine()) {
        if (peer->readLine(longestRequest).trimmed() == showRequest)
            emit showRequested();
    }
    if (peer->bytesAvailable() >= longestRequest)
        peer->abort();
}

} // namespace platform
