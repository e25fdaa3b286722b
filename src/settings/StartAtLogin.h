// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {
class Alerts;
class LoginItems;
} // namespace platform

namespace settings {

// The app's login item, "Tarnova": whether it is there, and put there or taken away as the user asks. Whatever
// fails is told by the "Error" alert, unless the user cancelled it.
class StartAtLogin
{
public:
    StartAtLogin(platform::LoginItems& items, platform::Alerts& alerts);

    // False, after the alert, when the items cannot be listed.
    bool exists() const;
    // Adds the item for this program, or removes it, unless it is so already; returns whether it is there now.
    bool set(bool on);

private:
    platform::LoginItems& m_items;
    platform::Alerts& m_alerts;
};

} // namespace settings
