// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PrinterList.h"

#include <QComboBox>
#include <QCoreApplication>

#include <algorithm>

namespace ui {

// Keeps printer pop-ups in step with a listing, carrying the choice over by device URI, not by
// position. PrinterLists holds the pop-ups through guarded pointers; its refill reads a pop-up's
// old choice with chosenDevice() before fillPrinterList() clears and rebuilds the items.
int fillPrinterList(QComboBox* list, const QList<PrinterRef>& printers, const std::optional<QString>& chosenDevice)
{
    int chosen = -1;
    for (int i = 0; i < printers.size(); ++i) {
        if (chosenDevice && printers.at(i)->backend == *chosenDevice)
            chosen = i;
    }
    if (!list)
        return chosen;
    list->clear();
    if (printers.isEmpty()) {
        list->addItem(QCoreApplication::translate("PrinterList", "No Printers Available"));
        list->setEnabled(false);
        list->setCurrentIndex(0);
        return chosen;
    }
    for (const PrinterRef& printer : printers)
        list->addItem(printer->name, printer->backend);
    list->setEnabled(true);
    // Needed for -1 too: adding the first item to an empty combo box makes it current.
    list->setCurrentIndex(chosen);
    return chosen;
}

std::optional<QString> chosenDevice(const QComboBox& list)
{
    const QVariant chosen = list.currentData();
    // The "No Printers Available" item carries no data, so it counts as no choice, just as index
    // -1 does.
    return chosen.isValid() ? std::optional(chosen.toString()) : std::nullopt;
}

void PrinterLists::add(QComboBox* list)
{
    m_lists.append(list);
}

void PrinterLists::refill(const QList<PrinterRef>& printers, const QComboBox* filling) const
{
    for (QComboBox* list : m_lists) {
        // An entry turns null once its pop-up is destroyed.
        if (list && list != filling && list->count() > 0)
            fillPrinterList(list, printers, chosenDevice(*list));
    }
}

void PrinterLists::show(QComboBox* list, const QList<PrinterRef>& printers, const PrinterRef& selected)
{
    fillPrinterList(list, printers, selected ? std::optional(selected->backend) : std::nullopt);
}

} // namespace ui
