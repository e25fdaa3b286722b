// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/AdministratorShell.h"
#include "platform/Outcome.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace exec {

// What callers show for a failure: a cancelled password prompt has a fixed text, any other failure its message;
// absent when there is nothing to say.
std::optional<QString> errorDescription(const std::optional<platform::Failure>& failure);

} // namespace exec

// Runs administrator command lines. Holds no state; the shell comes first because collaborators are passed in, never
// kept in globals.
class helper
{
public:
    helper() = delete;

    using AdministratorDone =
        std::function<void(bool ok, const QString& output, const std::optional<QString>& errorDescription)>;

    // Runs `scriptPath` and the arguments, joined by single blanks as they are, with administrator rights. The
    // arguments are not quoted here: callers quote their values for the shell. `done` gets the command's standard
    // output on success, otherwise the description; it is called as the shell calls back, from the event loop and
    // only while `context` lives.
    static void runProcessAsAdministrator(platform::AdministratorShell& shell, const QString& scriptPath,
                                          const QStringList& withArguments, QObject* context, AdministratorDone done);
};
