// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/Names.h"

#include <QList>

namespace printers {

namespace {

// lpadmin refuses a queue name of 128 bytes or more; the suffix takes three of them.
constexpr qsizetype maxCleanedBytes = 127 - 3;

// Characters lpadmin refuses in a queue name ("can only contain printable characters").
bool refusedByPrintSystem(char32_t c)
{
    return c < 0x20 || c == 0x7f || c == U'#' || c == U'"';
}

} // namespace

QString cleanName(const QString& name)
{
    // Every step only deletes, so one pass over the whole set gives the same result as one pass per character.
    static const QString removed = QStringLiteral(" -&.()'?*[]/\\=+<>:;,|!");
    QString cleaned;
    cleaned.reserve(name.size());
    qsizetype bytes = 0;
    for (const uint code : name.toUcs4()) {
        const auto c = char32_t(code);
        if (refusedByPrintSystem(c) || (c < 0x10000 && removed.contains(QChar(char16_t(c)))))
            continue;
        const QString character = QString::fromUcs4(&c, 1);
        // Cut between characters, never inside one, so the name stays valid text.
        bytes += character.toUtf8().size();
        if (bytes > maxCleanedBytes)
            break;
        cleaned.append(character);
    }
    return cleaned;
}

QString internalNameFor(const QString& displayName)
{
    return cleanName(displayName) + QStringLiteral("Tar");
}

} // namespace printers
