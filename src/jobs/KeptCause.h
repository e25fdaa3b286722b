// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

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
    QString queue; // the queue the job was being handed to

    bool operator==(const KeptCause&) const = default;
};

} // namespace jobs
