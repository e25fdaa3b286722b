// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <optional>

class QSocketNotifier;

namespace jobs {

class JobConnection;
class SpoolSpace;

// The thread on which the connections of one service move their jobs' bytes from the sockets into the files, so
// that the main thread, which answers discovery and accepts connections, never waits behind a large chunk.
class JobReceiving
{
public:
    JobReceiving();
    ~JobReceiving();
    JobReceiving(const JobReceiving&) = delete;
    JobReceiving& operator=(const JobReceiving&) = delete;

private:
    friend class JobConnection;
    class Worker;

    // From the main thread: the connection's socket is read on the receiving thread from now on.
    void take(JobConnection* connection);
    // From the main thread: returns once the receiving thread no longer reads the connection, nor ever will.
    void stop(JobConnection* connection);

    QThread m_thread;
    Worker* m_worker;
};

enum class ConnectionEnd {
    ClosedByPeer, // the client closed normally: the job is complete
    Failed,       // a reset or another socket error
    WriteFailed,  // the job could not be written to its file
    Local,        // we disconnected it
    NoSpace,      // the job would eat into the spool's floor of free space: reset, partial job discarded
    NotAJob,      // an HTTP request: answered with an error and closed, nothing kept
};

// One client connection. Its bytes go, as they arrive, into a hidden file of its own in the spool folder. Until its
// job is safely in the spool the socket resets when it closes, so a client learns of every job that went nowhere,
// the app killed or crashed included.
class JobConnection : public QObject
{
    Q_OBJECT

public:
    // `receiving` outlives the connection.
    JobConnection(int descriptor, QString spoolDir, JobReceiving& receiving, QObject* parent = nullptr);
    ~JobConnection() override;

    // Still reading from the client.
    bool isConnected() const { return m_descriptor >= 0 && !m_ended; }
    // Answering an HTTP request rather than receiving a job.
    bool isAnswering() const { return m_answering; }
    qint64 bytesReceived() const { return m_bytes.load(std::memory_order_relaxed); }
    // When the client last sent something, or connected when it has sent nothing yet.
    std::chrono::steady_clock::time_point lastActivity() const
    {
        return m_lastActivity.load(std::memory_order_relaxed);
    }

    // After the client's normal close: the file that holds the whole job, now the caller's. Empty when nothing came.
    QString takeJobFile();

    // Ends the connection from our side; the partial job is discarded.
    void disconnectFromClient();
    // After the client's normal close, once the job's file carries its job file name: the client is told the job
    // went through by an orderly close rather than a reset.
    void endInOrder();

    // Asked before each chunk is written; none by default.
    void setSpoolSpace(SpoolSpace* space) { m_space = space; }
    // Why the connection ended, when it ended on an error.
    const QString& endError() const { return m_endError; }

signals:
    // The first bytes of the job have been written.
    void receivingStarted();
    // The client sent an HTTP request; it is being answered, nothing of it is kept.
    void httpRequestRefused();
    void ended(jobs::JobConnection* connection, jobs::ConnectionEnd how, const QString& error);

private:
    friend class JobReceiving;
    // The receiving thread's pipe and buffer, which its connections take turns with.
    struct Chunks;
    struct BodyEnd
    {
        ConnectionEnd how;
        QString error;
    };

    void readAvailable();
    // The first bytes are held back until it is clear that they are no HTTP request; false while that is open.
    bool readHead();
    bool storeHead();
    void answerHttp(bool post);
    void dropRequest();
    // On the receiving thread, once the first bytes are stored: a share of what the socket holds goes into the file.
    // An end is noted in m_bodyEnd, for the main thread to finish.
    void readBody(Chunks& chunks);
    // Each moves one chunk from the socket into the file; false when reading stops for this wake-up.
    bool spliceChunk(Chunks& chunks, qint64& budget);
    bool receiveChunk(Chunks& chunks, qint64& budget);
    bool endBody(ConnectionEnd how, const QString& error);
    bool admit(qint64 bytes);
    bool socketFailed(int error);
    bool openFile();
    bool writeChunk(const char* data, qsizetype size);
    // On the main thread, when the receiving thread has let go of the connection with an end.
    void bodyEnded();
    void stopBody();
    void finish(ConnectionEnd how, const QString& error);
    void closeSocket();
    // At once, or for a large file with its blocks freed off this thread (releaseJobFile).
    void discardFile(bool atOnce);

    int m_descriptor;
    QString m_spoolDir;
    JobReceiving& m_receiving;
    bool m_receivingElsewhere = false; // the receiving thread reads the socket and writes the file
    // Written by the receiving thread before it lets go of the connection, read by the main thread after.
    std::optional<BodyEnd> m_bodyEnd;
    QSocketNotifier* m_notifier = nullptr;
    SpoolSpace* m_space = nullptr;
    QString m_endError;
    int m_fileDescriptor = -1;
    // Another descriptor of a whole job's file, let go of only when this connection goes (releaseJobFile).
    int m_heldDescriptor = -1;
    bool m_splice = true; // false once the system would not splice this socket or file
    bool m_ended = false;
    bool m_decided = false; // the first bytes are known to be no HTTP request
    bool m_answering = false;
    QByteArray m_head;
    qint64 m_dropped = 0;
    QString m_filePath;
    std::atomic<qint64> m_bytes = 0;
    std::atomic<std::chrono::steady_clock::time_point> m_lastActivity = std::chrono::steady_clock::now();
};

} // namespace jobs
