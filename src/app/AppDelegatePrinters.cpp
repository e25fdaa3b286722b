// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: printers — the pop-ups and the choice of the shared printer, its status, queue control, queue
// creation and the backend check.

#include "app/AppDelegate.h"
#include "platform/Alerts.h"
#include "printers/LiveStatus.h"
#include "printers/Names.h"
#include "printers/PrintSystem.h"
#include "printers/PrinterChoice.h"
#include "printers/StatusMonitor.h"
#include "printers/StatusReport.h"
#include "sharing/PrinterSharing.h"
#include "ui/MainWindow.h"
#include "ui/PrinterList.h"
#include "ui/Tray.h"

#include <QComboBox>
#include <QPointer>

// Connects the delegate's pop-ups, buttons and status monitor to the printer operations: listing,
// choosing and installing go to m_choice, while status, queue and backend requests go to
// m_sharing. A new listing enters through relist() or setListed(), and the pop-ups in
// m_printerLists are refilled only when one of these reports a change. Outcomes come back through
// callbacks and through the signals that setUpPrinterChoice() and setUpStatusReport() connect.
const QList<PrinterRef>& AppDelegate::availablePrinters() const
{
    return m_choice->listed();
}

const PrinterRef& AppDelegate::selectedPrinter() const
{
    return m_choice->selected();
}

void AppDelegate::getConnectedPrinters(std::function<void(const QList<PrinterRef>&)> done)
{
    m_sharing->printSystem().listPrinters(this, std::move(done));
}

QString AppDelegate::cleanName(const QString& name)
{
    return printers::cleanName(name);
}

void AppDelegate::printerConnected(const QString& internalName, std::function<void(bool)> done)
{
    m_choice->relist(this, [this, internalName, done = std::move(done)](bool changed) {
        // Refilled before the answer goes out, so that the pop-ups match the list by the time done
        // runs. done is called unchecked here and must hold a function; an empty std::function
        // would throw.
        if (changed)
            m_printerLists.refill(availablePrinters());
        done(printers::listed(availablePrinters(), internalName));
    });
}

void AppDelegate::printerStatus(const QString& internalName, std::function<void(const printers::PrinterStatus&)> done)
{
    m_sharing->printSystem().status(internalName, this, std::move(done));
}

void AppDelegate::clearQueuePressed()
{
    m_sharing->clearQueue();
}

void AppDelegate::createQueuePressed()
{
    m_choice->repair();
}

// The press follows the report's current offer, the same one syncTrayPauseAction() puts in the
// tray menu.
void AppDelegate::pauseUnpausePressed()
{
    // Without the window nothing was offered: the press pauses, as an untitled button did.
    m_sharing->runQueueAction(window ? m_sharing->liveStatus().report().offeredQueueAction()
                                     : printers::QueueAction::Pause);
}

void AppDelegate::installNewPrinter(std::function<void(bool)> done)
{
    m_choice->install(std::move(done));
}

// To be called once: a second call would connect the lambdas again, and one failed installation
// would then raise two alerts.
void AppDelegate::setUpPrinterChoice()
{
    // findData() gives -1 for a printer that has no entry, which clears the pop-up's choice just
    // as having no previous printer does.
    connect(m_choice, &printers::PrinterChoice::previousRestored, this, [this](const PrinterRef& previous) {
        if (printersPopup && printersPopup->isEnabled())
            printersPopup->setCurrentIndex(previous ? printersPopup->findData(previous->backend) : -1);
    });
    connect(m_choice, &printers::PrinterChoice::installationFailed, this,
            [this](const std::optional<QString>& errorDescription) {
                setClearQueueEnabled(false);
                // A failure without a description still disables the button but raises no alert.
                if (errorDescription)
                    m_sharing->services().alerts->show(tr("Error Installing Printer"), *errorDescription);
            });
    // In every case, once lpadmin has ended.
    connect(m_choice, &printers::PrinterChoice::installationEnded, this, [this] {
        setClearQueueEnabled(true);
        refreshStatusPressed();
    });
    // The status monitor lists printers as well; its listings take the same path, so the pop-ups
    // follow them too.
    connect(&m_sharing->liveStatus().monitor(), &printers::StatusMonitor::printersListed, this,
            &AppDelegate::setAvailablePrinters);
}

void AppDelegate::printerInstalled(const QString& internalName, std::function<void(bool)> done)
{
    m_sharing->printSystem().isInstalled(internalName, this, std::move(done));
}

void AppDelegate::checkVUSBInstall()
{
    m_sharing->checkBackend([this](const QString& errorDescription) {
        m_sharing->services().alerts->show(tr("Error Installing Backend"), errorDescription);
    });
}

void AppDelegate::printerChanged()
{
    if (printersPopup)
        m_choice->chooseListed(printersPopup->currentIndex());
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
    // The callback may outlive the pop-up: QPointer then reads as null, where a plain pointer
    // would dangle.
    m_choice->relist(this, [this, target = QPointer(popup), done = std::move(done)](bool changed) {
        if (changed)
            m_printerLists.refill(availablePrinters(), target.data());
        // Needed even when the listing is unchanged, to fill this pop-up and mark the selected
        // printer. done comes last because its callers offer a printer or present the window from
        // the filled list.
        showPrinterList(target.data());
        if (done)
            done();
    });
}

void AppDelegate::setAvailablePrinters(const QList<PrinterRef>& printers)
{
    if (m_choice->setListed(printers))
        m_printerLists.refill(availablePrinters());
}

void AppDelegate::showPrinterList(QComboBox* list)
{
    ui::PrinterLists::show(list, availablePrinters(), selectedPrinter());
    // Found, the selected printer's queue can be cleared; not found, the button stays as it was.
    if (const std::optional<bool> clearable = m_choice->queueClearable())
        setClearQueueEnabled(*clearable);
}

void AppDelegate::refreshStatus(bool rediscover)
{
    m_sharing->readStatus(rediscover);
}

void AppDelegate::setUpStatusReport()
{
    // setUpTray() must have created item by now: Qt makes no connection to a null receiver.
    const printers::StatusReport* report = &m_sharing->liveStatus().report();
    connect(report, &printers::StatusReport::queueCreationOffered, item, &ui::Tray::setQueueCreationOffered);
    connect(report, &printers::StatusReport::trayStatusChanged, this, &AppDelegate::showTrayState);
}
