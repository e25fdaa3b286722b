// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/KeptCause.h"
#include "jobs/Submitter.h"
#include "printers/CupsJobs.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class QObject;

namespace exec {
class CommandRunner;
struct CommandResult;
} // namespace exec

namespace printers {
class PrintSystemWatch;
} // namespace printers

namespace jobs {

// Submits with `lpr -P QUEUE FILE`. A failed lpr of a job of ours is judged by what it wrote and, as CUPS answers
// "does not exist" for a queue when its scheduler is not running, by asking `lpstat -r` whether the scheduler runs.
class LprSubmitter final : public Submitter
{
public:
    // `slowAfter`: an lpr still running after it gets one line (none when zero).
    LprSubmitter(exec::CommandRunner& runner, std::chrono::milliseconds slowAfter,
                 std::function<void(const QString&)> diagnostic);
    ~LprSubmitter() override;

    // From now on each accepted job carries its number in the print system, learnt from `watch`: the job its
    // scheduler queued on the job's queue for this user while the job's lpr ran. The local user may print to the
    // same queue at the same moment: when more than one came, or none was told of, the one whose title is the job
    // file's name is looked up.
    void learnJobIds(printers::PrintSystemWatch& watch);

    std::optional<Submission> submit(const Job& job, QObject* context, Done done) override;
    void finish() override { m_finishing = true; }

private:
    // A job whose lpr runs, and the jobs the scheduler queued on its queue for this user meanwhile.
    struct Handing
    {
        QString queue;
        QString title;
        QList<int> queued;
        // The job file whose mark learns each of them; empty for a file of the caller's.
        QString marked;
        QDateTime began; // as lpr started
    };

    void jobQueued(const QString& queue, int id, const QString& user);
    void learnId(const Handing& handing, QObject* context, std::function<void(std::optional<int>)> learnt);
    printers::HandedJob handedJob(const Handing& handing) const;
    // Runs lpr for the job.
    void handOver(const Job& job, QObject* context, Done done);
    // A failed lpr whose job the scheduler had queued whole (it stopped during the upload) is not sent again; one
    // whose job the scheduler could not tell of then is asked about before its next try.
    void failedAfterQueued(const Job& job, const Handing& handing, const exec::CommandResult& result, QObject* context,
                           const Done& done);
    // The job's earlier hand-over failed after the scheduler had queued it: judged as the failed lpr was, by what the
    // scheduler holds of it now, before the job goes again.
    void askBeforeSendingAgain(const Job& job, QObject* context, Done done);
    // The scheduler still gave no answer about the earlier hand-over: the job waits for the next try.
    Submission unanswered(const Job& job) const;
    void cancelIncoming(const QString& queue, int id, QObject* context, std::function<void()> then);
    void accept(const Job& job, const Done& done, std::optional<int> printJobId);
    void lprEnded(const Job& job, const exec::CommandResult& result, QObject* context, const Done& done,
                  std::optional<int> printJobId, const std::optional<FailedHandOver>& earlier = std::nullopt);
    Submission failure(const Job& job, const exec::CommandResult& result, std::optional<bool> schedulerRunning) const;
    void write(const QString& line) const;

    exec::CommandRunner& m_runner;
    std::chrono::milliseconds m_slowAfter;
    std::function<void(const QString&)> m_diagnostic;
    bool m_finishing = false;
    QString m_user;
    QPointer<printers::PrintSystemWatch> m_watch;
    std::unique_ptr<QObject> m_watchContext; // holds the connection to the watch's signals
    std::list<std::shared_ptr<Handing>> m_handing;
};

// How a failed lpr is judged: the kind of trouble that makes the job worth keeping, or absent when lpr refused the job
// for its own sake, which trying again would not change. `schedulerRunning` is lpstat's answer, absent when it gave
// none.
std::optional<KeptCause::Kind> keptCauseOf(const exec::CommandResult& lpr, std::optional<bool> schedulerRunning);

} // namespace jobs
