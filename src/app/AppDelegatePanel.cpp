// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the printer pop-ups of both windows, and the choice of the shared printer.

#include "app/AppDelegate.h"
#include "ui/PrinterList.h"

#include <QComboBox>
#include <QPointer>

void AppDelegate::printerChanged()
{
    if (availablePrinters.isEmpty() || !printersPopup)
        return;
    // The list may have changed since the pop-up was filled; an index outside it names no printer.
    const int index = printersPopup->currentIndex();
    if (index < 0 || index >= availablePrinters.size())
        return;
    // The same device: the listed entry is shared from now on, with nothing installed or saved.
    if (samePrinter(selectedPrinter, availablePrinters.at(index)))
        selectedPrinter = availablePrinters.at(index);
    else
        choosePrinter(availablePrinters.at(index), {});
}

void AppDelegate::choosePrinter(const PrinterRef& chosen, std::function<void(bool)> installed)
{
    prevPrinter = selectedPrinter;
    selectedPrinter = chosen;
    installNewPrinter([this, previous = prevPrinter, chosen, installed = std::move(installed)](bool done) {
        if (done)
            saveSettings();
        else
            keepPreviousSelection(previous, chosen);
        if (installed)
            installed(done);
    });
}

void AppDelegate::keepPreviousSelection(const PrinterRef& previous, const PrinterRef& chosen)
{
    if (selectedPrinter != chosen)
        return;
    selectedPrinter = previous;
    if (!printersPopup || !printersPopup->isEnabled())
        return;
    printersPopup->setCurrentIndex(previous ? printersPopup->findData(previous->backend) : -1);
}

void AppDelegate::refreshPrintersPressed()
{
    loadPrinterList(printersPopup);
}

void AppDelegate::refreshStatusPressed()
{
    refreshStatus(true);
}

void AppDelegate::loadPrinterList(QComboBox* popup, std::function<void()> done)
{
    QPointer<QComboBox> target(popup);
    getConnectedPrinters([this, target, done = std::move(done)](const QList<PrinterRef>& printers) {
        setAvailablePrinters(printers, target.data());
        showPrinterList(target.data());
        if (done)
            done();
    });
}

void AppDelegate::setAvailablePrinters(const QList<PrinterRef>& printers, QComboBox* filling)
{
    const bool changed = !ui::sameListing(availablePrinters, printers);
    availablePrinters = printers;
    if (!changed)
        return;
    for (QComboBox* list : {printersPopup, printersPopup2}) {
        // A pop-up never filled offers nothing to choose.
        if (list && list != filling && list->count() > 0)
            ui::fillPrinterList(list, availablePrinters, ui::chosenDevice(*list));
    }
}

void AppDelegate::showPrinterList(QComboBox* list)
{
    const int chosen = ui::fillPrinterList(list, availablePrinters,
                                           selectedPrinter ? std::optional(selectedPrinter->backend) : std::nullopt);
    // Found, the selected printer's queue can be cleared; not found, the button stays as it was.
    if (availablePrinters.isEmpty())
        setClearQueueEnabled(false);
    else if (chosen >= 0)
        setClearQueueEnabled(true);
}
