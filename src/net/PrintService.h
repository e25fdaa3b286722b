#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>

class QHostAddress;
class QSocketNotifier;
class QTimer;

namespace exec {
class CommandRunner;
struct CommandResult;
} // namespace exec

namespace net {

class JobConnection;
enum class ConnectionEnd;

struct JobLimits
{
    int connections = 256;                                    // at once; more wait in the listen backlog
    int connectionsPerPeer = 32;                              // at once from one remote address
    bool exemptLoopback = true;                               // local clients are not held to connectionsPerPeer
    std::chrono::milliseconds idle = std::chrono::minutes(5); // silent this long: closed, partial job discarded
    std::chrono::milliseconds slowSubmission = std::chrono::seconds(60); // an lpr still running: one line
};

// Receives print jobs on a TCP port, one job per connection, and submits each complete job with lpr to a print
// queue, one lpr at a time per queue in the order the jobs completed. Everything runs on the thread that owns it;
// nothing waits on a client or on a child program.
class PrintService : public QObject
{
    Q_OBJECT

public:
    PrintService(exec::CommandRunner& runner, QString spoolDir, JobLimits limits,
                 std::function<void(const QString&)> diagnostic, QObject* parent = nullptr);
    ~PrintService() override;

    // Asked when a job completes: the queue it goes to, absent when no printer is selected.
    void setQueueSource(std::function<std::optional<QString>()> source);
    // Asked for each new connection before anything is read from it, with the client's address (an IPv6 link-local
    // one with its interface number as scope). A client it turns down is reset at once and named in one line, at
    // most once a minute. Without a filter every client is served.
    void setPeerFilter(std::function<bool(const QHostAddress&)> filter);

    // On every address, IPv6 and IPv4 alike; false after one diagnostic line with the error.
    bool listen(quint16 port);
    // Ends every open connection (their partial jobs are discarded) and closes the listener; submissions already
    // queued go on.
    void close();
    // 0 when not listening.
    quint16 port() const { return m_port; }
    int connectionCount() const { return int(m_connections.size()); }
    // Waiting and in flight.
    int submissionsPending() const { return m_pending; }

    // Gives the completed job file the first free job file name and queues it for `toPrinter`; the file is removed
    // once lpr has taken it.
    void saveFile(const QString& jobFile, const QString& toPrinter);
    // Queues one lpr for the file; `done` learns whether it succeeded. A failure is written as a diagnostic line.
    void sendToPrinter(const QString& fileToPrint, const QString& printerName, std::function<void(bool)> done);

    // How many times accept() was called, refused and failed calls included.
    quint64 acceptAttempts() const { return m_acceptAttempts; }

signals:
    // The client's address, or "No Host" when the system gives none.
    void connectionAccepted(const QString& host);
    void jobCompleted(const QString& file, const QString& queue, qint64 bytes);
    void jobSubmitted(const QString& file, const QString& queue);
    void submissionFailed(const QString& file, const QString& queue, const QString& reason);
    void connectionEnded();

private:
    struct Connection
    {
        QString host;
        QString peer; // empty when the peer is not counted
        QTimer* idleTimer = nullptr;
    };
    struct Peer
    {
        int open = 0;
        bool refusing = false; // the refusal line has been written since the count was last below the limit
    };
    struct Submission
    {
        QString file;
        std::function<void(bool)> done;
    };
    struct Queue
    {
        std::deque<Submission> waiting;
        Submission current; // the one whose lpr runs, while busy
        bool busy = false;
        QTimer* slowTimer = nullptr;
    };

    void acceptPending();
    bool acceptFailed(int error); // whether to go on accepting in this wake-up
    void pauseAccepting(int error);
    void updateAccepting();
    void addConnection(int descriptor, const QHostAddress& address);
    void refuse(int descriptor, const QHostAddress& address);
    void forgetRefusalLines(std::chrono::steady_clock::time_point now);
    void checkIdle(JobConnection* connection);
    void connectionDidEnd(JobConnection* connection, ConnectionEnd how);
    void startNext(const QString& queue);
    void submissionDone(const QString& queue, const exec::CommandResult& result);
    void closeListener();
    void write(const QString& line) const;

    exec::CommandRunner& m_runner;
    QString m_spoolDir;
    JobLimits m_limits;
    std::function<void(const QString&)> m_diagnostic;
    std::function<std::optional<QString>()> m_queueSource;
    std::function<bool(const QHostAddress&)> m_peerFilter;

    int m_listenDescriptor = -1;
    quint16 m_port = 0;
    QSocketNotifier* m_acceptNotifier = nullptr;
    QTimer* m_resumeTimer = nullptr;
    bool m_outOfResources = false; // accepting paused until a descriptor is freed or the retry delay passes
    bool m_resourceLineWritten = false;
    bool m_fullLineWritten = false;
    quint64 m_acceptAttempts = 0;

    // When each turned-down address was last named; bounded, so that a sweep of addresses cannot grow it.
    QHash<QString, std::chrono::steady_clock::time_point> m_refusalLines;
    std::chrono::steady_clock::time_point m_refusalLinesExpire; // when the oldest entry is a minute old
    bool m_refusalOverflowWritten = false;

    QHash<JobConnection*, Connection> m_connections;
    QHash<QString, Peer> m_peers;
    std::map<QString, Queue> m_queues;
    int m_pending = 0;
};

} // namespace net
