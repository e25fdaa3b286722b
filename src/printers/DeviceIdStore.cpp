// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/DeviceIdStore.h"

#include <utility>

namespace printers {

// Gathers device ids in memory and hands them to the `store` function when the shared device's id
// is new or has changed. The stored ids are read afresh through `stored` each time. Seen ids are
// merged over them, so devices not seen keep their stored id, and a lookup prefers the seen one.
DeviceIdStore::DeviceIdStore(std::function<Ids()> stored, std::function<void(const Ids&)> store)
    : m_stored(std::move(stored)), m_store(std::move(store))
{}

void DeviceIdStore::remember(const QHash<QString, QString>& ids, const std::optional<QString>& sharedDevice)
{
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        m_seen.insert(it.key(), it.value());
    // Ids of other devices alone cause no write; they are saved along with the shared device's
    // next change.
    if (sharedDevice && ids.contains(*sharedDevice) && m_stored().value(*sharedDevice) != ids.value(*sharedDevice))
        store();
}

void DeviceIdStore::store()
{
    const Ids stored = m_stored();
    Ids merged = stored;
    for (auto it = m_seen.cbegin(); it != m_seen.cend(); ++it)
        merged.insert(it.key(), it.value());
    if (merged != stored)
        m_store(merged);
}

QString DeviceIdStore::deviceId(const QString& device) const
{
    return m_seen.value(device, m_stored().value(device));
}

} // namespace printers
