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
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace jobs {

namespace {

constexpr qsizetype chunkSize = qsizetype{256} * 1024;
// What one turn of the receiving thread takes from all connections together before it comes round again: shared out
// evenly, so that neither one fast client nor many together hold up the others for long. The share has a floor, or
// small reads would cost more than they save.
constexpr qint64 bytesPerTurn = qint64(1) << 20;
constexpr qint64 leastShare = qint64(128) << 10;
constexpr int readsPerWakeUp = 32;
// What is read and dropped of an HTTP request after the answer before the connection is closed anyway.
constexpr qint64 droppedRequestLimit = qint64(1) << 20;
// A chunk spliced from a socket fills at most the pipe; a larger one takes fewer calls per byte.
constexpr int pipeCapacity = 1 << 20;

// The connections still reading, among which a turn is shared.
std::atomic<int>& readingConnections()
{
    static std::atomic<int> count = 0;
    return count;
}

// Where the main thread reads the first bytes and the dropped requests of every connection.
char* headBuffer()
{
    static std::array<char, chunkSize> buffer;
    return buffer.data();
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

// One pipe per receiving thread, through which a chunk goes from the socket into the file without a copy of ours: it
// is empty between two chunks. The buffer is for sockets or files the system will not splice.
struct JobConnection::Chunks
{
    Chunks() = default;
    Chunks(const Chunks&) = delete;
    Chunks& operator=(const Chunks&) = delete;
    ~Chunks() { dropPipe(); }

    // False while the system gives no pipe, out of descriptors for instance.
    bool openPipe()
    {
        if (in >= 0)
            return true;
        std::array<int, 2> ends{};
        if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        out = ends[0];
        in = ends[1];
        // The system's own size when it refuses a larger one.
        capacity = std::max(::fcntl(in, F_SETPIPE_SZ, pipeCapacity), ::fcntl(in, F_GETPIPE_SZ));
        if (capacity <= 0)
            capacity = 4096;
        return true;
    }

    // What a chunk left in the pipe goes with it.
    void dropPipe()
    {
        if (in < 0)
            return;
        ::close(out);
        ::close(in);
        out = in = -1;
        capacity = 0;
    }

    char* buffer()
    {
        if (bytes.isEmpty())
            bytes.resize(chunkSize);
        return bytes.data();
    }

    int out = -1;
    int in = -1;
    int capacity = 0;
    QByteArray bytes;
};

class JobReceiving::Worker : public QObject
{
public:
    void take(JobConnection* connection)
    {
        auto* notifier = new QSocketNotifier(connection->m_descriptor, QSocketNotifier::Read, this);
        m_reading.insert(connection, notifier);
        connect(notifier, &QSocketNotifier::activated, this, [this, connection, notifier] {
            connection->readBody(m_chunks);
            if (!connection->m_bodyEnd)
                return;
            m_reading.remove(connection);
            // Not deleted here: it is the sender of this very call.
            notifier->setEnabled(false);
            notifier->deleteLater();
            QMetaObject::invokeMethod(connection, &JobConnection::bodyEnded, Qt::QueuedConnection);
        });
    }

    void stop(JobConnection* connection)
    {
        QSocketNotifier* notifier = m_reading.take(connection);
        delete notifier;
    }

private:
    JobConnection::Chunks m_chunks;
    QHash<JobConnection*, QSocketNotifier*> m_reading;
};

JobReceiving::JobReceiving() : m_worker(new Worker)
{
    m_thread.setObjectName(QStringLiteral("job bytes"));
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // The thread's event loop takes its descriptors now rather than when the first job comes, which may be when
    // descriptors have run out.
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
}

JobReceiving::~JobReceiving()
{
    m_thread.quit();
    m_thread.wait();
}

void JobReceiving::take(JobConnection* connection)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, connection] { worker->take(connection); });
}

void JobReceiving::stop(JobConnection* connection)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, connection] { worker->stop(connection); }, Qt::BlockingQueuedConnection);
}

JobConnection::JobConnection(int descriptor, QString spoolDir, JobReceiving& receiving, QObject* parent)
    : QObject(parent), m_descriptor(descriptor), m_spoolDir(std::move(spoolDir)), m_receiving(receiving)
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
    stopBody();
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
    if (!readHead())
        return;
    // The rest goes from the socket into the file on the receiving thread.
    m_notifier->setEnabled(false);
    m_receivingElsewhere = true;
    m_receiving.take(this);
}

bool JobConnection::readHead()
{
    const ssize_t got = ::recv(m_descriptor, headBuffer(), size_t(httpDecisionBytes - m_head.size()), 0);
    if (got == 0) {
        // A job too short to tell is still a job.
        if (storeHead())
            finish(ConnectionEnd::ClosedByPeer, QString());
        return false;
    }
    if (got < 0) {
        const int error = errno;
        if (error != EINTR && error != EAGAIN && error != EWOULDBLOCK)
            finish(ConnectionEnd::Failed, errorText(error));
        return false;
    }
    m_lastActivity = std::chrono::steady_clock::now();
    m_head.append(headBuffer(), got);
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
    if (!admit(m_head.size())) {
        finish(ConnectionEnd::NoSpace, QString());
        return false;
    }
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
        const ssize_t got = ::recv(m_descriptor, headBuffer(), chunkSize, 0);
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

void JobConnection::readBody(Chunks& chunks)
{
    qint64 budget = std::max(leastShare, bytesPerTurn / std::max(1, readingConnections().load()));
    for (int i = 0; i < readsPerWakeUp && budget > 0 && !m_bodyEnd; ++i) {
        if (!(m_splice ? spliceChunk(chunks, budget) : receiveChunk(chunks, budget)))
            return;
    }
}

bool JobConnection::spliceChunk(Chunks& chunks, qint64& budget)
{
    if (!chunks.openPipe())
        return receiveChunk(chunks, budget);
    // Reading comes first: the error that a reset leaves on the socket is reported by the read itself.
    const ssize_t got = ::splice(m_descriptor, nullptr, chunks.in, nullptr,
                                 size_t(std::min<qint64>(chunks.capacity, budget)), SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (got == 0) {
        // The end: recv() tells the client's normal close from a reset, as it does without splicing.
        return receiveChunk(chunks, budget);
    }
    if (got < 0) {
        const int error = errno;
        if (!spliceRefused(error))
            return socketFailed(error);
        m_splice = false;
        return receiveChunk(chunks, budget);
    }
    if (!admit(got)) {
        chunks.dropPipe();
        return endBody(ConnectionEnd::NoSpace, QString());
    }
    if (!openFile()) {
        const int error = errno;
        chunks.dropPipe();
        return endBody(ConnectionEnd::WriteFailed, errorText(error));
    }
    qint64 left = got;
    while (left > 0) {
        const ssize_t moved = m_splice ? ::splice(chunks.out, nullptr, m_fileDescriptor, nullptr, size_t(left), 0)
                                       : ::read(chunks.out, chunks.buffer(), size_t(std::min<qint64>(left, chunkSize)));
        if (moved > 0) {
            if (m_splice) {
                m_bytes += moved;
            } else if (!writeChunk(chunks.buffer(), moved)) {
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
        chunks.dropPipe();
        return endBody(ConnectionEnd::WriteFailed, errorText(error));
    }
    budget -= got;
    return true;
}

bool JobConnection::receiveChunk(Chunks& chunks, qint64& budget)
{
    char* buffer = chunks.buffer();
    const ssize_t got = ::recv(m_descriptor, buffer, size_t(std::min<qint64>(chunkSize, budget)), 0);
    if (got == 0)
        return endBody(ConnectionEnd::ClosedByPeer, QString());
    if (got < 0)
        return socketFailed(errno);
    if (!admit(got))
        return endBody(ConnectionEnd::NoSpace, QString());
    if (!writeChunk(buffer, got))
        return endBody(ConnectionEnd::WriteFailed, errorText(errno));
    budget -= got;
    return true;
}

bool JobConnection::endBody(ConnectionEnd how, const QString& error)
{
    m_bodyEnd = BodyEnd{how, error};
    return false;
}

bool JobConnection::admit(qint64 bytes)
{
    m_lastActivity = std::chrono::steady_clock::now();
    return !m_space || m_space->allows(bytes);
}

bool JobConnection::socketFailed(int error)
{
    if (error == EINTR)
        return true;
    if (error != EAGAIN && error != EWOULDBLOCK)
        endBody(ConnectionEnd::Failed, errorText(error));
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

void JobConnection::bodyEnded()
{
    m_receivingElsewhere = false;
    // Ended meanwhile from this side.
    if (m_ended || !m_bodyEnd)
        return;
    const BodyEnd end = *m_bodyEnd;
    finish(end.how, end.error);
}

void JobConnection::stopBody()
{
    if (std::exchange(m_receivingElsewhere, false))
        m_receiving.stop(this);
}

void JobConnection::finish(ConnectionEnd how, const QString& error)
{
    // The receiving thread lets go of the socket and the file before anything here touches them.
    stopBody();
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
