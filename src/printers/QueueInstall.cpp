#include "printers/QueueInstall.h"

#include "exec/ShellQuote.h"
#include "platform/PlatformPaths.h"

namespace printers {

QString withoutSpaces(const QString& text)
{
    QString result = text;
    result.remove(QLatin1Char(' '));
    return result;
}

QStringList lpadminArguments(const std::optional<QString>& previousQueue, const QString& queue,
                             const QString& deviceUri, const QString& location, const QString& description)
{
    QStringList arguments;
    if (previousQueue) {
        arguments << QStringLiteral("-x") << exec::shellQuote(*previousQueue) << QStringLiteral(";")
                  << QString::fromLatin1(platform::fixed::lpadmin);
    }
    arguments << QStringLiteral("-p") << exec::shellQuote(queue) << QStringLiteral("-v")
              << exec::shellQuote(deviceUri + QStringLiteral("&Opt=BXVG")) << QStringLiteral("-L")
              << exec::shellQuote(location) << QStringLiteral("-D") << exec::shellQuote(description)
              << QStringLiteral("-o") << QStringLiteral("printer-is-shared=false") << QStringLiteral("-E");
    return arguments;
}

bool queueListed(const QString& listing, const QString& queue)
{
    const QString line = QStringLiteral("device for ") + queue + QLatin1Char(':');
    for (const QString& entry : listing.split(QLatin1Char('\n'))) {
        if (entry.startsWith(line))
            return true;
    }
    return false;
}

} // namespace printers
