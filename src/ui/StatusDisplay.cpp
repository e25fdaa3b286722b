// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusDisplay.h"

#include <QCoreApplication>
#include <QStringList>

namespace ui {

std::optional<StatusShown> statusShown(const printers::PrinterStatus& status)
{
    using printers::PrinterState;
    // The print system still calls an unplugged printer idle, so discovery has the last word on the queue's own
    // states; without a scheduler or a queue there is nothing to plug in first.
    const bool queueAnswered =
        status.state != PrinterState::ServiceNotRunning && status.state != PrinterState::QueueMissing;
    if (!status.attached && queueAnswered)
        return StatusShown{printers::stateText(PrinterState::Offline), StatusImage::Unavailable, false,
                           PrinterState::Offline};
    const QString text = printers::statusText(status);
    switch (status.state) {
    case PrinterState::Idle:
        return StatusShown{text, StatusImage::Available, true, status.state};
    case PrinterState::Paused:
    // The queue itself runs: it can be paused; the jobs wait for a release or a retry.
    case PrinterState::Held:
        return StatusShown{text, StatusImage::PartiallyAvailable, true, status.state};
    case PrinterState::Offline:
        return StatusShown{text, StatusImage::PartiallyAvailable, false, status.state};
    case PrinterState::Stopped:
        // Nothing prints until the queue is started again, which is what the resume tool does.
        return StatusShown{text, StatusImage::Unavailable, true, status.state};
    case PrinterState::ServiceNotRunning:
    case PrinterState::QueueMissing:
        return StatusShown{text, StatusImage::Unavailable, false, status.state};
    case PrinterState::Printing:
    case PrinterState::Unknown:
        break;
    }
    return std::nullopt;
}

QString withWaiting(const QString& text, int inQueue, int kept)
{
    QStringList waiting;
    if (inQueue > 0)
        waiting.append(inQueue == 1 ? QCoreApplication::translate("ui", "1 job in the queue")
                                    : QCoreApplication::translate("ui", "%1 jobs in the queue").arg(inQueue));
    if (kept > 0)
        waiting.append(kept == 1 ? QCoreApplication::translate("ui", "1 kept job")
                                 : QCoreApplication::translate("ui", "%1 kept jobs").arg(kept));
    if (waiting.isEmpty())
        return text;
    return text + QStringLiteral(" \u00b7 ") + waiting.join(QStringLiteral(", "));
}

} // namespace ui
