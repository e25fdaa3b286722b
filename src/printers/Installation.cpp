// AppDelegate: creating the selected printer's print queue.

#include "app/AppDelegate.h"
#include "exec/CommandRunner.h"
#include "exec/helper.h"
#include "platform/Alerts.h"
#include "platform/PlatformPaths.h"
#include "printers/QueueInstall.h"

#include <QPushButton>

void AppDelegate::installNewPrinter()
{
    // In every case, once lpadmin has ended: the password prompt may stay open as long as the user likes.
    const auto finish = [this] {
        if (clearQueueButton)
            clearQueueButton->setEnabled(true);
        refreshStatusPressed();
    };
    if (selectedPrinter) {
        const QString location = printers::withoutSpaces(m_services.computerName());
        const QString description = printers::withoutSpaces(selectedPrinter->name);
        std::optional<QString> previousQueue;
        if (prevPrinter && printerInstalled(prevPrinter->internalName))
            previousQueue = prevPrinter->internalName;
        const QStringList arguments = printers::lpadminArguments(previousQueue, selectedPrinter->internalName,
                                                                 selectedPrinter->backend, location, description);
        if (m_services.adminShell) {
            helper::runProcessAsAdministrator(
                *m_services.adminShell, QString::fromLatin1(platform::fixed::lpadmin), arguments, this,
                [this, finish](bool ok, const QString&, const std::optional<QString>& errorDescription) {
                    if (!ok) {
                        if (clearQueueButton)
                            clearQueueButton->setEnabled(false);
                        if (errorDescription && m_services.alerts)
                            m_services.alerts->show(QStringLiteral("Error Installing Printer"), *errorDescription);
                    }
                    finish();
                });
            return;
        }
    }
    finish();
}

bool AppDelegate::printerInstalled(const QString& internalName)
{
    if (!m_services.runner)
        return false;
    const exec::CommandResult result =
        m_services.runner->run(QString::fromLatin1(platform::fixed::lpstat), {QStringLiteral("-t")});
    if (!result.output)
        return false;
    return printers::queueListed(*result.output, internalName);
}
