// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/QueueCommands.h"

#include "platform/PlatformPaths.h"

namespace printers {

QStringList jobIdentifiers(const QString& listing)
{
    QStringList identifiers;
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        const QString identifier = line.section(QLatin1Char(' '), 0, 0);
        // A line that begins with a blank names no job; cancel must never get an empty identifier.
        if (!identifier.isEmpty())
            identifiers.append(identifier);
    }
    return identifiers;
}

QString pauseResumeTool(const QString& buttonTitle)
{
    if (buttonTitle == QLatin1String("Resume Printer"))
        return QString::fromLatin1(platform::fixed::cupsenable);
    return QString::fromLatin1(platform::fixed::cupsdisable);
}

} // namespace printers
