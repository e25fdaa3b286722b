// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/LoginItemName.h"

#include <algorithm>

namespace settings {

QString loginItemName()
{
    return QStringLiteral("Tarnova");
}

bool hasTarnovaItem(const QStringList& names)
{
    // The whole name has to match, case included: "tarnova" or "Tarnova 2" does not count. No
    // names give false.
    return std::any_of(names.begin(), names.end(), [](const QString& name) { return name == loginItemName(); });
}

} // namespace settings
