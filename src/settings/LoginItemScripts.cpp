/*
 * Builds the AppleScript texts that have System Events list, add and delete the login item, and
 * looks for it among listed names. Nothing is run here; all of them must spell the name alike.
 */
#include "settings/LoginItemScripts.h"

#include "exec/helper.h"

#include <algorithm>

namespace settings {

QString listLoginItemsScript()
{
    return QStringLiteral("tell application \"System Events\" to get the name of every login item");
}

QString addLoginItemScript(const QString& bundlePath)
{
    // The quotes around the path are written here, so scriptLiteral() has to give the text without
    // its own.
    return QStringLiteral("tell application \"System Events\" to make login item at end with properties "
                          "{name: \"Tarnova\",path:\"") +
           exec::scriptLiteral(bundlePath) + QStringLiteral("\", hidden:true}");
}

QString deleteLoginItemScript()
{
    return QStringLiteral("tell application \"System Events\" to delete login item \"Tarnova\"");
}

bool hasTarnovaItem(const QStringList& names)
{
    return std::any_of(names.begin(), names.end(),
                       [](const QString& name) { return name == QLatin1String("Tarnova"); });
}

} // namespace settings
