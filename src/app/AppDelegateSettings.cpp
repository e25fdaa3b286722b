// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the preferences store, the start-at-login switch and the switch for other networks.

#include "app/AppDelegate.h"
#include "exec/helper.h"
#include "platform/Alerts.h"
#include "platform/LoginItems.h"
#include "settings/LoginItemName.h"
#include "settings/Preferences.h"
#include "ui/ToggleSwitch.h"

#include <QAction>
#include <QCoreApplication>

void AppDelegate::saveSettings()
{
    settings::Preferences(m_services.paths.settingsFile).setSelectedPrinter(selectedPrinter);
    storeDeviceIds();
    // The selection has just changed: the network hears of the new printer.
    updateAnnouncement();
}

void AppDelegate::getSettings()
{
    const settings::Preferences preferences(m_services.paths.settingsFile);
    if (PrinterRef remembered = preferences.selectedPrinter())
        selectedPrinter = std::move(remembered);
    isSetup = preferences.setupComplete();
    m_acceptOtherNetworks = preferences.acceptOtherNetworks();
    if (m_acceptOtherNetworksSwitch)
        m_acceptOtherNetworksSwitch->setChecked(m_acceptOtherNetworks);
    if (m_announceSwitch)
        m_announceSwitch->setChecked(preferences.announceOnNetwork());
    if (m_notifyEveryJobSwitch)
        m_notifyEveryJobSwitch->setChecked(preferences.notifyEveryJob());

    if (startupItemExists()) {
        if (TarnovaIntroLaunchSwitch)
            TarnovaIntroLaunchSwitch->setChecked(true);
        if (launchSwitch)
            launchSwitch->setChecked(true);
        m_trayLoginAction->setChecked(true);
    }
}

void AppDelegate::setAcceptOtherNetworks(bool accept)
{
    m_acceptOtherNetworks = accept;
    settings::Preferences(m_services.paths.settingsFile).setAcceptOtherNetworks(accept);
    if (m_acceptOtherNetworksSwitch)
        m_acceptOtherNetworksSwitch->setChecked(accept);
}

namespace {

// True when the operation succeeded; otherwise the "Error" alert with the description, when there is one.
template <typename T> bool succeeded(platform::Alerts& alerts, const platform::Outcome<T>& outcome)
{
    if (outcome.succeeded())
        return true;
    const std::optional<QString> description = exec::errorDescription(outcome.error);
    if (description)
        alerts.show(QStringLiteral("Error"), *description);
    return false;
}

} // namespace

// The action of both start-at-login switches, with the switch that was toggled.
void AppDelegate::startAtStartup(ui::ToggleSwitch* toggled)
{
    if (!toggled) {
        startupItemExists();
        return;
    }
    startAtLogin(toggled->isChecked());
}

// What the switches and the tray menu's entry ask for, turned on or off.
void AppDelegate::startAtLogin(bool on)
{
    bool exists = startupItemExists();
    platform::LoginItems& items = *m_services.loginItems;
    if (on && !exists)
        exists = succeeded(*m_services.alerts,
                           items.add(settings::loginItemName(), QCoreApplication::applicationFilePath()));
    else if (!on && exists)
        exists = !succeeded(*m_services.alerts, items.remove(settings::loginItemName()));
    showLoginItemState(exists);
}

void AppDelegate::showLoginItemState(bool exists)
{
    for (ui::ToggleSwitch* control : {launchSwitch, TarnovaIntroLaunchSwitch}) {
        if (control)
            control->setChecked(exists);
    }
    m_trayLoginAction->setChecked(exists);
}

bool AppDelegate::startupItemExists()
{
    const platform::Outcome<QStringList> listed = m_services.loginItems->names();
    if (!succeeded(*m_services.alerts, listed))
        return false;
    return settings::hasTarnovaItem(*listed.value);
}
