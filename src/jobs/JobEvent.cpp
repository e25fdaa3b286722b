// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JobEvent.h"

#include <array>
#include <utility>

namespace jobs {

namespace {

struct Words
{
    JobState state;
    const char* stored;
    const char* shown;
};

constexpr std::array<Words, 14> words = {{
    {JobState::Receiving, "receiving", "receiving"},
    {JobState::Waiting, "waiting", "waiting"},
    {JobState::HandingOver, "printing", "waiting"},
    {JobState::HandedOver, "handed-over", "handed over"},
    {JobState::Queued, "queued", "queued"},
    {JobState::Held, "held", "held"},
    {JobState::Printing, "processing", "printing"},
    {JobState::Printed, "printed", "printed"},
    {JobState::Cancelled, "cancelled", "cancelled"},
    {JobState::Stopped, "stopped", "stopped"},
    {JobState::Aborted, "aborted", "aborted"},
    {JobState::Kept, "kept", "kept"},
    {JobState::Dropped, "dropped", "dropped"},
    {JobState::Refused, "refused", "refused"},
}};

} // namespace

QString jobStateWord(JobState state)
{
    for (const Words& known : words) {
        if (known.state == state)
            return QString::fromLatin1(known.stored);
    }
    return {};
}

std::optional<JobState> jobStateFromWord(QStringView word)
{
    for (const Words& known : words) {
        if (word == QLatin1String(known.stored))
            return known.state;
    }
    return std::nullopt;
}

QString jobStateText(JobState state)
{
    for (const Words& known : words) {
        if (known.state == state)
            return QString::fromLatin1(known.shown);
    }
    return {};
}

QString deletedReason()
{
    return QStringLiteral("deleted");
}

QString jobStateText(JobState state, const QString& reason)
{
    // "dropped: deleted" reads like a failure where the user did what was asked.
    if (state == JobState::Dropped && reason == deletedReason())
        return QStringLiteral("deleted by you");
    const QString word = jobStateText(state);
    return reason.isEmpty() ? word : QStringLiteral("%1: %2").arg(word, reason);
}

bool isFinal(JobState state)
{
    switch (state) {
    case JobState::Printed:
    case JobState::Cancelled:
    case JobState::Aborted:
    case JobState::Dropped:
    case JobState::Refused:
        return true;
    default:
        return false;
    }
}

bool isInPrintSystem(JobState state)
{
    switch (state) {
    case JobState::Queued:
    case JobState::Held:
    case JobState::Printing:
    case JobState::Stopped:
        return true;
    default:
        return false;
    }
}

} // namespace jobs
