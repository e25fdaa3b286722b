// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/QueueInstall.h"

#include "exec/ShellQuote.h"
#include "platform/PlatformPaths.h"

namespace printers {

// Builds the lpadmin arguments that create or remove a queue, and finds a queue's device in an
// lpstat listing. The arguments are words of a shell command line, so values are quoted one by one
// while options and operators stay bare. queueDeviceUri() alone shapes the device URI, so a listed
// device can be compared with the one a creation would use.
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
    arguments << QStringLiteral("-p") << exec::shellQuote(queue) << QStringLiteral("-v")
              << exec::shellQuote(queueDeviceUri(deviceUri)) << QStringLiteral("-L") << exec::shellQuote(location)
              << QStringLiteral("-D") << exec::shellQuote(description) << QStringLiteral("-o")
              << QStringLiteral("printer-is-shared=false") << QStringLiteral("-E");
    // The old queue goes only once the new one is there: a refused or cancelled creation leaves it in place.
    if (previousQueue) {
        // The && must stay unquoted to work as the shell's operator. The second lpadmin is named
        // here because the list otherwise holds arguments only.
        arguments << QStringLiteral("&&") << QString::fromLatin1(platform::fixed::lpadmin)
                  << lpadminRemovalArguments(*previousQueue);
    }
    return arguments;
}

QStringList lpadminRemovalArguments(const QString& queue)
{
    return {QStringLiteral("-x"), exec::shellQuote(queue)};
}

std::optional<QString> queueDevice(const QString& listing, const QString& queue)
{
    // The colon ends the name: a search for "Lab" skips "device for Lab2: ..." and takes "device
    // for Lab: ...".
    const QString line = QStringLiteral("device for ") + queue + QLatin1Char(':');
    for (const QString& entry : listing.split(QLatin1Char('\n'))) {
        if (entry.startsWith(line))
            return entry.mid(line.size()).trimmed();
    }
    return std::nullopt;
}

bool queueListed(const QString& listing, const QString& queue)
{
    return queueDevice(listing, queue).has_value();
}

QString queueDeviceUri(const QString& backend)
{
    return backend + QStringLiteral("&Opt=BXVG");
}

} // namespace printers
