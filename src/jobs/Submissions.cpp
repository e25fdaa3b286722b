// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Submissions.h"

#include "jobs/JobFiles.h"
#include "jobs/KeptJobs.h"
#include "jobs/SpoolSpace.h"
#include "platform/Diagnostics.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>
#include <vector>

namespace jobs {

namespace {

// Why the jobs not yet handed over at the end are kept.
const QString endedBeforePrinted = QStringLiteral("the app ended before it was printed");

// Gives whole mebibytes as MiB and everything else as exact bytes, so that no limit is shown
// rounded: 52428800 becomes "50 MiB", 1500000 stays "1500000 bytes".
QString sizeText(qint64 bytes)
{
    if (bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

// Jobs on their way to lpr sit in m_queues, one current and the others waiting behind it. Kept
// jobs sit in maps ordered by number: m_backlog for those tried again unasked, m_incomplete and
// m_printerGone for those held back. submit() fills the queues, startNext() hands over, ended()
// and failed() settle the answer, and retryDue() puts a copy of the oldest backlog job back into a
// queue. Numbers grow with arrival, so the order of the maps is the order of printing.
Submissions::Submissions(Submitter& submitter, QString spoolDir, JobLimits limits,
                         std::function<void(const QString&)> diagnostic, QObject* parent)
    : QObject(parent), m_submitter(submitter), m_spoolDir(std::move(spoolDir)), m_limits(limits),
      m_diagnostic(platform::orStandardOutput(std::move(diagnostic))), m_names(m_spoolDir),
      m_retryTimer(new QTimer(this)), m_retryDelay(limits.keptRetryFirst)
{
    // Until keepJobsIn() names another folder, jobs are kept in the one derived from the spool.
    m_keptDir = keptFolderFor(m_spoolDir, QString());
    // Single shot, because scheduleRetry() picks a new delay for each wait.
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &Submissions::retryDue);
}

Submissions::~Submissions() = default;

std::optional<KeptCause> Submissions::keptCause() const
{
    // m_keptCause can outlast the jobs it was set for, for example when the user deletes the last
    // one, so an empty backlog hides it.
    if (m_backlog.empty())
        return std::nullopt;
    return m_keptCause;
}

// The source is asked anew whenever a printer is needed, so a changed choice counts from the next
// try on. Without a source there is no shared printer.
void Submissions::setQueueSource(std::function<std::optional<QString>()> source)
{
    m_queueSource = std::move(source);
}

// Loads the kept folder first and the whole jobs left in the spool second. The order matters: kept
// jobs bring their numbers along, and the spool's jobs get numbers above the highest of them. It
// relies on the marks recoverSpool() set, and ends by planning the first retry.
void Submissions::keepJobsIn(const QString& keptDir)
{
    m_keptDir = keptFolderFor(m_spoolDir, keptDir);
    const std::vector<KeptJob> jobs = KeptJobs(m_keptDir).load([this](const QString& line) { write(line); });
    int waiting = 0;
    int incomplete = 0;
    for (const KeptJob& kept : jobs) {
        // Reading the folder again must not add a job that m_backlog or m_incomplete already
        // holds.
        if (m_backlog.count(kept.number) != 0 || m_incomplete.count(kept.number) != 0)
            continue;
        Job job;
        job.number = kept.number;
        job.id = newJobId();
        job.received = kept.since;
        job.file = kept.path;
        job.inKeptFolder = true;
        job.bytes = kept.bytes;
        job.since = kept.since;
        job.incomplete = kept.incomplete;
        job.queue = kept.queue;
        if (kept.incomplete)
            job.keptBecause = incompleteReason();
        else
            job.earlier = readFailedHandOver(kept.path);
        report(job, JobState::Kept, QString(), job.keptBecause);
        (kept.incomplete ? m_incomplete : m_backlog)[kept.number] = std::move(job);
        ++(kept.incomplete ? incomplete : waiting);
        // With 7 as the highest number loaded, the next job gets at least 8 and so sorts behind
        // the kept ones.
        m_nextNumber = std::max(m_nextNumber, kept.number + 1);
    }

    // A mark whose kept job is gone tells of nothing.
    const QString failedMarks = failedHandOverFolder(m_keptDir);
    for (const QString& name : QDir(failedMarks).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!QFileInfo::exists(m_keptDir + name))
            QFile::remove(failedMarks + name);
    }

    // Whole jobs an earlier run could not keep wait in the spool: behind the kept ones, which are older.
    std::set<QString> known;
    // Collects the files this run already handles, queued or in the backlog, so that the search of
    // the spool below does not take them a second time.
    for (const auto& [name, queue] : m_queues) {
        if (queue.current)
            known.insert(queue.current->file);
        for (const Job& job : queue.waiting)
            known.insert(job.file);
    }
    for (const auto& [number, job] : m_backlog)
        known.insert(job.file);
    QFileInfoList left;
    const QFileInfoList entries =
        QDir(m_spoolDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        // The left-in-spool mark tells a job of an earlier run from one received in this run. One
        // marked as handed over may have printed already and is passed over.
        if (isJobFileName(entry.fileName()) && known.count(entry.filePath()) == 0 &&
            isMarkedLeftInSpool(entry.filePath()) && !isMarkedHandedOver(entry.filePath()))
            left.append(entry);
    }
    // The same order recoverSpool() uses, so that the numbers given below follow the age of the
    // jobs.
    std::sort(left.begin(), left.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified())
            return a.lastModified() < b.lastModified();
        return a.fileName() < b.fileName();
    });
    for (const QFileInfo& entry : left) {
        Job job;
        // inKeptFolder is not set for these, which makes moveWaitingJobs() try again to move them
        // into the kept folder before a retry.
        job.number = m_nextNumber++;
        job.id = newJobId();
        job.received = entry.lastModified();
        job.file = entry.filePath();
        job.bytes = entry.size();
        job.since = entry.lastModified();
        report(job, JobState::Kept);
        // Tells forget() that this file has a mark on disk to take off once the file is gone.
        m_leftInSpool.insert(job.file);
        m_backlog[job.number] = std::move(job);
    }

    if (waiting > 0) {
        write(QStringLiteral("%1 kept jobs from before wait in %2: tried again within %3")
                  .arg(waiting)
                  .arg(m_keptDir, platform::durationText(m_limits.keptRetryFirst)));
    }
    if (!left.isEmpty()) {
        write(QStringLiteral("%1 jobs from before that could not be kept wait in %2: tried again within %3")
                  .arg(left.size())
                  .arg(m_spoolDir, platform::durationText(m_limits.keptRetryFirst)));
    }
    if (incomplete > 0) {
        write(QStringLiteral("%1 incomplete jobs from before wait in %2 until printed anyway or deleted")
                  .arg(incomplete)
                  .arg(m_keptDir));
    }
    if (jobs.empty() && left.isEmpty())
        return;
    // Before the timer starts, so that jobs too old or too many are not waited for.
    applyKeptLimits();
    m_retryDelay = m_limits.keptRetryFirst;
    scheduleRetry();
}

Submissions::Queue& Submissions::queueNamed(const QString& name)
{
    return m_queues[name];
}

// Takes over a received job file. An `id` of 0 gets a new one, an invalid `received` becomes the
// present time, and negative `bytes` are replaced by the size of the file. With an empty backlog
// the job goes to its queue at once; otherwise it joins the backlog.
void Submissions::submit(const QString& file, const QString& queue, quint64 id, const QString& host,
                         const QDateTime& received, qint64 bytes)
{
    Job job;
    job.number = m_nextNumber++;
    job.id = id != 0 ? id : newJobId();
    job.host = host;
    job.received = received.isValid() ? received : QDateTime::currentDateTime();
    job.file = file;
    job.bytes = bytes >= 0 ? bytes : QFileInfo(file).size();
    job.queue = queue;
    if (!m_backlog.empty()) {
        // Kept jobs print first, or the order a client sent its jobs in would be lost.
        keep(std::move(job),
             m_lastRetryFailure.isEmpty() ? QStringLiteral("the jobs kept before it print first") : m_lastRetryFailure);
        // Has no effect while a retry is planned or under way, so a stream of new jobs does not
        // put the retry off.
        scheduleRetry();
        return;
    }
    enqueue(queue, std::move(job));
}

// Sends a file outside the kept-job handling: it gets no number and does not wait for the backlog.
// A failure is told through `done` and submissionFailed() and is not retried.
void Submissions::sendToPrinter(const QString& file, const QString& queue, std::function<void(bool)> done)
{
    Job job;
    job.file = file;
    job.done = std::move(done);
    enqueue(queue, std::move(job));
}

void Submissions::enqueue(const QString& queue, Job job)
{
    Queue& waiting = queueNamed(queue);
    waiting.waiting.push_back(std::move(job));
    // m_pending counts waiting and current jobs alike. It goes down in endCurrent(), or where a
    // job is taken out of the waiting list without having been started.
    ++m_pending;
    report(waiting.waiting.back(), JobState::Waiting, queue);
    startNext(queue);
}

// Hands the first waiting job of the queue to lpr, unless one is under way or the app is ending.
// It may be called at any time, so the other methods call it after a change without checking
// first. Once m_finishing is set, waiting jobs stay where they are until finish() keeps them.
void Submissions::startNext(const QString& name)
{
    if (m_finishing)
        return;
    Queue& queue = queueNamed(name);
    if (queue.current || queue.waiting.empty())
        return;
    // One job per queue at a time: the scheduler numbers a job when its upload ends, so a small job sent beside a
    // large one would overtake it.
    queue.current = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    const Job& next = *queue.current;
    const Submitter::Job handed{next.file, name, next.managed(), next.managed() && next.inKeptFolder, next.earlier};
    // A returned Submission is a refusal before lpr ran; otherwise the answer comes through
    // ended(). That callback must not run inside submit(), because queue.current is still read
    // below.
    const std::optional<Submission> refused =
        m_submitter.submit(handed, this, [this, name](const Submission& submission) { ended(name, submission); });
    if (refused) {
        droppedBeforeStart(name, *refused);
        // The refused job may have been the retry under way, so the next kept job gets its turn.
        if (!m_retrying)
            retryDue();
        // Goes on with the job behind the refused one. The refused job has left the queue, so this
        // does not try it again.
        startNext(name);
        if (m_onIdle)
            m_onIdle();
        return;
    }
    if (queue.current->managed())
        report(*queue.current, JobState::HandingOver, name);
}

// Settles the job in the queue's current slot, which must be filled. An accepted job leaves all
// the books, a failed one that is not managed is reported and let go, and a failed managed one
// goes on to failed(), which decides between keeping and dropping it.
void Submissions::ended(const QString& name, const Submission& submission)
{
    Queue& queue = queueNamed(name);
    Job& job = *queue.current;

    if (submission.outcome == Submission::Outcome::Accepted) {
        // Moved out before the slot is emptied, since the callbacks and signals below still need
        // the job.
        const Job done = std::move(job);
        const bool retried = done.managed() && m_retrying == done.number;
        // An accepted job proves that the print system works, so the earlier causes no longer
        // hold, whichever job was taken.
        m_keptCause.reset();
        m_lastCause.reset();
        // As long as the file exists its name stays reserved, so that no new job is given the same
        // one.
        if (done.managed() && submission.fileRemoved)
            forget(done.file);
        if (retried) {
            unmarkFailedHandOver(done.file);
            // The backlog held the original while its copy was at lpr; now that the job is
            // accepted, the original goes too, along with the queue recorded for it.
            m_backlog.erase(done.number);
            KeptJobs(m_keptDir).recordQueue(done.number, QString());
            m_retrying.reset();
            m_retryDelay = m_limits.keptRetryFirst;
            m_lastRetryFailure.clear();
            write(platform::diagnosticLine({QStringLiteral("kept job handed to"), name + QLatin1Char(':'), done.file}));
        }
        // Frees the slot before anyone is told, so that a receiver that calls jobs() or submits
        // another file finds the queue up to date.
        endCurrent(name);
        if (done.done)
            done.done(true);
        if (done.managed()) {
            JobEvent handed = eventOf(done, acceptedState(submission), name, QString());
            handed.printJobId = submission.printJobId;
            emit jobChanged(handed);
        }
        emit jobSubmitted(done.file, name);
        if (retried)
            emit keptJobPrinted(done.file, name);
        // The next kept job goes at once: the print system takes jobs again.
        if (retried && !m_backlog.empty())
            retryDue();
        // Harmless if retryDue() has just started a job in this queue: startNext() returns when
        // the slot is filled.
        startNext(name);
        // Set just while finish() waits, which uses it to see whether a queue is still busy.
        if (m_onIdle)
            m_onIdle();
        return;
    }

    if (!job.managed()) {
        const Job done = std::move(job);
        write(submission.line);
        endCurrent(name);
        if (done.done)
            done.done(false);
        emit submissionFailed(done.file, name, submission.reason);
        startNext(name);
        if (m_onIdle)
            m_onIdle();
        return;
    }
    failed(name, submission);
}

// Decides what becomes of a managed job that lpr did not take. A retried job whose queue is gone
// is set aside in m_printerGone. A job with a cause to wait, or any job while the app ends, goes
// to the backlog or stays there. What remains is a plain refusal, and that job is dropped with its
// file.
void Submissions::failed(const QString& name, const Submission& submission)
{
    Queue& queue = queueNamed(name);
    Job job = std::move(*queue.current);
    const bool retried = m_retrying == job.number;
    const QString& reason = submission.reason;
    const std::optional<KeptCause::Kind> cause =
        submission.outcome == Submission::Outcome::Kept ? std::optional(submission.cause) : std::nullopt;
    // While the app ends, a refused job is kept as well, and the next start tries it again.
    const bool keepIt = m_finishing || cause.has_value();
    // An lpr that ran just before the scheduler came up also says the queue does not exist: a queue counts as
    // missing once a second try says so.
    const bool maybeStarting =
        cause == KeptCause::Kind::QueueMissing && m_lastCause == KeptCause::Kind::SchedulerNotRunning;
    // Raw data for one model must not reach another: with another printer shared, the job waits for the user.
    const std::optional<QString> shared = m_queueSource ? m_queueSource() : std::nullopt;
    // Suppose a kept job for "office" fails because that queue is missing. If "lab" is shared, or
    // nothing is, the job is set aside; if "office" itself is shared, it stays in the backlog and
    // is tried again. A job on its first try is not set aside either, but kept.
    const bool printerGone = retried && !m_finishing && cause == KeptCause::Kind::QueueMissing && !maybeStarting &&
                             shared != name && m_backlog.count(job.number) != 0;
    if (printerGone) {
        write(submission.line);
        endCurrent(name);
        emit submissionFailed(job.file, name, submission.reason);
        // Must be reset before retryDue() below, which does nothing while a retry is noted.
        m_retrying.reset();
        // Takes the original from the backlog; the copy that was in the queue is discarded.
        Job gone = std::move(m_backlog.at(job.number));
        m_backlog.erase(job.number);
        gone.printerGone = true;
        gone.keptBecause = QStringLiteral("the queue of its printer, %1, is gone").arg(name);
        write(platform::diagnosticLine({QStringLiteral("kept job waits until printed on the shared printer or "
                                                       "deleted, its queue"),
                                        name, QStringLiteral("is gone:"), gone.file}));
        report(gone, JobState::Kept, QString(), gone.keptBecause);
        m_printerGone[gone.number] = std::move(gone);
        // The others need not wait behind it.
        if (!m_backlog.empty())
            retryDue();
        startNext(name);
        if (m_onIdle)
            m_onIdle();
        return;
    }
    m_lastCause = cause;
    // While the scheduler may still be starting, the cause told so far stands: a missing queue
    // right after "not running" does not replace it until a second failure in a row says the same.
    if (cause && !maybeStarting)
        m_keptCause = KeptCause{*cause, name};
    // A retry that fails for the same reason as the last one writes no line, or the log would
    // repeat it at every try.
    if (!retried || reason != m_lastRetryFailure)
        write(submission.line);
    endCurrent(name);
    emit submissionFailed(job.file, name, reason);

    if (keepIt) {
        // Noted before keep() adds this job, after which the backlog is no longer empty.
        const bool firstKept = m_backlog.empty();
        if (retried) {
            m_retrying.reset();
            // Doubles the wait up to the limit: with a first wait of 30 s and a maximum of 300 s,
            // failures in a row lead to 60, 120, 240 and then 300 s.
            m_retryDelay = std::min(m_retryDelay * 2, m_limits.keptRetryMax);
            const auto inBacklog = m_backlog.find(job.number);
            if (inBacklog != m_backlog.end()) {
                // The original is still in the backlog and keeps its place; it only takes over
                // what this try has shown.
                inBacklog->second.keptBecause = reason;
                inBacklog->second.earlier = submission.earlier;
                markEarlier(inBacklog->second);
                report(inBacklog->second, JobState::Kept, name, reason);
            }
        } else {
            job.earlier = submission.earlier;
            const quint64 number = job.number;
            keep(std::move(job), reason);
            markEarlier(m_backlog.at(number));
            // A new backlog starts with the short wait, whatever delay an earlier one had reached.
            if (firstKept)
                m_retryDelay = m_limits.keptRetryFirst;
        }
        // The jobs behind it in this queue would overtake it: they wait with it.
        for (auto it = queue.waiting.begin(); it != queue.waiting.end();) {
            // Files from sendToPrinter() are not kept; they stay in the queue and startNext()
            // below hands them over.
            if (!it->managed()) {
                ++it;
                continue;
            }
            keep(std::move(*it), reason);
            it = queue.waiting.erase(it);
            --m_pending;
        }
        // submit() gives this as the reason for later jobs that have to wait behind the backlog.
        m_lastRetryFailure = reason;
        // After the jobs behind were added, so that they count towards the limits, and before the
        // next retry is planned.
        applyKeptLimits();
        scheduleRetry();
    } else {
        write(platform::diagnosticLine(
            {QStringLiteral("job refused by"), name + QStringLiteral(", dropped:"), job.file}));
        // The name is given up only if the file is really gone; otherwise a new job could be given
        // the name of a file that still exists.
        if (removeJobFile(job.file))
            forget(job.file);
        report(job, JobState::Dropped, name, reason.isEmpty() ? QStringLiteral("refused by lpr") : reason);
        emit jobDropped(job.file);
        // A refused retry would otherwise remain the oldest in the backlog and block the jobs
        // behind it. With it gone, the next one is tried at once.
        if (retried) {
            unmarkFailedHandOver(job.file);
            m_backlog.erase(job.number);
            m_retrying.reset();
            retryDue();
        }
    }
    startNext(name);
    if (m_onIdle)
        m_onIdle();
}

// Empties the slot and counts the job off. Callers move the job out first and call this once per
// job, or m_pending goes wrong.
void Submissions::endCurrent(const QString& name)
{
    queueNamed(name).current.reset();
    --m_pending;
}

// Puts the job into the backlog and then tries to move its file into the kept folder. The result
// tells whether the file got there; if not, the job is still in the backlog and waits in the
// spool.
bool Submissions::keep(Job job, const QString& reason, bool quietly)
{
    job.keptBecause = reason;
    const quint64 number = job.number;
    // Size and time are read while the file is at its old path. They stand in the backlog if the
    // move fails, and applyKeptLimits() works with them.
    if (!job.inKeptFolder) {
        const QFileInfo info(job.file);
        job.bytes = info.size();
        job.since = info.lastModified();
    }
    m_backlog[number] = std::move(job);
    // Older jobs still in the spool are moved first. If job 4 cannot be moved, job 5 is not tried:
    // it stays in the spool too, and the line below gives the error met at 4.
    const Moved moved = moveWaitingJobs(number, quietly);
    const Job& kept = m_backlog.at(number);
    if (!kept.inKeptFolder) {
        write(platform::diagnosticLine({QStringLiteral("job cannot be kept in"), m_keptDir + QLatin1Char(':'),
                                        moved.error.value_or(QString()), QStringLiteral("- it waits in"), kept.file}));
        report(kept, JobState::Kept, QString(), reason);
    }
    return kept.inKeptFolder;
}

// Moves backlog files from the spool into the kept folder, from the lowest number to `upTo`, and
// stops at the first that cannot be moved. Going past it would put a newer job into the folder
// ahead of an older one. `count` holds the files moved in this call, and `error` is set if it
// stopped early.
Submissions::Moved Submissions::moveWaitingJobs(quint64 upTo, bool quietly)
{
    Moved moved;
    const KeptJobs folder(m_keptDir);
    for (auto& [number, job] : m_backlog) {
        if (number > upTo)
            break;
        if (job.inKeptFolder)
            continue;
        // Its lpr reads it from where it is.
        if (m_retrying == number) {
            moved.error = QStringLiteral("it is being handed to lpr");
            break;
        }
        const platform::Outcome<KeptJob> kept = folder.keep(job.file, job.number);
        if (!kept.succeeded()) {
            moved.error = kept.error ? kept.error->message.value_or(QString()) : QString();
            break;
        }
        // Has to come before job.file is overwritten, as it gives up the name and the mark of the
        // old path.
        forget(job.file);
        // Recorded beside the kept file, so that after a restart the job goes to the same queue.
        folder.recordQueue(job.number, job.queue);
        job.file = kept.value->path;
        job.inKeptFolder = true;
        // Needs the new path and inKeptFolder set above; for a job still in the spool
        // markEarlier() does nothing.
        markEarlier(job);
        job.bytes = kept.value->bytes;
        job.since = kept.value->since;
        ++moved.count;
        report(job, JobState::Kept, QString(), job.keptBecause);
        if (!quietly)
            write(platform::diagnosticLine({QStringLiteral("job kept until the print system takes it:"), job.file}));
        emit jobKept(job.file);
    }
    return moved;
}

// Brings the mark on disk in line with job.earlier, taking off an outdated one. keepJobsIn() reads
// it back after a restart, so the next try still knows of the failed hand-over.
void Submissions::markEarlier(const Job& job)
{
    if (!job.inKeptFolder)
        return;
    if (job.earlier)
        markFailedHandOver(job.file, *job.earlier);
    else
        unmarkFailedHandOver(job.file);
}

// Call this once no file is left at the path: it frees the name for new jobs and takes off a
// left-in-spool mark.
void Submissions::forget(const QString& file)
{
    m_names.release(file);
    if (m_leftInSpool.erase(file) != 0)
        unmarkLeftInSpool(file);
}

// Settles a job refused before lpr ran. It does not start the next one; startNext(), its caller,
// does that.
void Submissions::droppedBeforeStart(const QString& name, const Submission& submission)
{
    const Job dropped = std::move(*queueNamed(name).current);
    endCurrent(name);
    write(submission.line);
    if (!dropped.managed()) {
        if (dropped.done)
            dropped.done(false);
        emit submissionFailed(dropped.file, name, submission.reason);
        return;
    }
    // For a retry both the note and the original in the backlog have to go, or retryDue() would
    // hold back or pick the same job again.
    if (m_retrying == dropped.number)
        m_retrying.reset();
    if (m_backlog.erase(dropped.number) != 0)
        unmarkFailedHandOver(dropped.file);
    report(dropped, JobState::Dropped, name, submission.reason);
    emit jobDropped(dropped.file);
}

// Plans the next try unless one is planned or under way. A running timer is left alone, so callers
// may call this after any change to the backlog.
void Submissions::scheduleRetry()
{
    if (m_finishing || m_backlog.empty() || m_retrying || m_retryTimer->isActive())
        return;
    m_retryTimer->start(m_retryDelay);
    setNextTry(QDateTime::currentDateTime().addMSecs(m_retryDelay.count()));
}

// An invalid time means that no try is planned. The signal is sent on a change only.
void Submissions::setNextTry(const QDateTime& at)
{
    if (at == m_nextTry)
        return;
    m_nextTry = at;
    emit nextKeptTryChanged(at);
}

// Tries the oldest kept job now; the timer, a settled retry and the user's requests all end up
// here. One job is tried at a time, and its answer in ended() or failed() decides when the next
// goes. With no printer to send to, it plans a later try instead.
void Submissions::retryDue()
{
    m_retryTimer->stop();
    setNextTry({});
    if (m_finishing || m_retrying || m_backlog.empty())
        return;
    // Runs first, so that a job past the limits is removed rather than printed.
    applyKeptLimits();
    // Before the oldest is chosen, because a job coming back may have a lower number than all the
    // others.
    takeBackPrinterGone();
    if (m_backlog.empty())
        return;
    const std::optional<QString> queue = queueFor(m_backlog.begin()->second);
    if (!queue) {
        // Written once until a printer is found or the user asks for a try, not at every timeout.
        if (!m_noPrinterLineWritten) {
            m_noPrinterLineWritten = true;
            write(QStringLiteral("no printer selected: %1 kept jobs wait").arg(m_backlog.size()));
        }
        m_retryDelay = std::min(m_retryDelay * 2, m_limits.keptRetryMax);
        scheduleRetry();
        return;
    }
    m_noPrinterLineWritten = false;
    // Space may have come back since a job had to wait in the spool.
    moveWaitingJobs(m_backlog.rbegin()->first, false);
    const Job& oldest = m_backlog.begin()->second;
    // Set before enqueue(), which may hand the job over, or have it refused, before it returns;
    // the code that settles it compares against this number.
    m_retrying = oldest.number;
    // A copy: the kept job stays in the backlog until lpr has taken it.
    enqueue(*queue, oldest);
}

// The queue the job was sent to comes before the shared printer, so a change of printer does not
// redirect jobs that name their own.
std::optional<QString> Submissions::queueFor(const Job& job) const
{
    if (!job.queue.isEmpty())
        return job.queue;
    return m_queueSource ? m_queueSource() : std::nullopt;
}

// Returns jobs to the backlog once the queue they were meant for is the shared printer again. They
// keep their numbers: a returning job 5 prints before a waiting job 8.
void Submissions::takeBackPrinterGone()
{
    const std::optional<QString> shared = m_queueSource ? m_queueSource() : std::nullopt;
    for (auto it = m_printerGone.begin(); it != m_printerGone.end();) {
        if (it->second.queue != shared) {
            ++it;
            continue;
        }
        Job job = std::move(it->second);
        it = m_printerGone.erase(it);
        job.printerGone = false;
        report(job, JobState::Kept, QString(), job.keptBecause);
        m_backlog[job.number] = std::move(job);
    }
}

// Drops the oldest kept jobs until the limits on age and total size are met. The three maps are
// merged into one list ordered by number, and keptJobsBeyondLimits() tells how many to remove from
// its front.
void Submissions::applyKeptLimits()
{
    // Incomplete jobs and those of a gone printer take room in the kept folder as the others do.
    std::vector<KeptJob> oldestFirst;
    for (const auto* jobs : {&m_backlog, &m_incomplete, &m_printerGone}) {
        for (const auto& [number, job] : *jobs)
            oldestFirst.push_back({number, job.file, job.bytes, job.since, job.incomplete});
    }
    std::sort(oldestFirst.begin(), oldestFirst.end(),
              [](const KeptJob& a, const KeptJob& b) { return a.number < b.number; });
    const QDateTime now = QDateTime::currentDateTime();
    const qsizetype beyond = keptJobsBeyondLimits(oldestFirst, now, m_limits.keptMaxAge, m_limits.keptMaxBytes);
    for (qsizetype i = 0; i < beyond; ++i) {
        const KeptJob& job = oldestFirst.at(size_t(i));
        // The one in flight has its answer coming.
        if (m_retrying == job.number)
            break;
        // Chooses the wording only; that the job goes is already decided.
        const bool tooOld = job.since.msecsTo(now) > m_limits.keptMaxAge.count();
        const QString why = tooOld
                                ? QStringLiteral("kept longer than %1").arg(platform::durationText(m_limits.keptMaxAge))
                                : QStringLiteral("kept jobs over %1").arg(sizeText(m_limits.keptMaxBytes));
        write(platform::diagnosticLine({QStringLiteral("kept job removed,"), why + QLatin1Char(':'), job.path,
                                        QStringLiteral("(%1 bytes)").arg(job.bytes)}));
        if (removeJobFile(job.path))
            forget(job.path);
        unmarkFailedHandOver(job.path);
        // The merged list does not say which map a job came from, so it is looked up here. The job
        // must be reported before the erase, while `job` is a copy and remains valid afterwards.
        std::map<quint64, Job>& jobs =
            job.incomplete ? m_incomplete : (m_printerGone.count(job.number) != 0 ? m_printerGone : m_backlog);
        report(jobs.at(job.number), JobState::Dropped, QString(), why);
        jobs.erase(job.number);
        emit keptJobRemoved(job.path, why);
    }
}

int Submissions::busyQueues() const
{
    return int(std::count_if(m_queues.begin(), m_queues.end(),
                             [](const auto& entry) { return entry.second.current.has_value(); }));
}

// Ends the work in order: no new hand-overs, a limited wait for those under way, then the waiting
// jobs are kept for the next start. Waiting files from sendToPrinter() are discarded without a
// call to their `done`.
void Submissions::finish()
{
    // Set first, so that answers arriving during the wait start neither the next job nor a retry.
    m_finishing = true;
    m_submitter.finish();
    m_retryTimer->stop();
    setNextTry({});
    if (busyQueues() > 0 && m_limits.lprWaitAtExit > std::chrono::milliseconds::zero()) {
        for (const auto& [name, queue] : m_queues) {
            if (queue.current) {
                write(QStringLiteral("the app ends once lpr for %1 has answered, in %2 at most: %3")
                          .arg(name, platform::durationText(m_limits.lprWaitAtExit), queue.current->file));
            }
        }
        // lpr's answers arrive through events, so the wait has to run a loop of its own; the
        // deadline ends it if an answer fails to come.
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        m_onIdle = [this, &loop] {
            // One answer is not enough to leave: with two queues busy, the loop goes on until the
            // second has answered as well.
            if (busyQueues() == 0)
                loop.quit();
        };
        deadline.start(m_limits.lprWaitAtExit);
        loop.exec();
        // The function refers to the local loop and must not outlive it.
        m_onIdle = {};
    }

    int kept = 0;
    for (auto& [name, queue] : m_queues) {
        for (Job& job : queue.waiting) {
            --m_pending;
            if (job.managed() && keep(std::move(job), endedBeforePrinted, true))
                ++kept;
        }
        queue.waiting.clear();
        // Not kept, because lpr may still print it: a kept copy would then come out a second time
        // at the next start.
        if (queue.current) {
            write(platform::diagnosticLine({QStringLiteral("lpr for"), name,
                                            QStringLiteral("still running as the app ends: it is left to finish,"),
                                            queue.current->file, QStringLiteral("is not kept")}));
        }
    }
    // One more try for jobs that have been waiting in the spool, as there may be room for them by
    // now.
    if (!m_backlog.empty())
        kept += moveWaitingJobs(m_backlog.rbegin()->first, true).count;
    if (kept > 0)
        write(QStringLiteral("%1 jobs kept in %2 for the next start").arg(kept).arg(m_keptDir));
}

// A snapshot of the managed jobs in the same form as the jobChanged() events. Files from
// sendToPrinter() do not appear.
std::vector<JobEvent> Submissions::jobs() const
{
    std::vector<JobEvent> all;
    for (const auto& [name, queue] : m_queues) {
        if (queue.current && queue.current->managed())
            all.push_back(eventOf(*queue.current, JobState::HandingOver, name, QString()));
        for (const Job& job : queue.waiting) {
            if (job.managed())
                all.push_back(eventOf(job, JobState::Waiting, name, QString()));
        }
    }
    for (const auto& [number, job] : m_backlog) {
        // The one being tried is told of by its queue.
        if (m_retrying != number)
            all.push_back(eventOf(job, JobState::Kept, QString(), job.keptBecause));
    }
    for (const auto* jobs : {&m_incomplete, &m_printerGone}) {
        for (const auto& [number, job] : *jobs)
            all.push_back(eventOf(job, JobState::Kept, QString(), job.keptBecause));
    }
    return all;
}

// The maps are ordered by number, so a search by file walks through them. An empty name matches
// nothing and gives end(), as in the two searches below.
std::map<quint64, Submissions::Job>::iterator Submissions::keptNamed(const QString& keptFile)
{
    return std::find_if(m_backlog.begin(), m_backlog.end(),
                        [&](const auto& entry) { return !keptFile.isEmpty() && entry.second.file == keptFile; });
}

std::map<quint64, Submissions::Job>::iterator Submissions::incompleteNamed(const QString& keptFile)
{
    return std::find_if(m_incomplete.begin(), m_incomplete.end(),
                        [&](const auto& entry) { return !keptFile.isEmpty() && entry.second.file == keptFile; });
}

std::map<quint64, Submissions::Job>::iterator Submissions::printerGoneNamed(const QString& keptFile)
{
    return std::find_if(m_printerGone.begin(), m_printerGone.end(),
                        [&](const auto& entry) { return !keptFile.isEmpty() && entry.second.file == keptFile; });
}

// Sends a job whose own queue is gone to the printer shared now, at the user's word. False means
// that nothing was changed: no such job, no shared printer, or the app is ending.
bool Submissions::printOnSharedPrinter(const QString& keptFile)
{
    const auto it = printerGoneNamed(keptFile);
    const std::optional<QString> shared = m_queueSource ? m_queueSource() : std::nullopt;
    if (it == m_printerGone.end() || m_finishing || !shared) {
        write(platform::diagnosticLine(
            {QStringLiteral("not a kept job of a gone printer, or no printer shared, not printed:"), keptFile}));
        return false;
    }
    Job job = std::move(it->second);
    m_printerGone.erase(it);
    write(platform::diagnosticLine({QStringLiteral("kept job of"), job.queue, QStringLiteral("printed on"),
                                    *shared + QLatin1Char(':'), job.file}));
    // From now on queueFor() gives the new printer, even if another one is shared before the job's
    // turn comes.
    job.queue = *shared;
    job.printerGone = false;
    // Also after a restart it goes to the printer the user chose for it.
    KeptJobs(m_keptDir).recordQueue(job.number, job.queue);
    return backInTheBacklog(std::move(job));
}

// Moves an incomplete job into the backlog, where it prints like the others. If the file cannot be
// renamed the job is still printed, but under its old name a restart would take it for incomplete
// again.
bool Submissions::printAnyway(const QString& keptFile)
{
    const auto it = incompleteNamed(keptFile);
    if (it == m_incomplete.end() || m_finishing) {
        write(platform::diagnosticLine({QStringLiteral("not an incomplete job, not printed:"), keptFile}));
        return false;
    }
    Job job = std::move(it->second);
    m_incomplete.erase(it);
    // Under a whole job's name it goes on like any kept job, also after a restart.
    const platform::Outcome<QString> whole = KeptJobs(m_keptDir).makeWhole(job.file, job.number);
    if (whole.succeeded()) {
        write(platform::diagnosticLine(
            {QStringLiteral("incomplete job printed anyway:"), job.file, QStringLiteral("now"), *whole.value}));
        job.file = *whole.value;
    } else {
        write(platform::diagnosticLine({QStringLiteral("incomplete job printed anyway:"), job.file,
                                        QStringLiteral("- not renamed:"),
                                        whole.error ? whole.error->message.value_or(QString()) : QString(),
                                        QStringLiteral("- incomplete again after a restart")}));
    }
    job.incomplete = false;
    job.keptBecause = incompleteReason();
    return backInTheBacklog(std::move(job));
}

// Puts a released job back under its old number, so it goes ahead of newer jobs. True means that
// it waits its turn or that a try was started, not that it has printed.
bool Submissions::backInTheBacklog(Job job)
{
    // Copied first, as the move below empties `job`.
    const quint64 number = job.number;
    const QString file = job.file;
    report(job, JobState::Kept, QString(), job.keptBecause);
    m_backlog[number] = std::move(job);
    if (m_retrying) {
        // It goes in turn once the try under way has its answer.
        scheduleRetry();
        return true;
    }
    return retryKept(file);
}

// Starts the backlog at the user's request. The named job does not jump ahead: with two jobs kept
// before it, those two go first. The checks for a gone printer and for incomplete jobs serve to
// explain the refusal. True means that the retry was set going, whatever comes of it.
bool Submissions::retryKept(const QString& keptFile)
{
    const auto it = keptNamed(keptFile);
    if (it == m_backlog.end() && !m_finishing && printerGoneNamed(keptFile) != m_printerGone.end()) {
        write(platform::diagnosticLine(
            {QStringLiteral("kept job of a gone printer, printed only on the shared printer when asked:"), keptFile}));
        return false;
    }
    if (it == m_backlog.end() && !m_finishing && incompleteNamed(keptFile) != m_incomplete.end()) {
        write(platform::diagnosticLine(
            {QStringLiteral("incomplete job, printed only when asked to print it anyway:"), keptFile}));
        return false;
    }
    if (it == m_backlog.end() || m_finishing) {
        write(platform::diagnosticLine({QStringLiteral("not a kept job, not tried again:"), keptFile}));
        return false;
    }
    if (m_retrying) {
        write(platform::diagnosticLine({QStringLiteral("a kept job is being tried now, try again later:"), keptFile}));
        return false;
    }
    const auto before = std::distance(m_backlog.begin(), it);
    if (before == 0)
        write(platform::diagnosticLine({QStringLiteral("kept job tried again now:"), keptFile}));
    else
        write(QStringLiteral("kept job tried again now, after the %1 kept before it: %2").arg(before).arg(keptFile));
    // A failure asked for is written again, and the waits start short once more.
    m_lastRetryFailure.clear();
    m_noPrinterLineWritten = false;
    m_retryDelay = m_limits.keptRetryFirst;
    retryDue();
    return true;
}

// Tries the whole backlog at once for an outside reason, which is written in the line. False when
// there is nothing to try, a try is under way, or the app is ending.
bool Submissions::retryKeptNow(const QString& because)
{
    // Comes before the test for an empty backlog, since the jobs it brings back may be the only
    // ones.
    if (!m_finishing && !m_retrying)
        takeBackPrinterGone();
    if (m_finishing || m_retrying || m_backlog.empty())
        return false;
    write(QStringLiteral("%1 kept jobs tried again now: %2").arg(m_backlog.size()).arg(because));
    m_lastRetryFailure.clear();
    m_noPrinterLineWritten = false;
    m_retryDelay = m_limits.keptRetryFirst;
    retryDue();
    return true;
}

// Deletes a kept job of any of the three kinds, together with its file, its recorded queue and its
// mark.
bool Submissions::deleteKept(const QString& keptFile)
{
    auto it = keptNamed(keptFile);
    // `jobs` and `it` change together, so that the iterator is compared with, and erased from, the
    // map it belongs to.
    std::map<quint64, Job>* jobs = &m_backlog;
    if (it == m_backlog.end()) {
        it = incompleteNamed(keptFile);
        jobs = &m_incomplete;
    }
    if (it == jobs->end()) {
        it = printerGoneNamed(keptFile);
        jobs = &m_printerGone;
    }
    if (it == jobs->end()) {
        write(platform::diagnosticLine({QStringLiteral("not a kept job, not deleted:"), keptFile}));
        return false;
    }
    // lpr may be reading the file, and its answer will still look for the job in the backlog.
    if (jobs == &m_backlog && m_retrying == it->first) {
        write(platform::diagnosticLine({QStringLiteral("kept job being handed to lpr now, not deleted:"), keptFile}));
        return false;
    }
    const Job job = std::move(it->second);
    jobs->erase(it);
    KeptJobs(m_keptDir).recordQueue(job.number, QString());
    const bool removed = removeJobFile(job.file);
    unmarkFailedHandOver(job.file);
    if (removed)
        forget(job.file);
    if (!removed && errno != ENOENT)
        write(platform::diagnosticLine(
            {QStringLiteral("kept job"), job.file, QStringLiteral("not removed:"), platform::errorText(errno)}));
    else
        write(platform::diagnosticLine(
            {QStringLiteral("kept job deleted:"), job.file, QStringLiteral("(%1 bytes)").arg(job.bytes)}));
    const QString why = deletedReason();
    // The user's own Delete: the list shows it, nothing needs telling.
    report(job, JobState::Dropped, QString(), why);
    // With nothing left to try, the planned retry and the time shown for it go as well.
    if (m_backlog.empty()) {
        m_retryTimer->stop();
        setNextTry({});
    }
    return true;
}

// A print job id gives Queued. Without one, a submission that is followed gives HandedOver, and
// one that is not gives Printed.
JobState acceptedState(const Submission& submission)
{
    // Without anything that follows the print system, lpr's word is all there is to go by.
    if (submission.printJobId)
        return JobState::Queued;
    return submission.followed ? JobState::HandedOver : JobState::Printed;
}

JobEvent Submissions::eventOf(const Job& job, JobState state, const QString& queue, const QString& reason) const
{
    JobEvent event;
    event.id = job.id;
    event.state = state;
    event.time = job.received;
    event.host = job.host;
    event.bytes = job.bytes;
    event.queue = queue;
    event.reason = reason;
    event.printerGone = state == JobState::Kept && job.printerGone;
    // A kept job on a retry still names its kept file while it waits or is handed over, so a
    // receiver can match it with the entry it knows. Once accepted or dropped, the event names
    // none.
    const bool beforeHandedOver = state == JobState::Waiting || state == JobState::HandingOver;
    if (state == JobState::Kept || (job.inKeptFolder && beforeHandedOver))
        event.keptFile = job.file;
    return event;
}

void Submissions::report(const Job& job, JobState state, const QString& queue, const QString& reason)
{
    // Files from sendToPrinter() pass through the same methods but are not announced as jobs, so
    // callers need not check.
    if (job.managed())
        emit jobChanged(eventOf(job, state, queue, reason));
}

void Submissions::write(const QString& line) const
{
    m_diagnostic(line);
}

} // namespace jobs
