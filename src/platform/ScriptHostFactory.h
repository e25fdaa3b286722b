#pragma once

#include <QString>

#include <memory>

namespace exec {
class ScriptHost;
} // namespace exec

namespace platform {

struct ScriptHostSettings
{
    QString autostartDir; // where login items live
    QString pkexec;       // asks for the password and runs a command as root
    bool alreadyRoot = false;

    // The settings of a normal run of this process.
    static ScriptHostSettings forThisProcess(const QString& autostartDir);
};

// The script host of this platform.
std::unique_ptr<exec::ScriptHost> makeScriptHost(const ScriptHostSettings& settings);

} // namespace platform
