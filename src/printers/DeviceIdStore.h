// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace printers {

// The IEEE 1284 device IDs the vendor backend listed, by device URI: every one of this run, and the stored ones of
// earlier runs, so the announcement's record is whole while the printer is off at start-up. The stored map is read
// and written through the two functions (the settings' "deviceIds").
class DeviceIdStore
{
public:
    using Ids = QMap<QString, QString>;

    DeviceIdStore(std::function<Ids()> stored, std::function<void(const Ids&)> store);

    // Takes in one listing's IDs. It writes the stored map only when the shared printer's ID is new, so the file
    // changes with what is shared rather than with every listing.
    void remember(const QHash<QString, QString>& ids, const std::optional<QString>& sharedDevice);
    // Adds this run's IDs to the stored ones; writes only when that changes them.
    void store();
    // This run's ID of the device, else the stored one; empty when neither is known.
    QString deviceId(const QString& device) const;

private:
    std::function<Ids()> m_stored;
    std::function<void(const Ids&)> m_store;
    Ids m_seen;
};

} // namespace printers
