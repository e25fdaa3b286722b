// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the settings file and its watchers, the start-at-login controls, the switch for other networks and
// the port in use.

#include "app/AppDelegate.h"
#include "jobs/PrintService.h"
#include "net/LocalNetworks.h"
#include "printers/PrinterChoice.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "ui/SettingsPopover.h"
#include "ui/SetupWizard.h"
#include "ui/ToggleSwitch.h"
#include "ui/Tray.h"

void AppDelegate::setUpSettings()
{
    m_settings = new settings::Settings(m_services.paths.settingsFile, this);
    m_settings->watch(settings::keys::acceptOtherNetworks, this, [this](bool accept) {
        m_localNetworks->setAcceptOthers(accept);
        if (popover)
            popover->setAcceptOtherNetworks(accept);
    });
    m_settings->watch(settings::keys::announceOnNetwork, this, [this](bool announce) {
        if (popover)
            popover->setAnnounce(announce);
        updateAnnouncement();
    });
    m_settings->watch(settings::keys::notifyEveryJob, this, [this](bool notify) {
        if (popover)
            popover->setNotifyEveryJob(notify);
    });
}

void AppDelegate::saveSettings()
{
    settings::setSelectedPrinter(*m_settings, selectedPrinter());
    m_deviceIds.store();
    // The selection has just changed: the network hears of the new printer.
    updateAnnouncement();
}

void AppDelegate::getSettings()
{
    if (PrinterRef remembered = settings::selectedPrinter(*m_settings))
        m_choice->setSelected(std::move(remembered));
    isSetup = m_settings->value(settings::keys::setupComplete);
    const bool acceptOthers = m_settings->value(settings::keys::acceptOtherNetworks);
    m_localNetworks->setAcceptOthers(acceptOthers);
    if (popover) {
        popover->setAcceptOtherNetworks(acceptOthers);
        popover->setAnnounce(m_settings->value(settings::keys::announceOnNetwork));
        popover->setNotifyEveryJob(m_settings->value(settings::keys::notifyEveryJob));
    }
    showPortInUse();
    if (startupItemExists())
        showLoginItemState(true);
}

void AppDelegate::setAcceptOtherNetworks(bool accept)
{
    m_settings->setValue(settings::keys::acceptOtherNetworks, accept);
    // The file may have said so already, with the switch and the filter still as they were at start-up.
    m_localNetworks->setAcceptOthers(accept);
    if (popover)
        popover->setAcceptOtherNetworks(accept);
}

quint16 AppDelegate::portInUse() const
{
    // Asked for port 0, the job socket has one of the system's choosing.
    if (const quint16 bound = listenSocket->port())
        return bound;
    return m_services.port;
}

void AppDelegate::showPortInUse()
{
    if (popover)
        popover->setPort(portInUse());
}

void AppDelegate::startAtStartup(ui::ToggleSwitch* toggled)
{
    if (toggled)
        startAtLogin(toggled->isChecked());
    else
        startupItemExists();
}

// What the switches and the tray menu's entry ask for, turned on or off.
void AppDelegate::startAtLogin(bool on)
{
    showLoginItemState(m_startAtLogin.set(on));
}

void AppDelegate::showLoginItemState(bool exists)
{
    if (popover)
        popover->setStartAtLogin(exists);
    if (IntroWindow)
        IntroWindow->setStartAtLogin(exists);
    item->setStartAtLogin(exists);
}

bool AppDelegate::startupItemExists()
{
    return m_startAtLogin.exists();
}
