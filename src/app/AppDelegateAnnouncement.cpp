// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the shared printer's announcement on the local network, and its switch.

#include "app/AppDelegate.h"
#include "jobs/PrintService.h"
#include "platform/ComputerName.h"
#include "printers/PrintSystem.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "zeroconf/Announcer.h"

void AppDelegate::setUpAnnouncement()
{
    m_announcer = new zeroconf::Announcer(m_services.announcementBus, m_services.diagnostic, this);
    connect(m_printSystem, &printers::PrintSystem::deviceIdsListed, this, [this](const QHash<QString, QString>& ids) {
        m_deviceIds.remember(ids, selectedPrinter ? std::optional(selectedPrinter->backend) : std::nullopt);
        updateAnnouncement();
    });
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
    m_announcer->setService(zeroconf::printerService(
        selectedPrinter->name, m_deviceIds.deviceId(selectedPrinter->backend), m_services.computerName(), portInUse()));
}

void AppDelegate::announceToggled(bool announce)
{
    m_settings->setValue(settings::keys::announceOnNetwork, announce);
    // The file may have held it already, edited while the app ran, and then no watcher hears of it.
    updateAnnouncement();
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
