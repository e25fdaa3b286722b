// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/PrinterState.h"
#include "ui/StatusImages.h"

#include <QString>

#include <optional>

namespace ui {

// What the status display shows for a status read: the text, the dot, whether the pause/resume button can be
// pressed, and the state the tray tells of.
struct StatusShown
{
    QString text;
    StatusImage image = StatusImage::Unavailable;
    bool queueActionEnabled = false;
    printers::PrinterState state = printers::PrinterState::Unknown;
};

// Absent where what was shown stays: while the printer prints, and when the print system gave no answer.
std::optional<StatusShown> statusShown(const printers::PrinterStatus& status);

// The status text with what waits on the print system counted after it: jobs in the queue, kept jobs.
QString withWaiting(const QString& text, int inQueue, int kept);

} // namespace ui
