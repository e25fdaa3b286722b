#pragma once

#include <QString>
#include <QStringList>

namespace printers {

// The /bin/cp arguments that copy the carried backend to `target`, pause 3 seconds and make it mode 755, one step
// after the other whatever each step did, the paths quoted as one shell word each.
QStringList backendInstallArguments(const QString& source, const QString& target);

} // namespace printers
