// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/PrinterState.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace printers {

// The job identifiers of a queue's job listing (one job per line, identifier first), in order.
QStringList jobIdentifiers(const QString& listing);

// Which way the pause/resume control goes when pressed.
enum class QueueAction {
    Pause,
    Resume,
};

// What the control offers once a status in `state` is shown: a running queue can be paused, a paused or stopped one
// resumed; absent for the states that leave the control as it was (nothing known of the queue, or it prints).
std::optional<QueueAction> offeredQueueAction(PrinterState state);
// Whether "Create Queue" is offered: the print system has no queue for the shared printer.
bool offersQueueCreation(PrinterState state);

// The control's title for the action.
QString queueActionTitle(QueueAction action);

// The tool that carries out the action on a queue.
QString queueTool(QueueAction action);

// What "Clear Queue" did, in the line under the queue buttons: how many jobs it cleared, absent when there were none
// to list.
QString queueClearedText(std::optional<int> cleared);
// Whether the queue of `printer` is in place after "Create Queue" or its choice again.
QString queueRepairedText(const QString& printer, bool installed);

// The tool that the pause/resume button runs: its title says which way the next press goes.
QString pauseResumeTool(const QString& buttonTitle);

} // namespace printers
