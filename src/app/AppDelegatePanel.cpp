// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the printer panel (printer list and queue buttons; the status display is in AppDelegateStatus.cpp).

#include "app/AppDelegate.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

void setEnabled(QWidget* widget, bool enabled)
{
    if (widget)
        widget->setEnabled(enabled);
}

} // namespace

void AppDelegate::printerChanged()
{
    if (availablePrinters.isEmpty() || !printersPopup)
        return;
    // The list may have changed since the pop-up was filled; an index outside it names no printer.
    const int index = printersPopup->currentIndex();
    if (index < 0 || index >= availablePrinters.size())
        return;
    prevPrinter = selectedPrinter;
    selectedPrinter = availablePrinters.at(index);
    if (!samePrinter(prevPrinter, selectedPrinter)) {
        installNewPrinter([this, previous = prevPrinter, chosen = selectedPrinter](bool installed) {
            if (installed)
                saveSettings();
            else
                keepPreviousSelection(previous, chosen);
        });
    }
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

namespace {

bool sameListing(const QList<PrinterRef>& a, const QList<PrinterRef>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PrinterRef& x, const PrinterRef& y) {
        return x->name == y->name && x->backend == y->backend && x->internalName == y->internalName;
    });
}

// Fills the pop-up with one item per printer and chooses the last one on `chosenBackend`; with no printer, the one
// item "No Printers Available", disabled. Returns the chosen index, -1 for none.
int fill(QComboBox* list, const QList<PrinterRef>& printers, const std::optional<QString>& chosenBackend)
{
    int chosen = -1;
    for (int i = 0; i < printers.size(); ++i) {
        if (chosenBackend && printers.at(i)->backend == *chosenBackend)
            chosen = i;
    }
    if (!list)
        return chosen;
    list->clear();
    if (printers.isEmpty()) {
        list->addItem(QStringLiteral("No Printers Available"));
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

} // namespace

void AppDelegate::setAvailablePrinters(const QList<PrinterRef>& printers, QComboBox* filling)
{
    const bool changed = !sameListing(availablePrinters, printers);
    availablePrinters = printers;
    if (!changed)
        return;
    for (QComboBox* list : {printersPopup, printersPopup2}) {
        // A pop-up never filled offers nothing to choose.
        if (!list || list == filling || list->count() == 0)
            continue;
        const QVariant chosen = list->currentData();
        fill(list, availablePrinters, chosen.isValid() ? std::optional(chosen.toString()) : std::nullopt);
    }
}

void AppDelegate::showPrinterList(QComboBox* list)
{
    const int chosen =
        fill(list, availablePrinters, selectedPrinter ? std::optional(selectedPrinter->backend) : std::nullopt);
    // Found, the selected printer's queue can be cleared; not found, the button stays as it was.
    if (availablePrinters.isEmpty())
        setEnabled(clearQueueButton, false);
    else if (chosen >= 0)
        setEnabled(clearQueueButton, true);
}
