// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace printers {

// One printer of the vendor backend's device listing.
struct ListedDevice
{
    QString name;         // the device information value, or a name made from the device ID
    QString uri;          // the device URI, unchanged
    QString internalName; // the print queue's name

    bool operator==(const ListedDevice&) const = default;
};

// The printers of a backend's device listing, in the order of its lines. No output at all gives no printers;
// lines that are not device lines are skipped.
QList<ListedDevice> parseDeviceListing(const std::optional<QString>& output);

// The IEEE 1284 device ID (a device line's fifth field) by device URI, for the devices that give one.
QHash<QString, QString> deviceIdsOfListing(const std::optional<QString>& output);

} // namespace printers
