// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/KeptCause.h"

#include "exec/CommandRunner.h"

#include <QLatin1String>

#include <algorithm>
#include <array>

namespace jobs {

namespace {

bool says(const QString& error, const char* words)
{
    return error.contains(QLatin1String(words), Qt::CaseInsensitive);
}

} // namespace

std::optional<KeptCause::Kind> keptCauseOf(const exec::CommandResult& lpr, std::optional<bool> schedulerRunning)
{
    using Kind = KeptCause::Kind;
    const QString error = lpr.error.value_or(QString());
    // CUPS answers "The printer or class does not exist." when its scheduler is not running, hence the question.
    if (schedulerRunning == false)
        return Kind::SchedulerNotRunning;
    // Also why lpr or lpstat could not be started at all.
    if (says(error, "Too many open files"))
        return Kind::OutOfDescriptors;
    if (!lpr.output)
        return Kind::LprNotStarted;
    if (!schedulerRunning)
        return Kind::NoAnswer;
    if (says(error, "does not exist"))
        return Kind::QueueMissing;
    if (says(error, "not accepting"))
        return Kind::NotAccepting;
    // lpr's words when the scheduler cannot take any job now, as against refusing this one.
    static constexpr std::array<const char*, 5> unavailable = {"Unable to connect", "Connection refused",
                                                               "Service Unavailable", "busy", "timed out"};
    if (lpr.exitStatus < 0 ||
        std::any_of(unavailable.begin(), unavailable.end(), [&](const char* words) { return says(error, words); }))
        return Kind::NoAnswer;
    return std::nullopt;
}

} // namespace jobs
