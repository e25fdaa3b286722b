// AppDelegate: creating the selected printer's print queue.

#include "app/AppDelegate.h"
#include "exec/helper.h"
#include "platform/Alerts.h"
#include "platform/PlatformPaths.h"
#include "printers/PrintSystem.h"
#include "printers/QueueInstall.h"

#include <QPushButton>

void AppDelegate::installNewPrinter()
{
    auto finished = [this] {
        if (clearQueueButton)
            clearQueueButton->setEnabled(true);
        refreshStatusPressed();
    };
    if (!selectedPrinter) {
        finished();
        return;
    }
    const PrinterRef chosen = selectedPrinter;
    const QString location = printers::withoutSpaces(m_services.computerName());
    const QString description = printers::withoutSpaces(chosen->name);
    auto install = [this, chosen, location, description, finished](std::optional<QString> previousQueue) {
        const QStringList arguments =
            printers::lpadminArguments(previousQueue, chosen->internalName, chosen->backend, location, description);
        QString output;
        std::optional<QString> errorDescription;
        if (!helper::runProcessAsAdministrator(m_services.scriptHost, QString::fromLatin1(platform::fixed::lpadmin),
                                               arguments, output, errorDescription)) {
            if (clearQueueButton)
                clearQueueButton->setEnabled(false);
            if (errorDescription && m_services.alerts)
                m_services.alerts->show(QStringLiteral("Error Installing Printer"), *errorDescription);
        }
        finished();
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
