/*
 * Picks the script host at build time, so that callers handle only exec::ScriptHost, and a build
 * for another platform stops with an error.
 */
#include "platform/ScriptHostFactory.h"

#include "platform/PlatformPaths.h"

#include <unistd.h>

#if defined(Q_OS_LINUX)
#include "platform/linux/LinuxScriptHost.h"
#endif

namespace platform {

ScriptHostSettings ScriptHostSettings::forThisProcess(const QString& autostartDir)
{
    ScriptHostSettings settings;
    settings.autostartDir = autostartDir;
    settings.pkexec = QString::fromLatin1(fixed::pkexec);
    // The effective user decides, so a start through sudo counts as root.
    settings.alreadyRoot = ::geteuid() == 0;
    return settings;
}

std::unique_ptr<exec::ScriptHost> makeScriptHost(const ScriptHostSettings& settings)
{
#if defined(Q_OS_LINUX)
    return std::make_unique<LinuxScriptHost>(settings);
#else
#error "no script host for this platform"
#endif
}

} // namespace platform
