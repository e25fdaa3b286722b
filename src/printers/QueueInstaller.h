// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/availablePrinter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace platform {
class AdministratorShell;
} // namespace platform

namespace printers {

class PrintSystem;

// The lpadmin arguments that give the chosen printer its queue, and remove the previous printer's queue when the print
// system's listing (`lpstat -t`) holds it; absent when nothing is to be done. Without a previous printer the listing
// is not looked at: there is nothing to remove, and a first choice always creates.
std::optional<QStringList> queuePlan(const QString& listing, const std::optional<QString>& previousQueue,
                                     const availablePrinter& chosen, const QString& computerName);

// Gives the chosen printer its queue with administrator rights, as queuePlan() says, once the listing is in.
class QueueInstaller
{
public:
    using Done = std::function<void(bool installed, const std::optional<QString>& errorDescription)>;

    QueueInstaller(PrintSystem& printSystem, platform::AdministratorShell& shell);

    // `done` is called once lpadmin has ended (the password prompt may stay open as long as the user likes), or at
    // once when the queue is in place; only while `context` lives.
    void install(const availablePrinter& chosen, const std::optional<QString>& previousQueue,
                 const QString& computerName, QObject* context, Done done);

private:
    PrintSystem& m_printSystem;
    platform::AdministratorShell& m_shell;
};

} // namespace printers
