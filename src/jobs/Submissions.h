// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/JobEvent.h"
#include "jobs/JobFiles.h"
#include "jobs/JobLimits.h"
#include "jobs/KeptCause.h"
#include "jobs/Submitter.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class QTimer;

namespace jobs {

// What a job the print system accepted is, as far as the submitter learnt.
JobState acceptedState(const Submission& submission);

// Hands completed jobs to the print system through a Submitter, one at a time per queue in the order the jobs
// completed. A job the print system cannot take now (scheduler stopped, queue missing or not accepting, out of
// descriptors) moves to the kept folder and is tried again, waiting longer each time, on the queue it was sent to (the
// client rendered it for that printer) until the print system takes it; jobs that complete meanwhile wait behind it,
// so a client's jobs print in the order they were sent. Once another printer is shared, a kept job whose queue is
// gone waits aside until the user prints it on the shared printer or deletes it. A job refused for its own sake is
// dropped with a line.
class Submissions : public QObject
{
    Q_OBJECT

public:
    // `submitter` outlives it.
    Submissions(Submitter& submitter, QString spoolDir, JobLimits limits,
                std::function<void(const QString&)> diagnostic, QObject* parent = nullptr);
    ~Submissions() override;

    // The shared printer's queue: where kept jobs from a former version go, and what tells a former printer's job.
    void setQueueSource(std::function<std::optional<QString>()> source);

    // Keeps jobs in `keptDir` (a folder in the spool when empty) and queues the jobs an earlier process kept there,
    // oldest first, the first try within keptRetryFirst, and behind them the whole jobs it left in the spool because
    // they could not be kept; those move into the kept folder once it has room. Incomplete jobs wait for printAnyway().
    void keepJobsIn(const QString& keptDir);
    const QString& keptDir() const { return m_keptDir; }

    // A whole job under its job file name, for `queue`; its file is removed once the print system has it. `id` names it
    // in jobChanged() (a new one when 0), with the client's address and when it was received; `bytes` is its size
    // when the caller knows it already.
    void submit(const QString& file, const QString& queue, quint64 id = 0, const QString& host = {},
                const QDateTime& received = {}, qint64 bytes = -1);
    // One submission of a file the caller owns, in turn with the others; `done` learns whether it succeeded.
    void sendToPrinter(const QString& file, const QString& queue, std::function<void(bool)> done);

    // The end of the app: hands nothing over any more, waits up to lprWaitAtExit for the answers of those on their way
    // (the event loop runs meanwhile), then moves every job not yet handed over into the kept folder. One still on its
    // way is left to finish and its job is not kept.
    void finish();

    // Waiting in a queue or in flight.
    int pending() const { return m_pending; }
    // In the kept folder, waiting for their next try.
    int keptCount() const { return int(m_backlog.size()); }
    // Why the kept jobs wait: the trouble that kept or held back the latest one. Absent while nothing is kept and once
    // a job has printed since.
    std::optional<KeptCause> keptCause() const;
    // When the kept jobs are tried again next, by the back-off; invalid while no try is due (none kept, one under way).
    QDateTime nextKeptTry() const { return m_nextTry; }

    // A number for a new job, unique in this run.
    quint64 newJobId() { return m_nextId++; }
    // Every job waiting, in flight or kept, as jobChanged() last told of it.
    std::vector<JobEvent> jobs() const;
    // Tries the kept jobs again now, oldest first as always, so that `keptFile` goes once those before it went;
    // false with a line when it is not a kept job or a try is under way.
    bool retryKept(const QString& keptFile);
    // The print system is back (`because` says how it was seen): every kept job is tried again now, oldest first, the
    // waits short again; false when nothing is kept or a try is under way.
    bool retryKeptNow(const QString& because);
    // Removes a kept job for good; false with a line when it is not kept or is being handed over now.
    bool deleteKept(const QString& keptFile);
    // An incomplete kept job becomes a kept job like the others, and goes to the print system in turn with them, at
    // once unless a try is under way; false with a line when it is no incomplete job.
    bool printAnyway(const QString& keptFile);
    // A kept job whose former printer's queue is gone goes to the shared printer's queue instead, in turn with the
    // kept jobs; false with a line when it is no such job or no printer is shared.
    bool printOnSharedPrinter(const QString& keptFile);

    // The first job file name that the spool does not hold.
    QString freeJobName() const { return m_names.firstFree(); }
    // Moves a whole job's file to `path` without replacing anything, `path` moving on to the next free name when
    // something stands there; false with errno set when it fails.
    bool moveIntoJobName(const QString& file, QString& path) { return m_names.moveInto(file, path); }
    // How many times the file system was asked about a job file name.
    quint64 jobNameChecks() const { return m_names.checks(); }

signals:
    void jobSubmitted(const QString& file, const QString& queue);
    void submissionFailed(const QString& file, const QString& queue, const QString& reason);
    void jobKept(const QString& keptFile);
    void jobDropped(const QString& file);
    // A job from the kept folder was taken by the print system.
    void keptJobPrinted(const QString& keptFile, const QString& queue);
    // A kept job removed for its age or for the kept jobs' size.
    void keptJobRemoved(const QString& keptFile, const QString& reason);
    // A managed job moved on; the caller's own files of sendToPrinter() are not told of.
    void jobChanged(const jobs::JobEvent& job);
    // nextKeptTry() changed.
    void nextKeptTryChanged(const QDateTime& at);

private:
    struct Job
    {
        quint64 number = 0; // 0: a file of the caller's, handed over once
        quint64 id = 0;     // in jobChanged()
        QString host;
        QDateTime received;
        QString file;
        bool inKeptFolder = false;
        qint64 bytes = 0;
        QDateTime since;
        QString keptBecause;
        bool incomplete = false;               // in the kept folder, printed only when the user says so
        QString queue;                         // the queue it was sent to; empty: the shared printer's
        bool printerGone = false;              // its queue is gone and another printer is shared: printed only when
                                               // the user says so
        std::optional<FailedHandOver> earlier; // a failed try the scheduler may hold: asked about before the next
        std::function<void(bool)> done;

        bool managed() const { return number != 0; }
    };
    struct Queue
    {
        std::deque<Job> waiting;
        std::optional<Job> current; // handed over, or its failure is being looked into
    };

    Queue& queueNamed(const QString& name);
    void enqueue(const QString& queue, Job job);
    void startNext(const QString& queue);
    void ended(const QString& queue, const Submission& submission);
    void failed(const QString& queue, const Submission& submission);
    // The current job of `queue` could not go at all.
    void droppedBeforeStart(const QString& queue, const Submission& submission);
    void endCurrent(const QString& queue);
    // Into the kept folder and the backlog; false when it could not be moved and waits in the spool instead.
    bool keep(Job job, const QString& reason, bool quietly = false);
    struct Moved
    {
        int count = 0;
        std::optional<QString> error; // why the first job that stays in the spool could not be moved
    };
    // Moves the backlog's jobs that wait in the spool into the kept folder, oldest first, up to and with `upTo`;
    // it stops at the first that cannot be moved, as a newer job must not be kept ahead of an older one.
    Moved moveWaitingJobs(quint64 upTo, bool quietly);
    // A kept job's earlier hand-over is marked beside it, for a later start; its mark goes once there is none.
    void markEarlier(const Job& job);
    // The job file is gone: a spool name is free again.
    void forget(const QString& file);
    void report(const Job& job, JobState state, const QString& queue = {}, const QString& reason = {});
    JobEvent eventOf(const Job& job, JobState state, const QString& queue, const QString& reason) const;
    std::map<quint64, Job>::iterator keptNamed(const QString& keptFile);
    std::map<quint64, Job>::iterator incompleteNamed(const QString& keptFile);
    std::map<quint64, Job>::iterator printerGoneNamed(const QString& keptFile);
    // Where a kept job goes: the queue it was sent to, else the shared one.
    std::optional<QString> queueFor(const Job& job) const;
    // The jobs set aside for a gone printer's queue whose printer is shared again rejoin the others.
    void takeBackPrinterGone();
    void scheduleRetry();
    // A job the user sent on its way again: kept, then tried in turn.
    bool backInTheBacklog(Job job);
    void retryDue();
    // Tells of the back-off's next try, or that none is due.
    void setNextTry(const QDateTime& at);
    void applyKeptLimits();
    int busyQueues() const;
    void write(const QString& line) const;

    Submitter& m_submitter;
    QString m_spoolDir;
    QString m_keptDir;
    JobLimits m_limits;
    std::function<void(const QString&)> m_diagnostic;
    std::function<std::optional<QString>()> m_queueSource;

    std::map<QString, Queue> m_queues;
    JobNames m_names;
    std::set<QString> m_leftInSpool;     // spool files of jobs an earlier start could not keep, marked so
    std::map<quint64, Job> m_backlog;    // kept jobs by number, oldest first
    std::map<quint64, Job> m_incomplete; // incomplete kept jobs by number, never tried by themselves
    std::map<quint64, Job>
        m_printerGone;                 // kept jobs of a former printer whose queue is gone, never tried by themselves
    std::optional<quint64> m_retrying; // the kept job handed to a queue now
    QTimer* m_retryTimer = nullptr;
    std::chrono::milliseconds m_retryDelay;
    QDateTime m_nextTry;
    QString m_lastRetryFailure; // a retry failing for the same reason again writes no line
    std::optional<KeptCause> m_keptCause;
    std::optional<KeptCause::Kind> m_lastCause; // of the latest failure
    bool m_noPrinterLineWritten = false;
    quint64 m_nextNumber = 1;
    quint64 m_nextId = 1;
    int m_pending = 0;
    bool m_finishing = false;
    std::function<void()> m_onIdle;
};

} // namespace jobs
