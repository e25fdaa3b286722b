// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/JobEvent.h"
#include "jobs/JobLimits.h"
#include "jobs/KeptCause.h"
#include "jobs/Submissions.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHostAddress;
class QSocketNotifier;
class QTimer;

namespace exec {
class CommandRunner;
} // namespace exec

namespace printers {
class PrintSystemWatch;
} // namespace printers

namespace jobs {

class JobConnection;
class JobReceiving;
class LprSubmitter;
class SpoolSpace;
enum class ConnectionEnd;

// Receives print jobs on a TCP port, one job per connection, and submits each complete job with lpr (LprSubmitter)
// to a print queue, one at a time per queue in the order the jobs completed; jobs the print system cannot take now
// are kept and tried again (Submissions). Everything runs on the thread that owns it; nothing waits on a client or on
// a child program.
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

    // On every address, IPv6 and IPv4 alike; false after one diagnostic line naming the port and the error. Without
    // a private spool folder it does not listen at all.
    bool listen(quint16 port);
    // Why the latest listen() failed, in the words of its line; empty once it listens.
    const QString& listenError() const { return m_listenError; }
    // Ends every open connection (their partial jobs are discarded) and closes the listener; submissions already
    // queued go on.
    void close();
    // 0 when not listening.
    quint16 port() const { return m_port; }
    int connectionCount() const { return int(m_connections.size()); }
    // Waiting and in flight.
    int submissionsPending() const;
    // In the kept folder, waiting to be tried again.
    int keptJobs() const;
    // Why the kept jobs wait; absent when nothing is kept and once a job has printed since.
    std::optional<KeptCause> keptCause() const;

    // Jobs that cannot be handed over wait in `keptDir` (a folder in the spool when empty) until they print; the
    // jobs an earlier process kept there are queued at once, oldest first.
    void keepJobsIn(const QString& keptDir);
    // The end of the app, after close(): waits for an lpr already running, up to lprWaitAtExit, then keeps every job
    // not yet handed over for the next start.
    void finishSubmissions();

    // Gives the completed job file the first free job file name and queues it for `toPrinter`; the file is removed
    // once lpr has taken it.
    void saveFile(const QString& jobFile, const QString& toPrinter);
    // Queues one lpr for the file; `done` learns whether it succeeded. A failure is written as a diagnostic line.
    void sendToPrinter(const QString& fileToPrint, const QString& printerName, std::function<void(bool)> done);

    // Every job it holds now: being received, waiting, in flight and kept, as jobChanged() last told of each.
    std::vector<JobEvent> jobs() const;
    // Tries the kept jobs again at once, oldest first, up to and with this one; false, with a line, when it is not
    // waiting in the kept folder or a try is under way.
    bool retryKeptJob(const QString& keptFile);
    // The print system is back: the kept jobs are tried again now rather than at their next try; false when none is
    // kept or a try is under way.
    bool retryKeptJobsNow(const QString& because);
    // Removes a kept job without printing it, with a line; false, with a line, when it is not kept or is being handed
    // to lpr right now.
    bool deleteKeptJob(const QString& keptFile);

    // Every job handed over from now on is followed in the print system through `watch`: its number is learnt as its
    // lpr runs, it is told of as "queued" (not "printed") once lpr took it, and the watch follows it from there; its
    // later states come from the watch's jobChanged(). `watch` outlives the service or stops being asked when gone.
    void followPrintSystem(printers::PrintSystemWatch& watch);
    // The kept jobs go as soon as `watch` says the print system is back for the shared queue: the scheduler started,
    // the queue added, or the queue changed while it refused jobs.
    void retryWhenPrintSystemBack(printers::PrintSystemWatch& watch);
    // The print system is back for the shared queue: the kept jobs go now, not at their next try.
    void printSystemBack(const QString& because);

    // The completed jobs on their way to the print system: what became of each is told by its signals.
    Submissions& submissions() { return *m_submissions; }
    const Submissions& submissions() const { return *m_submissions; }

    // How many times accept() was called, refused and failed calls included.
    quint64 acceptAttempts() const { return m_acceptAttempts; }

    // An incomplete kept job, left by a run that was killed while it was being received, goes to lpr in turn with
    // the kept jobs; false, with a line, when it is no incomplete kept job.
    bool printKeptJobAnyway(const QString& keptFile);
    // A kept job whose printer's queue is gone goes to the shared printer's queue instead; false, with a line, when it
    // is no such job or no printer is shared.
    bool printKeptJobOnSharedPrinter(const QString& keptFile);
    // How many times the file system was asked about a job file name while choosing names for completed jobs.
    quint64 jobNameChecks() const;

signals:
    // The client's address, or "No Host" when the system gives none.
    void connectionAccepted(const QString& host);
    void jobCompleted(const QString& file, const QString& queue, qint64 bytes);
    void connectionEnded();
    // A job moved on, from its first bytes to printed, kept or dropped (those of submissions() among them); and a
    // connection turned down (with the line
    // that names it, so at most once a minute per address).
    void jobChanged(const jobs::JobEvent& job);

private:
    struct Connection
    {
        quint64 id = 0;
        QString host;
        QString peer; // empty when the peer is not counted
        QDateTime accepted;
        QTimer* idleTimer = nullptr;
        bool told = false; // its first bytes were reported
        QString closedWhy; // why we closed it ourselves
    };
    struct Peer
    {
        int open = 0;
        bool refusing = false; // the refusal line has been written since the count was last below the limit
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
    // The connection `received` is ended in order once the job carries its job file name, before anything else.
    void submitCompleted(const QString& jobFile, const QString& toPrinter, const Connection& origin,
                         JobConnection* received = nullptr);
    void httpRequestRefused(JobConnection* connection);
    void tellRefused(const QString& host, const QString& reason);
    JobEvent eventOf(const Connection& connection, JobState state, qint64 bytes, const QString& reason) const;
    void closeListener();
    void write(const QString& line) const;

    QString m_spoolDir;
    JobLimits m_limits;
    std::function<void(const QString&)> m_diagnostic;
    std::function<std::optional<QString>()> m_queueSource;
    std::function<bool(const QHostAddress&)> m_peerFilter;

    int m_listenDescriptor = -1;
    quint16 m_port = 0;
    QString m_listenError;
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
    // When each address that sent an HTTP request was last named, bounded in the same way.
    QHash<QString, std::chrono::steady_clock::time_point> m_httpLines;

    QHash<JobConnection*, Connection> m_connections;
    QHash<QString, Peer> m_peers;
    std::unique_ptr<SpoolSpace> m_space;
    // Outlives every connection: ~PrintService deletes those still open first.
    std::unique_ptr<JobReceiving> m_receiving;
    std::unique_ptr<LprSubmitter> m_submitter;
    Submissions* m_submissions = nullptr;
};

} // namespace jobs
