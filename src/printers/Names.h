// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace printers {

// The display name without the blanks and punctuation that queue names leave out, and without what the print system
// refuses in one, cut short enough that the suffix still fits. Names the print system accepted stay as they are.
QString cleanName(const QString& name);

// The print queue's name for a printer of this display name.
QString internalNameFor(const QString& displayName);

} // namespace printers
