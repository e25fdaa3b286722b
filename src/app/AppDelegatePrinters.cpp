// AppDelegate: printers — discovery, status, queue control, queue creation and the backend check.

#include "app/AppDelegate.h"
#include "exec/helper.h"
#include "platform/Alerts.h"
#include "platform/PlatformPaths.h"
#include "printers/BackendInstall.h"
#include "printers/Names.h"
#include "printers/PrintSystem.h"
#include "printers/QueueCommands.h"
#include "printers/QueueInstall.h"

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
        availablePrinters = printers;
        for (const PrinterRef& printer : printers) {
            if (printer->internalName == internalName) {
                done(true);
                return;
            }
        }
        done(false);
    });
}

void AppDelegate::printerStatus(const QString& internalName, std::function<void(const printers::PrinterState&)> done)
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
    const QString title = pauseResumeButton ? pauseResumeButton->text() : QString();
    m_printSystem->runQueueTool(printers::pauseResumeTool(title), selectedPrinter->internalName, this,
                                [this] { refreshStatusPressed(); });
}

void AppDelegate::installNewPrinter()
{
    // In every case, once lpadmin has ended: the password prompt may stay open as long as the user likes.
    const auto finish = [this] {
        if (clearQueueButton)
            clearQueueButton->setEnabled(true);
        refreshStatusPressed();
    };
    if (!selectedPrinter) {
        finish();
        return;
    }
    const PrinterRef chosen = selectedPrinter;
    const QString location = printers::withoutSpaces(m_services.computerName());
    const QString description = printers::withoutSpaces(chosen->name);
    auto install = [this, chosen, location, description, finish](const std::optional<QString>& previousQueue) {
        const QStringList arguments =
            printers::lpadminArguments(previousQueue, chosen->internalName, chosen->backend, location, description);
        helper::runProcessAsAdministrator(
            *m_services.adminShell, QString::fromLatin1(platform::fixed::lpadmin), arguments, this,
            [this, finish](bool ok, const QString&, const std::optional<QString>& errorDescription) {
                if (!ok) {
                    if (clearQueueButton)
                        clearQueueButton->setEnabled(false);
                    if (errorDescription)
                        m_services.alerts->show(QStringLiteral("Error Installing Printer"), *errorDescription);
                }
                finish();
            });
    };
    if (!prevPrinter) {
        install(std::nullopt);
        return;
    }
    const QString previous = prevPrinter->internalName;
    printerInstalled(previous, [install, previous](bool installed) {
        install(installed ? std::optional<QString>(previous) : std::nullopt);
    });
}

void AppDelegate::printerInstalled(const QString& internalName, std::function<void(bool)> done)
{
    m_printSystem->isInstalled(internalName, this, std::move(done));
}

void AppDelegate::checkVUSBInstall()
{
    const QString target = m_services.paths.installedBackend;
    if (QFileInfo::exists(target))
        return;
    const QString source = m_services.paths.carriedBackend;
    if (source.isEmpty() || !QFileInfo::exists(source))
        return;

    helper::runProcessAsAdministrator(*m_services.adminShell, QString::fromLatin1(platform::fixed::cp),
                                      printers::backendInstallArguments(source, target), this,
                                      [this](bool ok, const QString&, const std::optional<QString>& errorDescription) {
                                          if (!ok && errorDescription)
                                              m_services.alerts->show(QStringLiteral("Error Installing Backend"),
                                                                      *errorDescription);
                                      });
}
