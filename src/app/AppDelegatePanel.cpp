// AppDelegate: the printer panel (printer list, status display and queue buttons).

#include "app/AppDelegate.h"
#include "printers/PrinterState.h"
#include "ui/StatusImages.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

void setEnabled(QWidget* widget, bool enabled)
{
    if (widget)
        widget->setEnabled(enabled);
}

void setText(QLabel* label, const QString& text)
{
    if (label)
        label->setText(text);
}

void setTitle(QPushButton* button, const QString& title)
{
    if (button)
        button->setText(title);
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
        installNewPrinter();
        saveSettings();
    }
}

void AppDelegate::refreshPrintersPressed()
{
    loadPrinterList(printersPopup);
}

void AppDelegate::refreshStatusPressed()
{
    if (!selectedPrinter || m_statusRefreshing)
        return;
    m_statusRefreshing = true;
    const QString internalName = selectedPrinter->internalName;
    printerStatus(internalName, [this, internalName](const printers::PrinterState& state) {
        using printers::PrinterState;
        const QString word = printers::stateText(state);
        if (state == PrinterState::Idle) {
            setEnabled(pauseResumeButton, true);
            setTitle(pauseResumeButton, QStringLiteral("Pause Printer"));
            setText(statusLbl, word);
            ui::showStatusImage(statusImg, ui::StatusImage::Available);
        } else if (state == PrinterState::Paused) {
            setEnabled(pauseResumeButton, true);
            setTitle(pauseResumeButton, QStringLiteral("Resume Printer"));
            setText(statusLbl, word);
            ui::showStatusImage(statusImg, ui::StatusImage::PartiallyAvailable);
        } else if (state == PrinterState::Offline) {
            setEnabled(pauseResumeButton, false);
            setText(statusLbl, word);
            ui::showStatusImage(statusImg, ui::StatusImage::PartiallyAvailable);
        }
        // The print system still calls an unplugged printer idle, so discovery has the last word.
        printerConnected(internalName, [this, internalName](bool connected) {
            m_statusRefreshing = false;
            if (!connected) {
                setEnabled(pauseResumeButton, false);
                setText(statusLbl, printers::stateText(printers::PrinterState::Offline));
                ui::showStatusImage(statusImg, ui::StatusImage::Unavailable);
            }
            // The choice changed while this one was read: show the new printer's.
            if (selectedPrinter && selectedPrinter->internalName != internalName)
                refreshStatusPressed();
        });
    });
}

void AppDelegate::loadPrinterList(QComboBox* popup, std::function<void()> done)
{
    QPointer<QComboBox> target(popup);
    getConnectedPrinters([this, target, done = std::move(done)](const QList<PrinterRef>& printers) {
        QComboBox* list = target.data();
        if (list)
            list->clear();
        int selectIndex = -1;
        availablePrinters = printers;
        if (availablePrinters.isEmpty()) {
            if (list) {
                list->addItem(QStringLiteral("No Printers Available"));
                list->setEnabled(false);
            }
            setEnabled(clearQueueButton, false);
            if (list)
                list->setCurrentIndex(0);
        } else {
            for (int i = 0; i < availablePrinters.size(); ++i) {
                const PrinterRef& printer = availablePrinters.at(i);
                if (selectedPrinter && printer->backend == selectedPrinter->backend) {
                    selectIndex = i;
                    setEnabled(clearQueueButton, true);
                }
                if (list)
                    list->addItem(printer->name);
            }
            if (list) {
                list->setEnabled(true);
                list->setCurrentIndex(selectIndex);
            }
        }
        if (done)
            done();
    });
}
