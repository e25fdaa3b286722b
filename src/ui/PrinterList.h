// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/availablePrinter.h"

#include <QList>
#include <QPointer>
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

// The pop-ups that list the printers, all from one listing: item i of a pop-up always stands for printer i of it.
class PrinterLists
{
public:
    void add(QComboBox* list);
    // The listing changed: every pop-up already filled but `filling` is filled again, each keeping its chosen printer
    // by device URI. A pop-up never filled offers nothing to choose, and stays so.
    void refill(const QList<PrinterRef>& printers, const QComboBox* filling = nullptr) const;
    // Fills `list` with the selected printer chosen.
    static void show(QComboBox* list, const QList<PrinterRef>& printers, const PrinterRef& selected);

private:
    QList<QPointer<QComboBox>> m_lists;
};

} // namespace ui
