// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/JobConnection.h"

#include "net/Discovery.h"
#include "net/JobFiles.h"
#include "net/SpoolSpace.h"

#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace net {

namespace {

constexpr qsizetype chunkSize = qsizetype{256} * 1024;
// Reads per wake-up before the event loop gets a turn, so one fast client cannot starve the others.
constexpr int readsPerWakeUp = 32;

// One buffer serves every connection: all reading happens on the main thread.
char* readBuffer()
{
    static std::array<char, chunkSize> buffer;
    return buffer.data();
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

JobConnection::JobConnection(int descriptor, QString spoolDir, QObject* parent)
    : QObject(parent), m_descriptor(descriptor), m_spoolDir(std::move(spoolDir))
{
    const int flags = ::fcntl(m_descriptor, F_GETFL);
    ::fcntl(m_descriptor, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(m_descriptor, F_SETFD, FD_CLOEXEC);
    m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &JobConnection::readAvailable);
}

JobConnection::~JobConnection()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    discardFile();
}

QString JobConnection::takeJobFile()
{
    if (m_descriptor >= 0 || m_fileDescriptor >= 0)
        return {};
    return std::exchange(m_filePath, QString());
}

void JobConnection::disconnectFromClient()
{
    if (isConnected())
        finish(ConnectionEnd::Local, QString());
}

void JobConnection::readAvailable()
{
    // Reading comes first: the error that a reset leaves on the socket is reported by recv() itself.
    for (int i = 0; i < readsPerWakeUp && isConnected(); ++i) {
        const ssize_t got = ::recv(m_descriptor, readBuffer(), chunkSize, 0);
        if (got > 0) {
            m_lastActivity = std::chrono::steady_clock::now();
            if (m_space && !m_space->allows(got)) {
                finish(ConnectionEnd::NoSpace, QString());
                return;
            }
            if (!writeChunk(readBuffer(), got)) {
                finish(ConnectionEnd::WriteFailed, errorText(errno));
                return;
            }
            continue;
        }
        if (got == 0) {
            finish(ConnectionEnd::ClosedByPeer, QString());
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            finish(ConnectionEnd::Failed, errorText(errno));
        return;
    }
}

bool JobConnection::writeChunk(const char* data, qsizetype size)
{
    if (m_fileDescriptor < 0) {
        // Hidden, so that a partial job never carries a job file name.
        QByteArray pattern = QFile::encodeName(m_spoolDir + QLatin1String(partialJobPrefix) + QStringLiteral("XXXXXX"));
        m_fileDescriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (m_fileDescriptor < 0)
            return false;
        m_filePath = QFile::decodeName(pattern);
    }
    while (size > 0) {
        const ssize_t written = ::write(m_fileDescriptor, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
        m_bytes += written;
    }
    return true;
}

void JobConnection::finish(ConnectionEnd how, const QString& error)
{
    m_notifier->setEnabled(false);
    if (how == ConnectionEnd::NoSpace) {
        // A reset: the client learns at once that the job was not taken, rather than from a normal end.
        const linger reset{1, 0};
        ::setsockopt(m_descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    }
    ::close(m_descriptor);
    m_descriptor = -1;

    QString reason = error;
    if (m_fileDescriptor >= 0) {
        if (::close(m_fileDescriptor) != 0 && how == ConnectionEnd::ClosedByPeer) {
            how = ConnectionEnd::WriteFailed;
            reason = errorText(errno);
        }
        m_fileDescriptor = -1;
    }
    if (how != ConnectionEnd::ClosedByPeer)
        discardFile();
    m_endError = reason;
    emit ended(this, how, reason);
}

void JobConnection::discardFile()
{
    if (m_fileDescriptor >= 0) {
        ::close(m_fileDescriptor);
        m_fileDescriptor = -1;
    }
    if (!m_filePath.isEmpty()) {
        ::unlink(QFile::encodeName(m_filePath).constData());
        m_filePath.clear();
    }
}

} // namespace net
