// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace exec {

// One word for a POSIX shell, whatever the text holds: single quotes, with each ' written as '\''.
QString shellQuote(const QString& text);

} // namespace exec
