#pragma once

#include "exec/ScriptHost.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace exec {

// The text as the inside of a script text literal: backslashes doubled, then double quotes escaped.
QString scriptLiteral(const QString& text);

// The script that runs `scriptPath` and the arguments, joined by single blanks as they are, with administrator
// rights. The arguments are not quoted here: callers quote their values for the shell.
QString administratorScript(const QString& scriptPath, const QStringList& withArguments);

} // namespace exec

// Runs scripts and administrator command lines through the script host. Holds no state; the host comes first
// because collaborators are passed in, never kept in globals.
class helper
{
public:
    helper() = delete;

    // True with `output` set when the script produced a result; otherwise false with `errorDescription` set to the
    // host's message (a cancelled password prompt has a fixed text) or absent.
    static bool runApplescript(exec::ScriptHost* host, const QString& script,
                               std::optional<exec::ScriptDescriptor>& output, std::optional<QString>& errorDescription);

    // True with `output` set to the command's standard output when it ran with administrator rights and succeeded.
    static bool runProcessAsAdministrator(exec::ScriptHost* host, const QString& scriptPath,
                                          const QStringList& withArguments, QString& output,
                                          std::optional<QString>& errorDescription);
};
