// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace printers {

// Where the backend is copied before it takes the target's place.
QString backendStagingPath(const QString& target);

// The /bin/cp arguments that copy the carried backend to a staging name beside `target`, pause 3 seconds, make it
// mode 755 and rename it over `target`, each step only when the one before succeeded, so the target is either the
// old file or the whole new one. The paths are quoted as one shell word each.
QStringList backendInstallArguments(const QString& source, const QString& target);

// Whether the two files hold the same bytes; absent when either cannot be read.
std::optional<bool> sameContent(const QString& a, const QString& b);

} // namespace printers
