// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JobConnection.h"

#include "jobs/HttpRequest.h"
#include "jobs/JobFiles.h"
#include "jobs/SpoolSpace.h"
#include "net/Discovery.h"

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

namespace jobs {

namespace {

constexpr qsizetype chunkSize = qsizetype{256} * 1024;
// What one turn of the event loop takes from all connections together before discovery, the listener and the other
// clients get theirs: shared out evenly, so that neither one fast client nor many together hold up a datagram for
// long. The share has a floor, or small reads would cost more than they save.
constexpr qint64 bytesPerTurn = qint64(1) << 20;
constexpr qint64 leastShare = qint64(128) << 10;
constexpr int readsPerWakeUp = 32;
// What is read and dropped of an HTTP request after the answer before the connection is closed anyway.
constexpr qint64 droppedRequestLimit = qint64(1) << 20;
// A chunk spliced from a socket fills at most the pipe; a larger one takes fewer calls per byte.
constexpr int pipeCapacity = 1 << 20;

// The connections still reading, among which a turn is shared.
int& readingConnections()
{
    static int count = 0;
    return count;
}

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
    // A reset when the socket closes for any reason, the end of the process included, until the job is in the spool.
    const linger reset{1, 0};
    ::setsockopt(m_descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    ++readingConnections();
    m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &JobConnection::readAvailable);
}

JobConnection::~JobConnection()
{
    if (!m_ended)
        --readingConnections();
    closeSocket();
    discardFile(false);
}

QString JobConnection::takeJobFile()
{
    if (!m_ended || m_fileDescriptor >= 0)
        return {};
    return std::exchange(m_filePath, QString());
}

void JobConnection::endInOrder()
{
    if (!m_ended || m_descriptor < 0)
        return;
    const linger orderly{0, 0};
    ::setsockopt(m_descriptor, SOL_SOCKET, SO_LINGER, &orderly, sizeof(orderly));
    closeSocket();
}

void JobConnection::closeSocket()
{
    if (m_descriptor < 0)
        return;
    // The notifier never outlives its descriptor.
    m_notifier->setEnabled(false);
    ::close(m_descriptor);
    m_descriptor = -1;
}

void JobConnection::disconnectFromClient()
{
    if (isConnected())
        finish(ConnectionEnd::Local, QString());
}

void JobConnection::readAvailable()
{
    if (m_answering) {
        dropRequest();
        return;
    }
    if (!m_decided && !readHead())
        return;
    qint64 budget = std::max(leastShare, bytesPerTurn / std::max(1, readingConnections()));
    for (int i = 0; i < readsPerWakeUp && budget > 0 && isConnected(); ++i) {
        const bool first = m_bytes == 0;
        const bool more = m_splice ? spliceChunk(budget) : receiveChunk(budget);
        if (first && m_bytes > 0 && isConnected())
            emit receivingStarted();
        if (!more)
            return;
    }
}

bool JobConnection::readHead()
{
    const ssize_t got = ::recv(m_descriptor, readBuffer(), size_t(httpDecisionBytes - m_head.size()), 0);
    if (got == 0) {
        // A job too short to tell is still a job.
        if (storeHead())
            finish(ConnectionEnd::ClosedByPeer, QString());
        return false;
    }
    if (got < 0) {
        socketFailed(errno);
        return false;
    }
    m_lastActivity = std::chrono::steady_clock::now();
    m_head.append(readBuffer(), got);
    const HttpDecision decision = httpRequestLine(m_head);
    switch (decision.verdict) {
    case HttpVerdict::Undecided:
        return false;
    case HttpVerdict::Request:
        answerHttp(decision.post);
        return false;
    case HttpVerdict::NotHttp:
        break;
    }
    m_decided = true;
    return storeHead();
}

bool JobConnection::storeHead()
{
    if (m_head.isEmpty())
        return true;
    if (!admit(m_head.size()))
        return false;
    if (!writeChunk(m_head.constData(), m_head.size())) {
        finish(ConnectionEnd::WriteFailed, errorText(errno));
        return false;
    }
    m_head.clear();
    emit receivingStarted();
    return isConnected();
}

void JobConnection::answerHttp(bool post)
{
    m_answering = true;
    m_head.clear();
    // The answer must reach the client, and a reset could overtake it.
    const linger orderly{0, 0};
    ::setsockopt(m_descriptor, SOL_SOCKET, SO_LINGER, &orderly, sizeof(orderly));
    // Connection: close, so that a client gives up at once instead of waiting for an answer that never comes.
    const QByteArray answer = post ? QByteArrayLiteral("HTTP/1.1 501 Not Implemented\r\n")
                                   : QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\n");
    const QByteArray reply = answer + QByteArrayLiteral("Connection: close\r\nContent-Length: 0\r\n\r\n");
    // A fresh socket's send buffer takes these few bytes at once.
    (void)::send(m_descriptor, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(m_descriptor, SHUT_WR);
    emit httpRequestRefused();
    if (isConnected())
        dropRequest();
}

void JobConnection::dropRequest()
{
    // The rest of the request is read, or the close would reset and the client might lose the answer.
    for (int i = 0; i < readsPerWakeUp; ++i) {
        const ssize_t got = ::recv(m_descriptor, readBuffer(), chunkSize, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got > 0) {
            m_lastActivity = std::chrono::steady_clock::now();
            m_dropped += got;
            if (m_dropped <= droppedRequestLimit)
                continue;
        }
        finish(ConnectionEnd::NotAJob, got < 0 ? errorText(errno) : QString());
        return;
    }
}

bool JobConnection::spliceChunk(qint64& budget)
{
    SplicePipe* pipe = splicePipe();
    if (!pipe)
        return receiveChunk(budget);
    // Reading comes first: the error that a reset leaves on the socket is reported by the read itself.
    const ssize_t got = ::splice(m_descriptor, nullptr, pipe->in, nullptr,
                                 size_t(std::min<qint64>(pipe->capacity, budget)), SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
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
    const ssize_t got = ::recv(m_descriptor, readBuffer(), size_t(std::min<qint64>(chunkSize, budget)), 0);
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
    m_ended = true;
    --readingConnections();
    // After the client's normal close the socket stays open, to be ended in order once the job is in the spool, or
    // reset when it never gets there. Any other end resets at once.
    if (how != ConnectionEnd::ClosedByPeer)
        closeSocket();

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

} // namespace jobs
