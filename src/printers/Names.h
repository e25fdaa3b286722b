#pragma once

#include <QString>

namespace printers {

// The display name without the blanks and punctuation that queue names leave out.
QString cleanName(const QString& name);

// The print queue's name for a printer of this display name.
QString internalNameFor(const QString& displayName);

} // namespace printers
