#include "printers/StatusWord.h"

namespace printers {

QString statusWord(const std::optional<QString>& lpstatOutput)
{
    if (!lpstatOutput)
        return status::unknown;
    const QString& text = *lpstatOutput;
    // CUPS reports a paused queue as disabled, with the reason (by default "Paused") on the next line.
    if (text.contains(QLatin1String("Paused")) || text.contains(QLatin1String("disabled")))
        return status::paused;
    if (text.contains(QLatin1String("idle")))
        return status::idle;
    if (text.contains(QLatin1String("offline")))
        return status::offline;
    return status::printing;
}

} // namespace printers
