// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/ShellQuote.h"

namespace exec {

QString shellQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    // Text with no characters still gives a word, '', and it's becomes 'it'\''s'.
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace exec
