#include "printers/BackendInstall.h"

#include "exec/ShellQuote.h"
#include "platform/PlatformPaths.h"

namespace printers {

QStringList backendInstallArguments(const QString& source, const QString& target)
{
    return {exec::shellQuote(source),
            exec::shellQuote(target),
            QStringLiteral(";"),
            QString::fromLatin1(platform::fixed::sleep),
            QStringLiteral("3"),
            QStringLiteral(";"),
            QString::fromLatin1(platform::fixed::chmod),
            QStringLiteral("755"),
            exec::shellQuote(target)};
}

} // namespace printers
