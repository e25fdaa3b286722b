// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: printers — discovery, status, queue control, queue creation and the backend check.

#include "app/AppDelegate.h"
#include "exec/CommandRunner.h"
#include "exec/helper.h"
#include "platform/Alerts.h"
#include "platform/Diagnostics.h"
#include "platform/PlatformPaths.h"
#include "printers/BackendInstall.h"
#include "printers/Names.h"
#include "printers/PrintSystem.h"
#include "printers/QueueCommands.h"
#include "printers/QueueInstaller.h"
#include "printers/StatusMonitor.h"

#include <QFileInfo>
#include <QPushButton>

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
    // Without the button nothing was offered: the press pauses, as an untitled button did.
    const printers::QueueAction action = pauseResumeButton ? m_offeredQueueAction : printers::QueueAction::Pause;
    m_printSystem->runQueueTool(printers::queueTool(action), selectedPrinter->internalName, this,
                                [this] { refreshStatusPressed(); });
}

void AppDelegate::installNewPrinter(std::function<void(bool)> done)
{
    // In every case, once lpadmin has ended: the password prompt may stay open as long as the user likes.
    const auto finish = [this, done = std::move(done)](bool installed) {
        if (done)
            done(installed);
        if (clearQueueButton)
            clearQueueButton->setEnabled(true);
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
                         if (clearQueueButton)
                             clearQueueButton->setEnabled(false);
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
    const QString target = m_services.paths.installedBackend;
    const QString source = m_services.paths.carriedBackend;
    if (source.isEmpty() || !QFileInfo::exists(source))
        return;
    if (!QFileInfo::exists(target)) {
        installBackend(source, target);
        return;
    }
    // A copy cut short or left from an older version is replaced; one that cannot be read is left alone.
    if (printers::sameContent(target, source).value_or(true))
        return;
    // A package's backend is the package manager's to keep current.
    const QString dpkgQuery = QString::fromLatin1(platform::fixed::dpkgQuery);
    m_services.runner->start(
        dpkgQuery, {QStringLiteral("-S"), target}, this,
        [this, dpkgQuery, source, target](const exec::CommandResult& result) {
            if (result.timedOut) {
                diagnostic(platform::diagnosticLine({dpkgQuery, QStringLiteral("-S"), target,
                                                     QStringLiteral("gave no answer in time and was stopped")}));
                return;
            }
            if (!result.succeeded())
                installBackend(source, target);
        },
        exec::listingTimeLimit);
}

void AppDelegate::installBackend(const QString& source, const QString& target)
{
    helper::runProcessAsAdministrator(*m_services.adminShell, QString::fromLatin1(platform::fixed::cp),
                                      printers::backendInstallArguments(source, target), this,
                                      [this](bool ok, const QString&, const std::optional<QString>& errorDescription) {
                                          if (!ok && errorDescription)
                                              m_services.alerts->show(QStringLiteral("Error Installing Backend"),
                                                                      *errorDescription);
                                      });
}
