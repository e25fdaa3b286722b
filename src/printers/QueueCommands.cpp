// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/QueueCommands.h"

#include "platform/PlatformPaths.h"

#include <QCoreApplication>

namespace printers {

QStringList jobIdentifiers(const QString& listing)
{
    QStringList identifiers;
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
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

QString queueTool(QueueAction action)
{
    if (action == QueueAction::Resume)
        return QString::fromLatin1(platform::fixed::cupsenable);
    return QString::fromLatin1(platform::fixed::cupsdisable);
}

QString pauseResumeTool(const QString& buttonTitle)
{
    return queueTool(buttonTitle == queueActionTitle(QueueAction::Resume) ? QueueAction::Resume : QueueAction::Pause);
}

bool offersQueueCreation(PrinterState state)
{
    return state == PrinterState::QueueMissing;
}

} // namespace printers
