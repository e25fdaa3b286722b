// AppDelegate: creating the selected printer's print queue.

#include "app/AppDelegate.h"
#include "exec/helper.h"
#include "platform/Alerts.h"
#include "platform/PlatformPaths.h"
#include "printers/PrintSystem.h"
#include "printers/QueueInstall.h"

#include <QPushButton>

// Creates the selected printer's print queue by running lpadmin with administrator rights. It
// takes the queue name, backend, location and description from the selection and the computer's
// name, then asks the print system whether the previously used queue still exists, since the
// lpadmin arguments depend on that. Each path, early exits included, ends in the same closing
// step, which turns the clear button back on and refreshes the status.
void AppDelegate::installNewPrinter()
{
    // In every case, once lpadmin has ended: the password prompt may stay open as long as the user likes.
    const auto finish = [this] {
        if (clearQueueButton)
            clearQueueButton->setEnabled(true);
        refreshStatusPressed();
    };
    if (!selectedPrinter || !m_services.adminShell) {
        finish();
        return;
    }
    // A copy of its own: the selection may change while the queue check and the password prompt
    // are pending, and this run must stay with the printer it began with.
    const PrinterRef chosen = selectedPrinter;
    const QString location = printers::withoutSpaces(m_services.computerName());
    const QString description = printers::withoutSpaces(chosen->name);
    auto install = [this, chosen, location, description, finish](std::optional<QString> previousQueue) {
        const QStringList arguments =
            printers::lpadminArguments(previousQueue, chosen->internalName, chosen->backend, location, description);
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
    };
    if (!prevPrinter) {
        install(std::nullopt);
        return;
    }
    // Only the name is carried into the callback, so a later change of the previous printer does
    // not matter. A queue that is gone is passed as absent, as if there had been none.
    const QString previous = prevPrinter->internalName;
    printerInstalled(previous, [install, previous](bool installed) {
        install(installed ? std::optional<QString>(previous) : std::nullopt);
    });
}

void AppDelegate::printerInstalled(const QString& internalName, std::function<void(bool)> done)
{
    m_printSystem->isInstalled(internalName, this, std::move(done));
}
