// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the shared printer's announcement on the local network, and its switch.

#include "app/AppDelegate.h"
#include "jobs/PrintService.h"
#include "platform/ComputerName.h"
#include "printers/PrintSystem.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "ui/ToggleSwitch.h"
#include "zeroconf/Announcer.h"

void AppDelegate::setUpAnnouncement()
{
    m_announcer = new zeroconf::Announcer(m_services.announcementBus, m_services.diagnostic, this);
    connect(m_printSystem, &printers::PrintSystem::deviceIdsListed, this, &AppDelegate::rememberDeviceIds);
    // A renamed computer is announced under its new name; nothing is read while the name stays.
    auto* names = new platform::ComputerNameWatch(m_services.paths.machineInfo, this);
    connect(names, &platform::ComputerNameWatch::mayHaveChanged, this, &AppDelegate::updateAnnouncement);
}

void AppDelegate::updateAnnouncement()
{
    // Only a listening job socket is announced.
    if (listenSocket->port() == 0 || !selectedPrinter || !m_settings->value(settings::keys::announceOnNetwork)) {
        m_announcer->setService(std::nullopt);
        return;
    }
    const QString deviceId = m_deviceIds.value(
        selectedPrinter->backend, m_settings->value(settings::keys::deviceIds).value(selectedPrinter->backend));
    m_announcer->setService(
        zeroconf::printerService(selectedPrinter->name, deviceId, m_services.computerName(), portInUse()));
}

void AppDelegate::announceToggled()
{
    m_settings->setValue(settings::keys::announceOnNetwork, m_announceSwitch->isChecked());
    // The file may have held it already, edited while the app ran, and then no watcher hears of it.
    updateAnnouncement();
}

void AppDelegate::rememberDeviceIds(const QHash<QString, QString>& ids)
{
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        m_deviceIds.insert(it.key(), it.value());
    // A listing writes the settings only when the shared printer's ID is new: the file changes with what is shared.
    if (selectedPrinter && ids.contains(selectedPrinter->backend) &&
        m_settings->value(settings::keys::deviceIds).value(selectedPrinter->backend) !=
            ids.value(selectedPrinter->backend))
        storeDeviceIds();
    updateAnnouncement();
}

void AppDelegate::storeDeviceIds()
{
    // Kept across runs, so the record is whole while the printer is off at start-up.
    const QMap<QString, QString> stored = m_settings->value(settings::keys::deviceIds);
    QMap<QString, QString> merged = stored;
    for (auto it = m_deviceIds.cbegin(); it != m_deviceIds.cend(); ++it)
        merged.insert(it.key(), it.value());
    if (merged != stored)
        m_settings->setValue(settings::keys::deviceIds, merged);
}

QString AppDelegate::announcedInstanceName() const
{
    if (!selectedPrinter || !m_settings->value(settings::keys::announceOnNetwork))
        return {};
    // Avahi's name once it is established, which a collision may have changed.
    if (!m_announcer->announcedName().isEmpty())
        return m_announcer->announcedName();
    return zeroconf::instanceName(selectedPrinter->name, m_services.computerName());
}
