// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/HandOverCheck.h"

#include <pwd.h>
#include <unistd.h>

namespace jobs {

namespace {

using printers::CupsJob;
using printers::CupsJobState;

// The job the scheduler made of the hand-over, if any; `unsure` when a listed job may be it but the scheduler left
// out what would tell (it lists some finished jobs without their title or time).
std::optional<CupsJob> theJob(const HandOver& handOver, const QString& title, const QString& user,
                              const QList<CupsJob>& listed, bool& unsure)
{
    std::optional<CupsJob> found;
    const auto take = [&](const CupsJob& job) {
        if (!found || job.id > found->id)
            found = job;
    };
    if (!handOver.printJobIds.isEmpty()) {
        // The scheduler named the jobs it queued for us meanwhile; with more than one, the title tells ours.
        for (const CupsJob& job : listed) {
            if (!handOver.printJobIds.contains(job.id))
                continue;
            if (handOver.printJobIds.size() == 1 || job.title == title)
                take(job);
            else if (job.title.isEmpty())
                unsure = true;
        }
        return found;
    }
    // Without its number, the job is the newest of its title and our user created since the hand-over began (to the
    // second, as the scheduler keeps the time): one that an earlier hand-over of the same name left is older. Only
    // when there is none was the job never queued, and only then is it sent again.
    const QDateTime since = QDateTime::fromSecsSinceEpoch(handOver.began.toSecsSinceEpoch());
    for (const CupsJob& job : listed) {
        if (!job.user.isEmpty() && job.user != user)
            continue;
        const bool titled = !job.title.isEmpty();
        const bool dated = job.created.isValid();
        if ((titled && job.title != title) || (dated && job.created < since))
            continue;
        if (titled && dated && !job.user.isEmpty())
            take(job);
        else
            unsure = true;
    }
    return found;
}

} // namespace

HandOverFinding judgeHandOver(const HandOver& handOver, const QString& title, const QString& user,
                              const std::optional<QList<printers::CupsJob>>& listed, LprEnd lpr)
{
    using Verdict = HandOverFinding::Verdict;
    // A mark of the former kind tells too little to tell a lost job from a printed one: at most once beats twice.
    if (handOver.lprSucceeded || !handOver.began.isValid())
        return {Verdict::Taken, std::nullopt};
    if (!listed)
        return {Verdict::NotKnown, std::nullopt};
    bool unsure = false;
    const std::optional<CupsJob> job = theJob(handOver, title, user, *listed, unsure);
    // A job that may be this one, though the scheduler does not say, is taken for it: at most once beats twice.
    if (!job)
        return {unsure ? Verdict::Taken : Verdict::SendAgain, std::nullopt};
    switch (job->state) {
    case CupsJobState::Pending:
    case CupsJobState::Held:
        // An lpr that died during the upload leaves its job held as still incoming; it is aborted later, unprinted.
        if (job->reasons.contains(QLatin1String("job-incoming")) || job->documents == 0)
            return {Verdict::CancelAndSendAgain, job};
        return {Verdict::Taken, job};
    case CupsJobState::Aborted:
        // Aborted with its document it may have printed in part; without one it never printed. lpr's failure says
        // the scheduler gave it up as it came in.
        return {job->documents == 0 || lpr == LprEnd::Failed ? Verdict::SendAgain : Verdict::Taken, job};
    case CupsJobState::Cancelled:
        // Someone's cancel stands; only the app's own, of a job that was still incoming, is followed by a new one.
        // A job whose lpr failed was never the print system's to cancel as far as the client knows: it goes again.
        if (lpr == LprEnd::Failed || handOver.cancelledByUs.contains(job->id))
            return {Verdict::SendAgain, job};
        return {Verdict::Taken, job};
    case CupsJobState::Processing:
    case CupsJobState::Stopped:
    case CupsJobState::Completed:
        break;
    }
    return {Verdict::Taken, job};
}

PrintSystemLookup cupsLookup()
{
    PrintSystemLookup lookup;
    const QString server = printers::defaultCupsServer();
    // Whole: a job printed meanwhile is known by its title and time only then.
    lookup.jobs = [server](const QString& queue) {
        return printers::readCupsJobs(server, queue, printers::CupsJobDetail::Whole);
    };
    lookup.cancel = [server](int id) { return printers::cancelCupsJob(server, id); };
    if (const passwd* user = ::getpwuid(::getuid()))
        lookup.user = QString::fromLocal8Bit(user->pw_name);
    return lookup;
}

} // namespace jobs
