// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: printers — discovery, status, queue control, queue creation and the backend check.

#include "app/AppDelegate.h"
#include "platform/Alerts.h"
#include "printers/BackendCheck.h"
#include "printers/Names.h"
#include "printers/PrintSystem.h"
#include "printers/QueueCommands.h"
#include "printers/QueueInstaller.h"
#include "printers/StatusMonitor.h"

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
    getConnectedPrinters([this, internalName, done = std::move(done)](const QList<PrinterRef>& printers) {
        setAvailablePrinters(printers);
        done(printers::listed(printers, internalName));
    });
}

void AppDelegate::printerStatus(const QString& internalName, std::function<void(const printers::PrinterStatus&)> done)
{
    m_printSystem->status(internalName, this, std::move(done));
}

void AppDelegate::clearQueuePressed()
{
    if (!selectedPrinter)
        return;
    m_printSystem->clearQueue(selectedPrinter->internalName, this, [this](std::optional<int> cleared) {
        if (!cleared) {
            diagnostic(QStringLiteral("No Jobs to clear"));
            return;
        }
        diagnostic(QStringLiteral("Cleared ") + QString::number(*cleared));
    });
}

void AppDelegate::pauseUnpausePressed()
{
    if (!selectedPrinter)
        return;
    // Without the window nothing was offered: the press pauses, as an untitled button did.
    const printers::QueueAction action = window ? m_offeredQueueAction : printers::QueueAction::Pause;
    m_printSystem->runQueueTool(printers::queueTool(action), selectedPrinter->internalName, this,
                                [this] { refreshStatusPressed(); });
}

void AppDelegate::installNewPrinter(std::function<void(bool)> done)
{
    // In every case, once lpadmin has ended: the password prompt may stay open as long as the user likes.
    const auto finish = [this, done = std::move(done)](bool installed) {
        if (done)
            done(installed);
        setClearQueueEnabled(true);
        refreshStatusPressed();
    };
    if (!selectedPrinter) {
        finish(false);
        return;
    }
    const std::optional<QString> previous = prevPrinter ? std::optional(prevPrinter->internalName) : std::nullopt;
    printers::QueueInstaller(*m_printSystem, *m_services.adminShell)
        .install(*selectedPrinter, previous, m_services.computerName(), this,
                 [this, finish](bool installed, const std::optional<QString>& errorDescription) {
                     if (!installed) {
                         setClearQueueEnabled(false);
                         if (errorDescription)
                             m_services.alerts->show(QStringLiteral("Error Installing Printer"), *errorDescription);
                     }
                     finish(installed);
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
                   m_services.alerts->show(QStringLiteral("Error Installing Backend"), errorDescription);
               });
}
