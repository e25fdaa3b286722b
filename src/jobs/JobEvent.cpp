// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JobEvent.h"

#include <array>
#include <utility>

namespace jobs {

namespace {

constexpr std::array<std::pair<JobState, const char*>, 7> words = {{
    {JobState::Receiving, "receiving"},
    {JobState::Waiting, "waiting"},
    {JobState::Printing, "printing"},
    {JobState::Printed, "printed"},
    {JobState::Kept, "kept"},
    {JobState::Dropped, "dropped"},
    {JobState::Refused, "refused"},
}};

} // namespace

QString jobStateWord(JobState state)
{
    for (const auto& [known, word] : words) {
        if (known == state)
            return QString::fromLatin1(word);
    }
    return {};
}

std::optional<JobState> jobStateFromWord(QStringView word)
{
    for (const auto& [known, text] : words) {
        if (word == QLatin1String(text))
            return known;
    }
    return std::nullopt;
}

bool isFinal(JobState state)
{
    return state == JobState::Printed || state == JobState::Dropped || state == JobState::Refused;
}

} // namespace jobs
