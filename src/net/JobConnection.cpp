// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/JobConnection.h"

#include "net/Discovery.h"
#include "net/JobFiles.h"
#include "net/SpoolSpace.h"

#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>

#include <algorithm>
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
// What one wake-up takes from a connection before the event loop gets a turn, so one fast client cannot starve the
// others.
constexpr int readsPerWakeUp = 32;
constexpr qint64 bytesPerWakeUp = qint64(8) << 20;
// A chunk spliced from a socket fills at most the pipe; a larger one takes fewer calls per byte.
constexpr int pipeCapacity = 1 << 20;

// One buffer serves every connection: all reading happens on the main thread.
char* readBuffer()
{
    static std::array<char, chunkSize> buffer;
    return buffer.data();
}

// So does one pipe, through which a chunk goes from the socket into the file without a copy of ours: it is empty
// between two chunks.
struct SplicePipe
{
    int out = -1;
    int in = -1;
    int capacity = 0;
};

SplicePipe& splicePipeSlot()
{
    static SplicePipe pipe;
    return pipe;
}

// Absent while the system gives no pipe, out of descriptors for instance.
SplicePipe* splicePipe()
{
    SplicePipe& pipe = splicePipeSlot();
    if (pipe.in >= 0)
        return &pipe;
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    pipe.out = ends[0];
    pipe.in = ends[1];
    // The system's own size when it refuses a larger one.
    pipe.capacity = std::max(::fcntl(pipe.in, F_SETPIPE_SZ, pipeCapacity), ::fcntl(pipe.in, F_GETPIPE_SZ));
    if (pipe.capacity <= 0)
        pipe.capacity = 4096;
    return &pipe;
}

// What a chunk left in the pipe goes with it.
void dropSplicePipe()
{
    SplicePipe& pipe = splicePipeSlot();
    ::close(pipe.out);
    ::close(pipe.in);
    pipe = SplicePipe{};
}

// The system cannot splice between these two; no error of the socket's reads like this.
bool spliceRefused(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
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
    discardFile(false);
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
    qint64 budget = bytesPerWakeUp;
    for (int i = 0; i < readsPerWakeUp && budget > 0 && isConnected(); ++i) {
        const bool first = m_bytes == 0;
        const bool more = m_splice ? spliceChunk(budget) : receiveChunk(budget);
        if (first && m_bytes > 0 && isConnected())
            emit receivingStarted();
        if (!more)
            return;
    }
}

bool JobConnection::spliceChunk(qint64& budget)
{
    SplicePipe* pipe = splicePipe();
    if (!pipe)
        return receiveChunk(budget);
    // Reading comes first: the error that a reset leaves on the socket is reported by the read itself.
    const ssize_t got =
        ::splice(m_descriptor, nullptr, pipe->in, nullptr, size_t(pipe->capacity), SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (got == 0) {
        // The end: recv() tells the client's normal close from a reset, as it does without splicing.
        return receiveChunk(budget);
    }
    if (got < 0) {
        const int error = errno;
        if (!spliceRefused(error))
            return socketFailed(error);
        m_splice = false;
        return receiveChunk(budget);
    }
    if (!admit(got)) {
        dropSplicePipe();
        return false;
    }
    if (!openFile()) {
        const int error = errno;
        dropSplicePipe();
        finish(ConnectionEnd::WriteFailed, errorText(error));
        return false;
    }
    qint64 left = got;
    while (left > 0) {
        const ssize_t moved = m_splice ? ::splice(pipe->out, nullptr, m_fileDescriptor, nullptr, size_t(left), 0)
                                       : ::read(pipe->out, readBuffer(), size_t(std::min<qint64>(left, chunkSize)));
        if (moved > 0) {
            if (m_splice) {
                m_bytes += moved;
            } else if (!writeChunk(readBuffer(), moved)) {
                break;
            }
            left -= moved;
            continue;
        }
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0 && m_splice && spliceRefused(errno)) {
            // A file system that takes no splice: the rest of the chunk and the next ones go through the buffer.
            m_splice = false;
            continue;
        }
        if (moved == 0)
            errno = EIO;
        break;
    }
    if (left > 0) {
        const int error = errno;
        dropSplicePipe();
        finish(ConnectionEnd::WriteFailed, errorText(error));
        return false;
    }
    budget -= got;
    return true;
}

bool JobConnection::receiveChunk(qint64& budget)
{
    const ssize_t got = ::recv(m_descriptor, readBuffer(), chunkSize, 0);
    if (got == 0) {
        finish(ConnectionEnd::ClosedByPeer, QString());
        return false;
    }
    if (got < 0)
        return socketFailed(errno);
    if (!admit(got))
        return false;
    if (!writeChunk(readBuffer(), got)) {
        finish(ConnectionEnd::WriteFailed, errorText(errno));
        return false;
    }
    budget -= got;
    return true;
}

bool JobConnection::admit(qint64 bytes)
{
    m_lastActivity = std::chrono::steady_clock::now();
    if (m_space && !m_space->allows(bytes)) {
        finish(ConnectionEnd::NoSpace, QString());
        return false;
    }
    return true;
}

bool JobConnection::socketFailed(int error)
{
    if (error == EINTR)
        return true;
    if (error != EAGAIN && error != EWOULDBLOCK)
        finish(ConnectionEnd::Failed, errorText(error));
    return false;
}

bool JobConnection::openFile()
{
    if (m_fileDescriptor >= 0)
        return true;
    // Hidden, so that a partial job never carries a job file name.
    QByteArray pattern = QFile::encodeName(m_spoolDir + QLatin1String(partialJobPrefix) + QStringLiteral("XXXXXX"));
    m_fileDescriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fileDescriptor < 0)
        return false;
    m_filePath = QFile::decodeName(pattern);
    return true;
}

bool JobConnection::writeChunk(const char* data, qsizetype size)
{
    if (!openFile())
        return false;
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
    if (how == ConnectionEnd::ClosedByPeer && m_fileDescriptor >= 0) {
        // Held until this connection goes, so that whoever removes a large job frees its blocks off this thread.
        if (m_bytes >= releasedOnItsOwnBytes)
            m_heldDescriptor = ::fcntl(m_fileDescriptor, F_DUPFD_CLOEXEC, 0);
        if (::close(m_fileDescriptor) != 0) {
            how = ConnectionEnd::WriteFailed;
            reason = errorText(errno);
        }
        m_fileDescriptor = -1;
    }
    // A full spool is asked again for the next chunk, which needs the space back at once.
    if (how != ConnectionEnd::ClosedByPeer)
        discardFile(how == ConnectionEnd::NoSpace);
    m_endError = reason;
    emit ended(this, how, reason);
}

void JobConnection::discardFile(bool atOnce)
{
    if (!m_filePath.isEmpty()) {
        ::unlink(QFile::encodeName(m_filePath).constData());
        m_filePath.clear();
    }
    for (int* descriptor : {&m_fileDescriptor, &m_heldDescriptor}) {
        if (*descriptor < 0)
            continue;
        if (atOnce || m_bytes < releasedOnItsOwnBytes)
            ::close(*descriptor);
        else
            releaseJobFile(*descriptor);
        *descriptor = -1;
    }
}

} // namespace net
