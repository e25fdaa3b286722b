// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JobEvent.h"

#include <QCoreApplication>

#include <array>
#include <utility>

namespace jobs {

namespace {

// One row ties a state to two words: `stored` is compared and written untranslated, `shown` is the
// source text looked up under the translation context "JobState".
struct Words
{
    JobState state;
    const char* stored;
    const char* shown;
};

// The first match wins, so stored words must differ from each other: "printing" reads back as
// HandingOver, "processing" as Printing. A new state needs a row and a larger count.
constexpr std::array<Words, 14> words = {{
    {JobState::Receiving, "receiving", QT_TRANSLATE_NOOP("JobState", "receiving")},
    {JobState::Waiting, "waiting", QT_TRANSLATE_NOOP("JobState", "waiting")},
    {JobState::HandingOver, "printing", QT_TRANSLATE_NOOP("JobState", "waiting")},
    {JobState::HandedOver, "handed-over", QT_TRANSLATE_NOOP("JobState", "handed over")},
    {JobState::Queued, "queued", QT_TRANSLATE_NOOP("JobState", "queued")},
    {JobState::Held, "held", QT_TRANSLATE_NOOP("JobState", "held")},
    {JobState::Printing, "processing", QT_TRANSLATE_NOOP("JobState", "printing")},
    {JobState::Printed, "printed", QT_TRANSLATE_NOOP("JobState", "printed")},
    {JobState::Cancelled, "cancelled", QT_TRANSLATE_NOOP("JobState", "cancelled")},
    {JobState::Stopped, "stopped", QT_TRANSLATE_NOOP("JobState", "stopped")},
    {JobState::Aborted, "aborted", QT_TRANSLATE_NOOP("JobState", "aborted")},
    {JobState::Kept, "kept", QT_TRANSLATE_NOOP("JobState", "kept")},
    {JobState::Dropped, "dropped", QT_TRANSLATE_NOOP("JobState", "dropped")},
    {JobState::Refused, "refused", QT_TRANSLATE_NOOP("JobState", "refused")},
}};

} // namespace

// A state without a row gives a null string.
QString jobStateWord(JobState state)
{
    for (const Words& known : words) {
        if (known.state == state)
            return QString::fromLatin1(known.stored);
    }
    return {};
}

// The match is exact and knows only the stored spelling: "handed-over" gives HandedOver, "handed
// over" gives nothing.
std::optional<JobState> jobStateFromWord(QStringView word)
{
    for (const Words& known : words) {
        if (word == QLatin1String(known.stored))
            return known.state;
    }
    return std::nullopt;
}

// Translated on each call, so the result follows the translators installed at that moment. Waiting
// and HandingOver give the same text, so it cannot be turned back into a state.
QString jobStateText(JobState state)
{
    for (const Words& known : words) {
        if (known.state == state)
            return QCoreApplication::translate("JobState", known.shown);
    }
    return {};
}

// Compared as a whole by jobStateText(), so it must stay untranslated.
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
    // Both arguments go in at once, so a "%1" or "%2" inside the reason is left as it is. Held
    // with the reason "no paper" gives "held: no paper".
    return reason.isEmpty() ? word : QStringLiteral("%1: %2").arg(word, reason);
}

// Kept and Stopped are not final, as such a job can still move on. A state not listed here counts
// as unfinished.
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

// HandedOver is left out although lpr took the job, because nothing reports on it from there.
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
