#include "exec/helper.h"

namespace exec {

QString scriptLiteral(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return escaped;
}

QString administratorScript(const QString& scriptPath, const QStringList& withArguments)
{
    const QString line = scriptPath + QLatin1Char(' ') + withArguments.join(QLatin1Char(' '));
    return QStringLiteral("do shell script \"") + scriptLiteral(line) +
           QStringLiteral("\" with administrator privileges");
}

} // namespace exec

namespace {

// The number the scripting service reports when the user cancels, the password prompt most of all.
constexpr int userCanceled = -128;

// Runs the script; on failure sets the description from the error record and leaves `result` alone.
std::optional<exec::ScriptDescriptor> run(exec::ScriptHost* host, const QString& script,
                                          std::optional<QString>& errorDescription)
{
    if (!host) {
        errorDescription.reset();
        return std::nullopt;
    }
    exec::ScriptOutcome outcome = host->execute(script);
    if (outcome.result)
        return outcome.result;

    errorDescription.reset();
    if (!outcome.error)
        return std::nullopt;
    if (outcome.error->number == userCanceled)
        errorDescription = QStringLiteral("The administrator password is required to do this.");
    if (!errorDescription && outcome.error->message)
        errorDescription = outcome.error->message;
    return std::nullopt;
}

} // namespace

bool helper::runApplescript(exec::ScriptHost* host, const QString& script,
                            std::optional<exec::ScriptDescriptor>& output, std::optional<QString>& errorDescription)
{
    auto result = run(host, script, errorDescription);
    if (!result)
        return false;
    output = std::move(result);
    return true;
}

bool helper::runProcessAsAdministrator(exec::ScriptHost* host, const QString& scriptPath,
                                       const QStringList& withArguments, QString& output,
                                       std::optional<QString>& errorDescription)
{
    const auto result = run(host, exec::administratorScript(scriptPath, withArguments), errorDescription);
    if (!result)
        return false;
    output = result->stringValue();
    return true;
}
