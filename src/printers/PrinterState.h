// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/CupsJobs.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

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

// A state with what the print system said about it, and whether the printer is attached.
struct PrinterStatus
{
    PrinterStatus() = default;
    explicit PrinterStatus(PrinterState withState, QString withMessage = {})
        : state(withState), message(std::move(withMessage))
    {}

    PrinterState state = PrinterState::Unknown;
    // Why the queue stopped or its jobs are held, in the print system's words; empty for the other states.
    QString message;
    // False when the vendor backend no longer lists the printer, whatever the print system says of its queue.
    bool attached = true;

    bool operator==(const PrinterStatus&) const = default;
};

// The word the status display shows for a state.
QString stateText(PrinterState state);

// The display's text: the state's word, followed by the message when there is one.
QString statusText(const PrinterStatus& status);

// The state for the print system's answer about one queue; no answer at all is Unknown.
PrinterState printerState(const std::optional<QString>& lpstatOutput);

// The status word for that answer: the text of its state.
inline QString statusWord(const std::optional<QString>& lpstatOutput)
{
    return stateText(printerState(lpstatOutput));
}

// The status for a successful `lpstat -p QUEUE`: the state above, except that a queue disabled for a reason other
// than a pause is Stopped, with that reason.
PrinterStatus queueStatus(const std::optional<QString>& lpstatOutput);

// The state of a queue that `lpstat -p` failed on, from the scheduler's answer to `lpstat -r`: CUPS gives the same
// error for an unknown queue as for a scheduler that is not running. Unknown when the scheduler gives no answer.
PrinterState failedQueueState(const std::optional<QString>& schedulerAnswer);

// Why the first held job of a long job listing (`lpstat -l -o QUEUE`) is held; absent when no job is held.
std::optional<QString> heldJobReason(const QString& longJobListing);
// The same of the unfinished jobs as the scheduler lists them.
std::optional<QString> heldJobReason(const QList<CupsJob>& unfinished);

} // namespace printers
