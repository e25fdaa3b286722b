// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/QueueInstaller.h"

#include "exec/helper.h"
#include "platform/PlatformPaths.h"
#include "printers/PrintSystem.h"
#include "printers/QueueInstall.h"

#include <utility>

namespace printers {

std::optional<QStringList> queuePlan(const QString& listing, const std::optional<QString>& previousQueue,
                                     const availablePrinter& chosen, const QString& computerName)
{
    const QString location = withoutSpaces(computerName);
    const QString description = withoutSpaces(chosen.name);
    if (!previousQueue)
        return lpadminArguments(std::nullopt, chosen.internalName, chosen.backend, location, description);
    // A queue of the chosen printer's own name is never removed: it is the one being made.
    const bool removePrevious = *previousQueue != chosen.internalName && queueListed(listing, *previousQueue);
    // Recreating a queue that is already right would drop the jobs it holds.
    const bool inPlace = queueDevice(listing, chosen.internalName) == queueDeviceUri(chosen.backend);
    if (inPlace && !removePrevious)
        return std::nullopt;
    if (inPlace)
        return lpadminRemovalArguments(*previousQueue);
    return lpadminArguments(removePrevious ? previousQueue : std::nullopt, chosen.internalName, chosen.backend,
                            location, description);
}

QueueInstaller::QueueInstaller(PrintSystem& printSystem, platform::AdministratorShell& shell)
    : m_printSystem(printSystem), m_shell(shell)
{}

void QueueInstaller::install(const availablePrinter& chosen, const std::optional<QString>& previousQueue,
                             const QString& computerName, QObject* context, Done done)
{
    // The installer may be gone by the time the listing is in; the shell and the print system are not.
    auto run = [&shell = m_shell, context, done = std::move(done)](const std::optional<QStringList>& plan) {
        if (!plan) {
            done(true, std::nullopt);
            return;
        }
        helper::runProcessAsAdministrator(
            shell, QString::fromLatin1(platform::fixed::lpadmin), *plan, context,
            [done](bool ok, const QString&, const std::optional<QString>& errorDescription) {
                done(ok, ok ? std::nullopt : errorDescription);
            });
    };
    if (!previousQueue) {
        run(queuePlan(QString(), std::nullopt, chosen, computerName));
        return;
    }
    m_printSystem.queueListing(context,
                               [run = std::move(run), previousQueue, chosen, computerName](const QString& listing) {
                                   run(queuePlan(listing, previousQueue, chosen, computerName));
                               });
}

} // namespace printers
