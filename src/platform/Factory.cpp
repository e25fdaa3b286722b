// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Factory.h"

#include "platform/PlatformPaths.h"

#include <unistd.h>
#include <utility>

#if defined(Q_OS_LINUX)
#include "platform/linux/AutostartLoginItems.h"
#include "platform/linux/DesktopNotifications.h"
#include "platform/linux/LinuxAdministratorShell.h"
#include "platform/linux/UdevHotPlug.h"
#endif

namespace platform {

// Takes a snapshot at the time of the call: a later change of the process's user is not seen by a
// shell already made from these settings.
AdministratorShellSettings AdministratorShellSettings::forThisProcess()
{
    AdministratorShellSettings settings;
    settings.pkexec = QString::fromLatin1(fixed::pkexec);
    // The effective user decides what the process may do, so a program started by another user but
    // running as root counts as root.
    settings.alreadyRoot = ::geteuid() == 0;
    return settings;
}

// As in the other factories here, a platform without an implementation stops the build instead of
// yielding a null pointer at run time.
std::unique_ptr<AdministratorShell> makeAdministratorShell(const AdministratorShellSettings& settings)
{
#if defined(Q_OS_LINUX)
    return std::make_unique<LinuxAdministratorShell>(settings);
#else
#error "no administrator shell for this platform"
#endif
}

std::unique_ptr<LoginItems> makeLoginItems(const QString& autostartDir)
{
#if defined(Q_OS_LINUX)
    return std::make_unique<AutostartLoginItems>(autostartDir);
#else
#error "no login items for this platform"
#endif
}

// An absent address and an empty one mean different things, so the optional is passed on
// untouched.
std::unique_ptr<Notifications> makeNotifications(const std::optional<QString>& busAddress,
                                                 std::function<void(const QString&)> diagnostic)
{
#if defined(Q_OS_LINUX)
    return std::make_unique<DesktopNotifications>(busAddress, std::move(diagnostic));
#else
#error "no notifications for this platform"
#endif
}

// Made without a QObject parent: the returned pointer is the sole owner, and a parent set later
// would delete it a second time.
std::unique_ptr<HotPlug> makeHotPlug()
{
#if defined(Q_OS_LINUX)
    return std::make_unique<UdevHotPlug>();
#else
#error "no hot-plug events for this platform"
#endif
}

} // namespace platform
