// Runs one administrator command through this platform's script host, as the user it is started as, and prints the
// outcome: "true" and the command's output, or "false" and the description ("(none)" when there is none).

#include "exec/ScriptHost.h"
#include "exec/helper.h"
#include "platform/ScriptHostFactory.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    const QString program = arguments.takeFirst();
    const auto host = platform::makeScriptHost(platform::ScriptHostSettings::forThisProcess(QString()));
    QString output;
    std::optional<QString> description;
    const bool ok = helper::runProcessAsAdministrator(host.get(), program, arguments, output, description);
    const QString report = ok ? QStringLiteral("true\n") + output
                              : QStringLiteral("false\n") + description.value_or(QStringLiteral("(none)"));
    std::fputs(report.toUtf8().constData(), stdout);
    return 0;
}
