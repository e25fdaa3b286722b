// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/LprSubmitter.h"

#include "exec/CommandRunner.h"
#include "jobs/HandOverCheck.h"
#include "jobs/JobFiles.h"
#include "jobs/SpoolSpace.h"
#include "platform/Diagnostics.h"
#include "platform/PlatformPaths.h"
#include "platform/RegularFile.h"
#include "printers/PrintSystemWatch.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLatin1String>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace jobs {

namespace {

using namespace std::chrono_literals;

// The question to the scheduler after a failed lpr must not hold the queue for long.
constexpr std::chrono::milliseconds schedulerCheckLimit = 5s;

// Finds the words anywhere in the error and in either case, so "Server Busy" matches "busy".
bool says(const QString& error, const char* words)
{
    return error.contains(QLatin1String(words), Qt::CaseInsensitive);
}

} // namespace

// The first test that matches wins, so their order matters. With "The printer or class does not
// exist." and `schedulerRunning` false the result is SchedulerNotRunning; with true it is
// QueueMissing; with no answer it is NoAnswer. An absent result makes failure() drop the job.
std::optional<KeptCause::Kind> keptCauseOf(const exec::CommandResult& lpr, std::optional<bool> schedulerRunning)
{
    using Kind = KeptCause::Kind;
    // An error that is absent becomes an empty string, in which none of the words below are found.
    const QString error = lpr.error.value_or(QString());
    // CUPS answers "The printer or class does not exist." when its scheduler is not running, hence the question.
    if (schedulerRunning == false)
        return Kind::SchedulerNotRunning;
    // Also why lpr or lpstat could not be started at all.
    if (says(error, "Too many open files"))
        return Kind::OutOfDescriptors;
    // Comes after the descriptor test, which names a more exact cause for the same missing output.
    if (!lpr.output)
        return Kind::LprNotStarted;
    // Without lpstat's word a "does not exist" could mean a missing queue or a stopped scheduler,
    // so neither is claimed and the job is kept. Below this line the scheduler is known to run.
    if (!schedulerRunning)
        return Kind::NoAnswer;
    if (says(error, "does not exist"))
        return Kind::QueueMissing;
    if (says(error, "not accepting"))
        return Kind::NotAccepting;
    // lpr's words when the scheduler cannot take any job now, as against refusing this one.
    static constexpr std::array<const char*, 5> unavailable = {"Unable to connect", "Connection refused",
                                                               "Service Unavailable", "busy", "timed out"};
    // A negative exit status counts as no answer whatever lpr wrote; otherwise one of the phrases
    // must be found.
    if (lpr.exitStatus < 0 ||
        std::any_of(unavailable.begin(), unavailable.end(), [&](const char* words) { return says(error, words); }))
        return Kind::NoAnswer;
    // For example, exit status 1 with a running scheduler and an error holding none of the phrases
    // above ends here: lpr refused this job itself.
    return std::nullopt;
}

// Where the system has no entry for the user, m_user stays empty, and jobQueued() then passes over
// jobs that carry a user name.
LprSubmitter::LprSubmitter(exec::CommandRunner& runner, std::chrono::milliseconds slowAfter,
                           std::function<void(const QString&)> diagnostic)
    : m_runner(runner), m_slowAfter(slowAfter), m_diagnostic(platform::orStandardOutput(std::move(diagnostic)))
{
    // The scheduler names a local job's user as lpr gave it, which is this process's user.
    if (const passwd* user = ::getpwuid(::getuid()))
        m_user = QString::fromLocal8Bit(user->pw_name);
}

// Destroys m_watchContext too, which ends the connection whose lambda holds `this`.
LprSubmitter::~LprSubmitter() = default;

// Until this is called no Handing is made, so accepted jobs carry no number and a failed lpr is
// judged by its words and lpstat alone.
void LprSubmitter::learnJobIds(printers::PrintSystemWatch& watch)
{
    // The watch is not owned. The pointer turns null when the watch is deleted, which is why later
    // steps test it again.
    m_watch = &watch;
    // Replacing the context deletes a former one and its connection with it, so a second call does
    // not record each job twice.
    m_watchContext = std::make_unique<QObject>();
    QObject::connect(&watch, &printers::PrintSystemWatch::jobQueued, m_watchContext.get(),
                     [this](const QString& queue, int id, const QString& user) { jobQueued(queue, id, user); });
}

// A number goes to each hand-over running on the queue, not just the first. Two files sent to one
// queue at the same time thus both collect both numbers, and the listing tells them apart by title
// later.
void LprSubmitter::jobQueued(const QString& queue, int id, const QString& user)
{
    if (user != m_user)
        return;
    for (const std::shared_ptr<Handing>& handing : m_handing) {
        if (handing->queue != queue)
            continue;
        handing->queued.append(id);
        // Written at once: the app may be killed before its lpr ends, and a start then asks for this number.
        if (!handing->marked.isEmpty())
            addHandedOverJobId(handing->marked, id);
    }
}

// Calls `learnt` with the number, or with nothing when none can be told. That may happen before
// this returns or only once the watch has answered.
void LprSubmitter::learnId(const Handing& handing, QObject* context, std::function<void(std::optional<int>)> learnt)
{
    // Even the one number told meanwhile may be another job of this user's on that queue, its own told later: the
    // listing decides where it gives the title. Only without an answer is the one told taken on its word.
    if (!m_watch) {
        // The watch may have been deleted while lpr ran; the job is still reported, just without a
        // number.
        learnt(std::nullopt);
        return;
    }
    // The description is captured by value, as the listing may arrive after the Handing is gone.
    m_watch->readJobs(
        handing.queue, context,
        [handed = handedJob(handing), learnt = std::move(learnt)](const std::optional<QList<printers::CupsJob>>& jobs) {
            learnt(printers::handedJobId(jobs, handed));
        });
}

// A copy of what is known at this moment: numbers told later are not in it.
printers::HandedJob LprSubmitter::handedJob(const Handing& handing) const
{
    return {handing.title, m_user, handing.began, handing.queued};
}

// A returned Submission means the job was dropped before any lpr started, and `done` is then not
// called. An absent one means the result comes through `done`.
std::optional<Submission> LprSubmitter::submit(const Job& job, QObject* context, Done done)
{
    if (job.ours && job.fromKeptFolder) {
        // A kept job's file must still be a regular file of ours right before lpr starts.
        const platform::Outcome<int> opened = platform::openRegularFile(job.file);
        if (!opened.succeeded()) {
            const int error = opened.error ? opened.error->number.value_or(0) : 0;
            // The entry itself goes, never what a symlink points to.
            if (error != ENOENT)
                ::unlink(QFile::encodeName(job.file).constData());
            Submission dropped;
            dropped.outcome = Submission::Outcome::Dropped;
            dropped.reason = QStringLiteral("not a regular file in the kept folder");
            dropped.line = platform::diagnosticLine({QStringLiteral("kept job dropped, not a regular file:"),
                                                     job.file + QLatin1Char(':'), platform::errorText(error)});
            return dropped;
        }
        ::close(*opened.value);
    }
    // Asking needs the watch and takes time, so without a watch, or once finish() was called, the
    // job goes straight to lpr even if an earlier try is on record.
    if (job.ours && job.earlier && m_watch && !m_finishing)
        askBeforeSendingAgain(job, context, std::move(done));
    else
        handOver(job, context, std::move(done));
    return std::nullopt;
}

// The caller has checked that `job.earlier` and m_watch are set. Depending on the verdict the job
// is accepted without a new lpr, stays kept, or goes to handOver(), perhaps after a cancel.
void LprSubmitter::askBeforeSendingAgain(const Job& job, QObject* context, Done done)
{
    // Copied, since the answer may come after the caller's job is gone.
    const FailedHandOver earlier = *job.earlier;
    const QString queue = earlier.handOver.queue;
    m_watch->readJobs(queue, context,
                      [this, job, context, earlier, queue,
                       done = std::move(done)](const std::optional<QList<printers::CupsJob>>& listed) {
                          using Verdict = HandOverFinding::Verdict;
                          const HandOverFinding found =
                              judgeHandOver(earlier.handOver, earlier.title, m_user, listed, LprEnd::Failed);
                          // The new try goes without the old record: by then the verdict on the
                          // earlier hand-over is settled, and it says nothing about the lpr about
                          // to start.
                          Job again = job;
                          again.earlier.reset();
                          switch (found.verdict) {
                          case Verdict::Taken: {
                              QStringList line{
                                  QStringLiteral("kept job not sent again: the print scheduler has it from "
                                                 "the try that failed,")};
                              // The verdict can come without a job; then the line names none and
                              // the job is accepted without a number.
                              if (found.job)
                                  line.append(QStringLiteral("%1-%2").arg(queue).arg(found.job->id));
                              line.append(job.file);
                              write(platform::diagnosticLine(line));
                              // Marked as any job lpr took, should its file outlast this run.
                              markHandedOver(job.file, queue, earlier.handOver.began);
                              accept(job, done, found.job ? std::optional(found.job->id) : std::nullopt);
                              return;
                          }
                          case Verdict::NotKnown:
                              // The submission still carries the earlier hand-over, so the next
                              // submit() asks again rather than sending blindly.
                              done(unanswered(job));
                              return;
                          case Verdict::CancelAndSendAgain:
                              // lpr starts only from the callback, after cancel has ended, so the
                              // old job is dealt with before a new one is queued.
                              cancelIncoming(queue, found.job->id, context,
                                             [this, again, context, done] { handOver(again, context, done); });
                              return;
                          case Verdict::SendAgain:
                              break;
                          }
                          handOver(again, context, done);
                      });
}

Submission LprSubmitter::unanswered(const Job& job) const
{
    Submission kept;
    kept.outcome = Submission::Outcome::Kept;
    // Only a definite "not running" counts as stopped. A watch that is gone or does not know leads
    // to NoAnswer.
    const bool stopped = m_watch && m_watch->schedulerRunning() == false;
    kept.cause = stopped ? KeptCause::Kind::SchedulerNotRunning : KeptCause::Kind::NoAnswer;
    kept.reason = stopped ? QStringLiteral("the print scheduler is not running")
                          : QStringLiteral("the print scheduler gave no answer about the try that failed");
    kept.line = platform::diagnosticLine(
        {QStringLiteral("kept job not sent yet:"), kept.reason, QStringLiteral("-"), job.file});
    // Without this the next try would go straight to lpr and could print the job a second time.
    kept.earlier = job.earlier;
    return kept;
}

// `then` runs whether or not cancel succeeded: a failure costs a line, not the job's next step.
void LprSubmitter::cancelIncoming(const QString& queue, int id, QObject* context, std::function<void()> then)
{
    // The print system's name for a job: number 42 on queue Office is "Office-42".
    const QString name = QStringLiteral("%1-%2").arg(queue).arg(id);
    // Held as still incoming it never prints; cancelled, it leaves no doubt.
    m_runner.start(
        QString::fromLatin1(platform::fixed::cancel), {name}, context,
        [this, name, then = std::move(then)](const exec::CommandResult& result) {
            if (!result.succeeded())
                write(platform::diagnosticLine({QStringLiteral("job left incoming by a failed lpr not cancelled:"),
                                                name + QLatin1Char(':'), result.error.value_or(QString()).trimmed()}));
            then();
        },
        schedulerCheckLimit);
}

// Marks the file, starts the timer and registers the Handing before lpr starts. When lpr ends, a
// success leads to lprEnded(), through learnId() if there is a Handing, and a failure with one to
// failedAfterQueued().
void LprSubmitter::handOver(const Job& job, QObject* context, Done done)
{
    // The mark must be there before lpr is: if this process is killed meanwhile, the next start
    // knows the job may already have been printed.
    if (job.ours)
        markHandedOver(job.file, job.queue, QDateTime::currentDateTimeUtc());
    QTimer* slow = nullptr;
    if (m_slowAfter > std::chrono::milliseconds::zero()) {
        // Single shot and deleted as soon as lpr ends, so a job gets at most one such line for
        // each lpr, and none after its end.
        slow = new QTimer(context);
        slow->setSingleShot(true);
        QObject::connect(slow, &QTimer::timeout, context, [this, job] {
            write(QStringLiteral("lpr for %1 still waiting on the print scheduler after %2: %3")
                      .arg(job.queue, platform::durationText(m_slowAfter), job.file));
        });
        slow->start(m_slowAfter);
    }
    std::shared_ptr<Handing> handing;
    if (m_watch) {
        // The title is the bare file name, by which the job is found in the scheduler's listing.
        // The job file is given as `marked` only if it is ours, as jobQueued() writes numbers
        // beside it.
        handing = std::make_shared<Handing>(Handing{job.queue,
                                                    QFileInfo(job.file).fileName(),
                                                    {},
                                                    job.ours ? job.file : QString(),
                                                    QDateTime::currentDateTimeUtc()});
        // Listed before lpr starts, since jobQueued() records numbers only for the hand-overs in
        // this list.
        m_handing.push_back(handing);
    }
    // No time limit: an lpr killed after its upload had finished would print the job twice after a retry.
    m_runner.start(QString::fromLatin1(platform::fixed::lpr), {QStringLiteral("-P"), job.queue, job.file}, context,
                   [this, job, context, slow, handing, done = std::move(done)](const exec::CommandResult& result) {
                       delete slow;
                       if (!handing) {
                           lprEnded(job, result, context, done, std::nullopt);
                           return;
                       }
                       // Taken off the list first, so jobs queued from now on are not counted as
                       // this one's. The lambda's own pointer keeps the Handing alive for the
                       // steps below.
                       m_handing.remove(handing);
                       if (!result.succeeded()) {
                           failedAfterQueued(job, *handing, result, context, done);
                           return;
                       }
                       learnId(*handing, context, [this, job, result, context, done](std::optional<int> id) {
                           lprEnded(job, result, context, done, id);
                       });
                   });
}

void LprSubmitter::failedAfterQueued(const Job& job, const Handing& handing, const exec::CommandResult& result,
                                     QObject* context, const Done& done)
{
    // Only the scheduler's word that it queued a job of ours meanwhile makes a failed lpr worth a question.
    if (handing.queued.isEmpty() || !job.ours || m_finishing) {
        // With no earlier hand-over passed on, a kept job's next try goes to lpr without a
        // question.
        lprEnded(job, result, context, done, std::nullopt);
        return;
    }
    // The same record serves twice: for the judgement below and, if that gives no verdict, for
    // askBeforeSendingAgain() at the next try.
    HandOver handOver;
    handOver.queue = handing.queue;
    handOver.began = handing.began;
    handOver.printJobIds = handing.queued;
    const FailedHandOver earlier{handOver, handing.title};
    m_watch->readJobs(
        handing.queue, context,
        [this, job, result, context, done, earlier](const std::optional<QList<printers::CupsJob>>& listed) {
            using Verdict = HandOverFinding::Verdict;
            const HandOverFinding found =
                judgeHandOver(earlier.handOver, earlier.title, m_user, listed, LprEnd::Failed);
            switch (found.verdict) {
            case Verdict::Taken: {
                QStringList line{QStringLiteral("lpr failed after the print scheduler had queued the job,")};
                if (found.job)
                    line.append(QStringLiteral("%1-%2").arg(job.queue).arg(found.job->id));
                line.append({QStringLiteral("- not sent again:"), job.file});
                write(platform::diagnosticLine(line));
                // From here the job counts as printed although lpr failed: its file is removed as
                // after a success.
                accept(job, done, found.job ? std::optional(found.job->id) : std::nullopt);
                return;
            }
            case Verdict::NotKnown:
                // The scheduler is stopping, say: the next try asks it again first.
                lprEnded(job, result, context, done, std::nullopt, earlier);
                return;
            case Verdict::CancelAndSendAgain:
                // Cancelling does not send the job again here. lprEnded() still decides by lpr's
                // words whether it is kept for another try or dropped.
                cancelIncoming(job.queue, found.job->id, context, [this, job, result, context, done] {
                    lprEnded(job, result, context, done, std::nullopt);
                });
                return;
            case Verdict::SendAgain:
                break;
            }
            lprEnded(job, result, context, done, std::nullopt);
        });
}

// The one end for a job the scheduler has, whether lpr succeeded or a listing showed the job. A
// file of the caller's is left where it is.
void LprSubmitter::accept(const Job& job, const Done& done, std::optional<int> printJobId)
{
    Submission accepted;
    accepted.printJobId = printJobId;
    accepted.followed = !m_watch.isNull();
    if (job.ours) {
        // The mark goes with the file only: a file left behind is never taken for a job not yet printed.
        accepted.fileRemoved = removeJobFile(job.file);
        // Read right after the removal, before another call can change it.
        const int error = errno;
        if (accepted.fileRemoved) {
            unmarkHandedOver(job.file);
        } else {
            // The file could not be removed, so its mark is changed to say that lpr took the job.
            markLprSucceeded(job.file);
            write(platform::errorText(error));
        }
    }
    done(accepted);
}

// A success goes to accept(). A failure is turned into a Submission by failure(), after lpstat was
// asked where its answer can matter.
void LprSubmitter::lprEnded(const Job& job, const exec::CommandResult& result, QObject* context, const Done& done,
                            std::optional<int> printJobId, const std::optional<FailedHandOver>& earlier)
{
    if (result.succeeded()) {
        accept(job, done, printJobId);
        return;
    }
    // Captures copies, as it may run only when lpstat has answered.
    const auto failed = [this, job, result, done, earlier](std::optional<bool> running) {
        Submission submission = failure(job, result, running);
        // Only a kept job has a next try that could ask about the earlier hand-over.
        if (submission.outcome == Submission::Outcome::Kept)
            submission.earlier = earlier;
        done(submission);
    };
    // Without the question, an lpr that did run is judged NoAnswer unless it was out of
    // descriptors, so its job is kept and not dropped on a guess.
    if (!job.ours || m_finishing || !result.output) {
        failed(std::nullopt);
        return;
    }
    m_runner.start(
        QString::fromLatin1(platform::fixed::lpstat), {QStringLiteral("-r")}, context,
        [failed](const exec::CommandResult& check) {
            // Stays absent when lpstat fails, runs into the limit or says neither sentence.
            // Neither sentence contains the other, so one answer cannot match both.
            std::optional<bool> running;
            if (check.output && check.output->contains(QLatin1String("scheduler is not running")))
                running = false;
            else if (check.output && check.output->contains(QLatin1String("scheduler is running")))
                running = true;
            failed(running);
        },
        schedulerCheckLimit);
}

Submission LprSubmitter::failure(const Job& job, const exec::CommandResult& result,
                                 std::optional<bool> schedulerRunning) const
{
    Submission failed;
    const std::optional<KeptCause::Kind> cause = keptCauseOf(result, schedulerRunning);
    failed.outcome = cause ? Submission::Outcome::Kept : Submission::Outcome::Dropped;
    // For a dropped job the cause only fills the field; the outcome is what tells.
    failed.cause = cause.value_or(KeptCause::Kind::NoAnswer);
    // With the scheduler stopped, lpr's own words would wrongly blame the queue, so they are
    // replaced.
    failed.reason = schedulerRunning == false ? QStringLiteral("the print scheduler is not running")
                                              : result.error.value_or(QString()).trimmed();
    // Without output lpr never ran, and its exit status would mean nothing.
    const QString status = result.output ? QString::number(result.exitStatus) : QStringLiteral("not-started");
    failed.line = platform::diagnosticLine({QStringLiteral("lpr failed"), job.queue, status, failed.reason, job.file});
    // lpr has been heard from, so the mark goes. Left there, it would make the next start remove a
    // kept job as one already handed over.
    if (job.ours)
        unmarkHandedOver(job.file);
    return failed;
}

void LprSubmitter::write(const QString& line) const
{
    m_diagnostic(line);
}

} // namespace jobs
