// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/PrinterState.h"

namespace printers {

QString stateText(PrinterState state)
{
    switch (state) {
    case PrinterState::Idle:
        return QStringLiteral("Idle");
    case PrinterState::Paused:
        return QStringLiteral("Paused");
    case PrinterState::Offline:
        return QStringLiteral("Offline");
    case PrinterState::Printing:
        return QStringLiteral("Printing");
    case PrinterState::Unknown:
        return QStringLiteral("Unknown");
    case PrinterState::ServiceNotRunning:
        return QStringLiteral("Print service not running");
    case PrinterState::QueueMissing:
        return QStringLiteral("Queue missing");
    case PrinterState::Held:
        return QStringLiteral("Held");
    case PrinterState::Stopped:
        return QStringLiteral("Stopped");
    }
    return QStringLiteral("Unknown");
}

PrinterState printerState(const std::optional<QString>& lpstatOutput)
{
    if (!lpstatOutput)
        return PrinterState::Unknown;
    const QString& text = *lpstatOutput;
    // CUPS reports a paused queue as disabled, with the reason (by default "Paused") on the next line.
    if (text.contains(QLatin1String("Paused")) || text.contains(QLatin1String("disabled")))
        return PrinterState::Paused;
    if (text.contains(QLatin1String("idle")))
        return PrinterState::Idle;
    if (text.contains(QLatin1String("offline")))
        return PrinterState::Offline;
    return PrinterState::Printing;
}

} // namespace printers
