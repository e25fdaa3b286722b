// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one administrator command through this platform's administrator shell, as the user it is started as, and
// prints the outcome: "true" and the command's output, or "false" and the description ("(none)" when there is none).

#include "exec/helper.h"
#include "platform/Factory.h"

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
    const auto shell = platform::makeAdministratorShell(platform::AdministratorShellSettings::forThisProcess());
    helper::runProcessAsAdministrator(
        *shell, program, arguments, &app,
        [](bool ok, const QString& output, const std::optional<QString>& description) {
            const QString report = ok ? QStringLiteral("true\n") + output
                                      : QStringLiteral("false\n") + description.value_or(QStringLiteral("(none)"));
            std::fputs(report.toUtf8().constData(), stdout);
            QCoreApplication::quit();
        });
    return QCoreApplication::exec();
}
