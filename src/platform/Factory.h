// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/AdministratorShell.h"
#include "platform/HotPlug.h"
#include "platform/LoginItems.h"
#include "platform/Notifications.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

struct AdministratorShellSettings
{
    QString pkexec; // asks for the password and runs a command as root
    bool alreadyRoot = false;

    // The settings of a normal run of this process.
    static AdministratorShellSettings forThisProcess();
};

// This platform's administrator shell and login items.
std::unique_ptr<AdministratorShell> makeAdministratorShell(const AdministratorShellSettings& settings);
std::unique_ptr<LoginItems> makeLoginItems(const QString& autostartDir);
// The desktop's notifications, through the bus at `busAddress`: the desktop session's own when absent (as its programs
// find it, DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus), none at all when empty.
std::unique_ptr<Notifications> makeNotifications(const std::optional<QString>& busAddress = std::nullopt,
                                                 std::function<void(const QString&)> diagnostic = {});

// The USB hot-plug events of this platform.
std::unique_ptr<HotPlug> makeHotPlug();

} // namespace platform
