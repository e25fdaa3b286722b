// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/JobFiles.h"
#include "printers/CupsJobs.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace jobs {

// What became of a job whose hand-over an earlier run did not see end.
struct HandOverFinding
{
    enum class Verdict {
        // The print system has the job, printed or on its way, or lpr said it took it: never sent again.
        Taken,
        // It never reached the print system whole: the file is sent again.
        SendAgain,
        // The scheduler holds it as still incoming, which never prints: `job` is cancelled and the file sent again.
        CancelAndSendAgain,
        // The print system gave no answer.
        NotKnown,
    };
    Verdict verdict = Verdict::NotKnown;
    std::optional<printers::CupsJob> job; // the scheduler's job that was taken for this one
};

// How the hand-over's lpr ended, as far as the app saw it.
enum class LprEnd {
    // The app ended before lpr did.
    NotSeen,
    // lpr said it failed: a job of it that the scheduler cancelled or gave up is not taken for printed.
    Failed,
};

// Judges a hand-over by the jobs the scheduler lists for the mark's queue (absent: no answer). `title` is the name the
// job was handed over under (lpr titles a job with the file's base name) and `user` this process's user.
HandOverFinding judgeHandOver(const HandOver& handOver, const QString& title, const QString& user,
                              const std::optional<QList<printers::CupsJob>>& listed, LprEnd lpr = LprEnd::NotSeen);

// How a start asks the print system about earlier hand-overs. Its calls block.
struct PrintSystemLookup
{
    std::function<std::optional<QList<printers::CupsJob>>(const QString& queue)> jobs;
    std::function<bool(int id)> cancel;
    QString user;
};

// The lookup through libcups at the default scheduler; each call gives up after 5 s without a connection or 10 s
// without an answer.
PrintSystemLookup cupsLookup();

} // namespace jobs
