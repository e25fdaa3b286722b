// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: printers — the pop-ups and the choice of the shared printer, its status, queue control, queue
// creation and the backend check.

#include "app/AppDelegate.h"
#include "jobs/PrintService.h"
#include "platform/Alerts.h"
#include "printers/BackendCheck.h"
#include "printers/LiveStatus.h"
#include "printers/Names.h"
#include "printers/PrintSystem.h"
#include "printers/PrintSystemWatch.h"
#include "printers/PrinterChoice.h"
#include "printers/PrinterState.h"
#include "printers/QueueCommands.h"
#include "printers/StatusMonitor.h"
#include "printers/StatusReport.h"
#include "ui/MainWindow.h"
#include "ui/PrinterList.h"
#include "ui/Tray.h"

#include <QComboBox>
#include <QPointer>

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
    m_printSystem->listPrinters(this, std::move(done));
}

QString AppDelegate::cleanName(const QString& name)
{
    return printers::cleanName(name);
}

void AppDelegate::printerConnected(const QString& internalName, std::function<void(bool)> done)
{
    m_choice->relist(this, [this, internalName, done = std::move(done)](bool changed) {
        if (changed)
            m_printerLists.refill(availablePrinters());
        done(printers::listed(availablePrinters(), internalName));
    });
}

void AppDelegate::printerStatus(const QString& internalName, std::function<void(const printers::PrinterStatus&)> done)
{
    m_printSystem->status(internalName, this, std::move(done));
}

void AppDelegate::clearQueuePressed()
{
    if (!selectedPrinter())
        return;
    m_printSystem->clearQueue(selectedPrinter()->internalName, this,
                              [this, queue = selectedPrinter()->internalName](std::optional<int> cleared) {
                                  m_live->queueCleared(queue);
                                  diagnostic(cleared ? QStringLiteral("Cleared ") + QString::number(*cleared)
                                                     : QStringLiteral("No Jobs to clear"));
                                  if (window)
                                      window->showQueueActionResult(printers::queueClearedText(cleared));
                              });
}

void AppDelegate::createQueuePressed()
{
    m_choice->repair();
}

void AppDelegate::pauseUnpausePressed()
{
    if (!selectedPrinter())
        return;
    // Without the window nothing was offered: the press pauses, as an untitled button did.
    const printers::QueueAction action = window ? m_live->report().offeredQueueAction() : printers::QueueAction::Pause;
    m_live->report().queueChangeAsked();
    m_printSystem->runQueueTool(printers::queueTool(action), selectedPrinter()->internalName, this,
                                [this] { refreshStatusPressed(); });
}

void AppDelegate::installNewPrinter(std::function<void(bool)> done)
{
    m_choice->install(std::move(done));
}

void AppDelegate::setUpPrinterChoice()
{
    m_choice = new printers::PrinterChoice(*m_printSystem, *m_services.adminShell, m_services.computerName, this);
    connect(m_choice, &printers::PrinterChoice::choiceInstalled, this, &AppDelegate::saveSettings);
    connect(m_choice, &printers::PrinterChoice::previousRestored, this, [this](const PrinterRef& previous) {
        if (printersPopup && printersPopup->isEnabled())
            printersPopup->setCurrentIndex(previous ? printersPopup->findData(previous->backend) : -1);
    });
    connect(m_choice, &printers::PrinterChoice::installationFailed, this,
            [this](const std::optional<QString>& errorDescription) {
                setClearQueueEnabled(false);
                if (errorDescription)
                    m_services.alerts->show(tr("Error Installing Printer"), *errorDescription);
            });
    connect(m_choice, &printers::PrinterChoice::repaired, this, [this](const PrinterRef& printer, bool installed) {
        if (window)
            window->showQueueActionResult(printers::queueRepairedText(printer->name, installed));
        if (installed)
            listenSocket->printSystemBack(QStringLiteral("the queue was created"));
    });
    // In every case, once lpadmin has ended.
    connect(m_choice, &printers::PrinterChoice::installationEnded, this, [this] {
        setClearQueueEnabled(true);
        refreshStatusPressed();
    });
}

void AppDelegate::printerInstalled(const QString& internalName, std::function<void(bool)> done)
{
    m_printSystem->isInstalled(internalName, this, std::move(done));
}

void AppDelegate::checkVUSBInstall()
{
    printers::BackendCheck(*m_services.runner, *m_services.adminShell, m_services.diagnostic)
        .check(m_services.paths.carriedBackend, m_services.paths.installedBackend, this,
               [this](const QString& errorDescription) {
                   m_services.alerts->show(tr("Error Installing Backend"), errorDescription);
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
    m_choice->relist(this, [this, target = QPointer(popup), done = std::move(done)](bool changed) {
        if (changed)
            m_printerLists.refill(availablePrinters(), target.data());
        showPrinterList(target.data());
        if (done)
            done();
    });
}

void AppDelegate::setAvailablePrinters(const QList<PrinterRef>& printers, QComboBox* filling)
{
    if (m_choice->setListed(printers))
        m_printerLists.refill(availablePrinters(), filling);
}

void AppDelegate::showPrinterList(QComboBox* list)
{
    ui::PrinterLists::show(list, availablePrinters(), selectedPrinter());
    // Found, the selected printer's queue can be cleared; not found, the button stays as it was.
    if (const std::optional<bool> clearable = m_choice->queueClearable())
        setClearQueueEnabled(*clearable);
}

void AppDelegate::setUpLiveStatus()
{
    m_live = new printers::LiveStatus(
        *m_printSystem,
        {[this] { return sharedQueue(); },
         [this](const QString& queue) { return printers::listed(availablePrinters(), queue); },
         [this] { return listenSocket->keptJobs(); }},
        {m_services.printSystemBus, m_services.statusInterval, m_services.listingInterval, m_services.diagnostic},
        this);
    connect(&m_live->monitor(), &printers::StatusMonitor::printersListed, this,
            [this](const QList<PrinterRef>& printers) { setAvailablePrinters(printers); });
    if (printers::PrintSystemWatch* watch = m_live->watch()) {
        listenSocket->followPrintSystem(*watch);
        listenSocket->retryWhenPrintSystemBack(*watch);
        connect(listenSocket, &jobs::PrintService::jobChanged, m_live, &printers::LiveStatus::keptJobsChanged);
    }
}

void AppDelegate::refreshStatus(bool rediscover)
{
    m_live->monitor().read(rediscover);
}

void AppDelegate::setUpStatusReport()
{
    printers::StatusReport* report = &m_live->report();
    connect(report, &printers::StatusReport::queueActionOffered, this, [this](printers::QueueAction action) {
        if (window)
            window->setOfferedQueueAction(action);
    });
    connect(report, &printers::StatusReport::queueCreationOffered, this, [this](bool offered) {
        if (window)
            window->setQueueCreationOffered(offered);
        item->setQueueCreationOffered(offered);
    });
    connect(report, &printers::StatusReport::queueActionEnabled, this, [this](bool enabled) {
        if (window)
            window->setQueueActionEnabled(enabled);
    });
    connect(report, &printers::StatusReport::statusChanged, this,
            [this](printers::StatusImage image, const QString& text) {
                if (window)
                    window->setStatus(image, text);
            });
    connect(report, &printers::StatusReport::trayStatusChanged, this, &AppDelegate::showTrayState);
}
