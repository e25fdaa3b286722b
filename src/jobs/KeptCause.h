// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace exec {
struct CommandResult;
} // namespace exec

namespace jobs {

// Why the print system could not take a job now, so that it was kept to be tried again.
struct KeptCause
{
    enum class Kind {
        SchedulerNotRunning,
        QueueMissing,
        NotAccepting,
        OutOfDescriptors,
        LprNotStarted,
        // Busy, unreachable, or no answer to whether the scheduler runs.
        NoAnswer,
    };

    Kind kind = Kind::NoAnswer;
    QString queue; // the queue lpr was handing the job to

    bool operator==(const KeptCause&) const = default;
};

// How a failed lpr is judged: the kind of trouble that makes the job worth keeping, or absent when lpr refused the job
// for its own sake, which trying again would not change. `schedulerRunning` is lpstat's answer, absent when it gave
// none.
std::optional<KeptCause::Kind> keptCauseOf(const exec::CommandResult& lpr, std::optional<bool> schedulerRunning);

} // namespace jobs
