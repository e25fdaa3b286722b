#include "printers/Names.h"

namespace printers {

QString cleanName(const QString& name)
{
    // Every step only deletes, so one pass over the whole set gives the same result as one pass per character.
    static const QString removed = QStringLiteral(" -&.()'?*[]/\\=+<>:;,|!");
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        if (!removed.contains(c))
            cleaned.append(c);
    }
    return cleaned;
}

QString internalNameFor(const QString& displayName)
{
    return cleanName(displayName) + QStringLiteral("Tar");
}

} // namespace printers
