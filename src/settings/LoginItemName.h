// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace settings {

// The name the app's login item goes by.
QString loginItemName();

// Whether any of the login item names is exactly "Tarnova".
bool hasTarnovaItem(const QStringList& names);

} // namespace settings
