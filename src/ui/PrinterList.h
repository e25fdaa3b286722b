// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/availablePrinter.h"

#include <QList>
#include <QString>

#include <optional>

class QComboBox;

namespace ui {

// Fills the pop-up with one item per printer, its device URI as the item's data, and chooses the last one on
// `chosenDevice`; with no printer, the one item "No Printers Available", disabled. Returns the chosen index, -1 for
// none; without a pop-up, the index it would have chosen.
int fillPrinterList(QComboBox* list, const QList<PrinterRef>& printers, const std::optional<QString>& chosenDevice);

// The device URI of the chosen item; absent when none is chosen.
std::optional<QString> chosenDevice(const QComboBox& list);

} // namespace ui
