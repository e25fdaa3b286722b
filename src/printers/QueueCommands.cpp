// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/QueueCommands.h"

#include "platform/PlatformPaths.h"

#include <QCoreApplication>

namespace printers {

// Turns queue listings and printer states into what the queue controls need: job identifiers, the
// offered action, the tool to run and the translated texts. No state is kept between calls. The
// button's title carries the direction of the next press: queueActionTitle() words it and
// pauseResumeTool() compares against that same wording, so the title must be set from this
// function and in the language still in use at the press.
QStringList jobIdentifiers(const QString& listing)
{
    QStringList identifiers;
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        // "Lab-12 ann 1024" gives "Lab-12"; the empty piece after the listing's last newline gives
        // an empty identifier.
        const QString identifier = line.section(QLatin1Char(' '), 0, 0);
        // A line that begins with a blank names no job; cancel must never get an empty identifier.
        if (!identifier.isEmpty())
            identifiers.append(identifier);
    }
    return identifiers;
}

std::optional<QueueAction> offeredQueueAction(PrinterState state)
{
    switch (state) {
    case PrinterState::Idle:
    case PrinterState::Held:
        return QueueAction::Pause;
    case PrinterState::Paused:
    case PrinterState::Stopped:
        return QueueAction::Resume;
    // Spelled out instead of a default, so that a compiler checking enum switches can point at a
    // state added later.
    case PrinterState::Offline:
    case PrinterState::Printing:
    case PrinterState::Unknown:
    case PrinterState::ServiceNotRunning:
    case PrinterState::QueueMissing:
        break;
    }
    return std::nullopt;
}

QString queueActionTitle(QueueAction action)
{
    return action == QueueAction::Resume ? QCoreApplication::translate("QueueCommands", "Resume Printer")
                                         : QCoreApplication::translate("QueueCommands", "Pause Printer");
}

QString queueClearedText(std::optional<int> cleared)
{
    // Absent and zero read differently: zero falls through to the plural and gives "Cleared 0 jobs
    // from the queue."
    if (!cleared)
        return QCoreApplication::translate("QueueCommands", "No jobs to clear.");
    return *cleared == 1
               ? QCoreApplication::translate("QueueCommands", "Cleared 1 job from the queue.")
               : QCoreApplication::translate("QueueCommands", "Cleared %1 jobs from the queue.").arg(*cleared);
}

QString queueRepairedText(const QString& printer, bool installed)
{
    return installed ? QCoreApplication::translate("QueueCommands", "The queue of %1 is in place.").arg(printer)
                     : QCoreApplication::translate("QueueCommands", "The queue of %1 was not created.").arg(printer);
}

QString queueTool(QueueAction action)
{
    if (action == QueueAction::Resume)
        return QString::fromLatin1(platform::fixed::cupsenable);
    return QString::fromLatin1(platform::fixed::cupsdisable);
}

QString pauseResumeTool(const QString& buttonTitle)
{
    // Only an exact match with the Resume title resumes; every other title, an empty one included,
    // selects cupsdisable.
    return queueTool(buttonTitle == queueActionTitle(QueueAction::Resume) ? QueueAction::Resume : QueueAction::Pause);
}

bool offersQueueCreation(PrinterState state)
{
    return state == PrinterState::QueueMissing;
}

} // namespace printers
