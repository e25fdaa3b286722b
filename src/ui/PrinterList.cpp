// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PrinterList.h"

#include <QComboBox>
#include <QCoreApplication>

#include <algorithm>

namespace ui {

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
    list->setCurrentIndex(chosen);
    return chosen;
}

std::optional<QString> chosenDevice(const QComboBox& list)
{
    const QVariant chosen = list.currentData();
    return chosen.isValid() ? std::optional(chosen.toString()) : std::nullopt;
}

} // namespace ui
