#pragma once

#include "exec/ScriptHost.h"
#include "platform/ScriptHostFactory.h"

namespace platform {

// Understands exactly the scripts this program sends: an administrator shell line, run with /bin/sh through pkexec
// (or directly when already root), and the list, make and delete of the "Tarnova" login item on XDG autostart
// entries. Anything else is refused with an error record.
class LinuxScriptHost final : public exec::ScriptHost
{
public:
    explicit LinuxScriptHost(ScriptHostSettings settings);

    exec::ScriptOutcome execute(const QString& source) override;

private:
    exec::ScriptOutcome runShellLine(const QString& line);
    exec::ScriptOutcome listLoginItems();
    exec::ScriptOutcome makeLoginItem(const QString& path);
    exec::ScriptOutcome deleteLoginItem();

    ScriptHostSettings m_settings;
};

} // namespace platform
