// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/HandOverCheck.h"

#include <pwd.h>
#include <unistd.h>

namespace jobs {

using printers::CupsJob;
using printers::CupsJobState;

HandOverFinding judgeHandOver(const HandOver& handOver, const QString& title, const QString& user,
                              const std::optional<QList<printers::CupsJob>>& listed, LprEnd lpr)
{
    using Verdict = HandOverFinding::Verdict;
    // A mark of the former kind tells too little to tell a lost job from a printed one: at most once beats twice.
    if (handOver.lprSucceeded || !handOver.began.isValid())
        return {Verdict::Taken, std::nullopt};
    if (!listed)
        return {Verdict::NotKnown, std::nullopt};
    const printers::HandedJobMatch match =
        printers::findHandedJob(*listed, {title, user, handOver.began, handOver.printJobIds});
    const std::optional<CupsJob>& job = match.job;
    // A job that may be this one, though the scheduler does not say, is taken for it: at most once beats twice.
    if (!job)
        return {match.unsure ? Verdict::Taken : Verdict::SendAgain, std::nullopt};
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
