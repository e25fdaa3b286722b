#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace printers {

// The text with every blank (U+0020) removed, as the queue's location and description take it.
QString withoutSpaces(const QString& text);

// The lpadmin arguments that create `queue` on `deviceUri`, not shared and enabled, each value quoted as one shell
// word; with `previousQueue` they first remove that queue, and the creation runs whatever the removal did.
QStringList lpadminArguments(const std::optional<QString>& previousQueue, const QString& queue,
                             const QString& deviceUri, const QString& location, const QString& description);

// Whether a full `lpstat -t` listing holds the queue, by its own "device for NAME:" line.
bool queueListed(const QString& listing, const QString& queue);

} // namespace printers
