// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace printers {

// What the panel knows of the shared printer. The first five are the status display's own words; the others are
// what the print system can report beyond them.
enum class PrinterState {
    Idle,
    Paused,
    Offline,
    Printing,
    Unknown,
    ServiceNotRunning, // the print scheduler does not answer
    QueueMissing,      // the print system has no queue of that name
    Held,              // jobs wait, held by the print system
    Stopped,           // the print system stopped the queue, with a reason
};

// The word the status display shows for a state.
QString stateText(PrinterState state);

// The state for the print system's answer about one queue; no answer at all is Unknown.
PrinterState printerState(const std::optional<QString>& lpstatOutput);

// The status word for that answer: the text of its state.
inline QString statusWord(const std::optional<QString>& lpstatOutput)
{
    return stateText(printerState(lpstatOutput));
}

} // namespace printers
