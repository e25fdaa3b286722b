// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace printers {

// The text with every blank (U+0020) removed, as the queue's location and description take it.
QString withoutSpaces(const QString& text);

// The lpadmin arguments that create `queue` on `deviceUri`, not shared and enabled, each value quoted as one shell
// word; with `previousQueue` they then remove that queue, only when the creation succeeded.
QStringList lpadminArguments(const std::optional<QString>& previousQueue, const QString& queue,
                             const QString& deviceUri, const QString& location, const QString& description);

// The lpadmin arguments that remove `queue`, quoted as one shell word.
QStringList lpadminRemovalArguments(const QString& queue);

// The device URI a queue is created on for a printer of that backend.
QString queueDeviceUri(const QString& backend);

// The device of the queue in a full `lpstat -t` listing, by its own "device for NAME:" line; absent when not listed.
std::optional<QString> queueDevice(const QString& listing, const QString& queue);

// Whether a full `lpstat -t` listing holds the queue.
bool queueListed(const QString& listing, const QString& queue);

} // namespace printers
