// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the settings shown in the popover, the start-at-login controls, the switch for other networks and the
// port in use.

#include "app/AppDelegate.h"
#include "sharing/PrinterSharing.h"
#include "ui/SettingsPopover.h"
#include "ui/SetupWizard.h"
#include "ui/ToggleSwitch.h"
#include "ui/Tray.h"

void AppDelegate::saveSettings()
{
    m_sharing->rememberChoice();
}

void AppDelegate::getSettings()
{
    isSetup = m_sharing->restoreSettings();
    if (popover)
        popover->showSettings(m_sharing->settings());
    showPortInUse();
    if (startupItemExists())
        showLoginItemState(true);
}

void AppDelegate::setAcceptOtherNetworks(bool accept)
{
    m_sharing->setAcceptOtherNetworks(accept);
    // The file may have said so already, with the switch still as it was at start-up.
    if (popover)
        popover->setAcceptOtherNetworks(accept);
}

quint16 AppDelegate::portInUse() const
{
    return m_sharing->portInUse();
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
    showLoginItemState(m_sharing->startAtLogin().set(on));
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
    return m_sharing->startAtLogin().exists();
}
