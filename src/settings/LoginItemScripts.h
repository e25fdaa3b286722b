#pragma once

#include <QString>
#include <QStringList>

namespace settings {

// The scripts that list, add and delete the login item "Tarnova".
QString listLoginItemsScript();
QString addLoginItemScript(const QString& bundlePath);
QString deleteLoginItemScript();

// Whether any of the login item names is exactly "Tarnova".
bool hasTarnovaItem(const QStringList& names);

} // namespace settings
