// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/helper.h"

#include "platform/ErrorNumbers.h"

namespace exec {

std::optional<QString> errorDescription(const std::optional<platform::Failure>& failure)
{
    if (!failure)
        return std::nullopt;
    // Tested before the message is used, so whatever text came with a cancelled prompt is dropped.
    if (failure->number == platform::errors::userCanceled)
        return QStringLiteral("The administrator password is required to do this.");
    return failure->message;
}

} // namespace exec

void helper::runProcessAsAdministrator(platform::AdministratorShell& shell, const QString& scriptPath,
                                       const QStringList& withArguments, QObject* context, AdministratorDone done)
{
    // With no arguments the line still ends in the blank after the path.
    const QString line = scriptPath + QLatin1Char(' ') + withArguments.join(QLatin1Char(' '));
    // The callback owns `done`, which therefore outlives this call.
    shell.run(line, context, [done = std::move(done)](const platform::ShellOutcome& outcome) {
        if (!done)
            return;
        // Presence decides, not content: empty output still counts as success.
        if (outcome.value)
            done(true, *outcome.value, std::nullopt);
        else
            done(false, QString(), exec::errorDescription(outcome.error));
    });
}
