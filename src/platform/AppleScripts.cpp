// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AppleScripts.h"

namespace platform {

// Builds AppleScript source as text and runs none of it. The shell line and the bundle path pass
// through scriptLiteral() before they are set between double quotes.
QString scriptLiteral(const QString& text)
{
    QString escaped = text;
    // Backslashes come first: otherwise the one put before a quote would itself be doubled, and
    // the bare quote would end the literal early.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return escaped;
}

QString administratorScript(const QString& line)
{
    return QStringLiteral("do shell script \"") + scriptLiteral(line) +
           QStringLiteral("\" with administrator privileges");
}

QString listLoginItemsScript()
{
    return QStringLiteral("tell application \"System Events\" to get the name of every login item");
}

QString addLoginItemScript(const QString& bundlePath)
{
    return QStringLiteral("tell application \"System Events\" to make login item at end with properties "
                          "{name: \"Tarnova\",path:\"") +
           scriptLiteral(bundlePath) + QStringLiteral("\", hidden:true}");
}

QString deleteLoginItemScript()
{
    return QStringLiteral("tell application \"System Events\" to delete login item \"Tarnova\"");
}

} // namespace platform
