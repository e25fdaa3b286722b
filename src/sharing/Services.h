// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/PrintService.h"
#include "net/Port.h"
#include "platform/Paths.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace exec {
class CommandRunner;
} // namespace exec

namespace platform {
class AdministratorShell;
class Alerts;
class HotPlug;
class LoginItems;
class Notifications;
} // namespace platform

namespace sharing {

// The collaborators of the app: each is a seam that tests replace. The four pointers are required.
struct Services
{
    exec::CommandRunner* runner = nullptr;
    platform::AdministratorShell* adminShell = nullptr;
    platform::LoginItems* loginItems = nullptr;
    platform::Alerts* alerts = nullptr;
    platform::Paths paths;
    quint16 port = net::servicePort; // tests pass 0 and read the bound ports
    jobs::JobLimits jobLimits;
    std::function<void(const QString&)> diagnostic; // one line on standard output when unset
    std::function<QString()> computerName;          // the pretty host name when unset
    std::function<void(int)> exit;                  // the normal termination when unset: the event loop ends
    // The D-Bus address where Avahi announces the printer: the system bus when unset, no bus at all when empty.
    std::optional<QString> announcementBus;
    // The D-Bus address the print scheduler sends its signals on: the system bus when unset. Empty: the print system
    // is not watched, and its status is read after every job instead.
    std::optional<QString> printSystemBus;
    // While the main window is shown: how often the status is read, and how often the vendor backend lists printers.
    std::chrono::milliseconds statusInterval = std::chrono::seconds(4);
    std::chrono::milliseconds listingInterval = std::chrono::seconds(20);
    // The desktop's notifications about the jobs; without them the tray icon shows its own messages.
    platform::Notifications* notifications = nullptr;
    // USB devices coming and going: the platform's own when unset.
    platform::HotPlug* hotPlug = nullptr;
    // How long start-up waits for a system tray (the panel may come up after the app) before a window stands in.
    std::chrono::milliseconds trayWait = std::chrono::seconds(30);
};

} // namespace sharing
