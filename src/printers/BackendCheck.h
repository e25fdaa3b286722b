// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QObject;

namespace exec {
class CommandRunner;
} // namespace exec

namespace platform {
class AdministratorShell;
} // namespace platform

namespace printers {

// Keeps the print system's copy of the vendor backend whole and current: a missing copy, or one that differs from
// the carried file and belongs to no package, is replaced with administrator rights.
class BackendCheck
{
public:
    using Failed = std::function<void(const QString& errorDescription)>;

    BackendCheck(exec::CommandRunner& runner, platform::AdministratorShell& shell,
                 std::function<void(const QString&)> diagnostic);

    // Compares `target` with the carried `source` and replaces it when needed; nothing happens without a carried
    // file. `failed` hears why a replacement failed, when the shell says; both only while `context` lives.
    void check(const QString& source, const QString& target, QObject* context, Failed failed);

private:
    exec::CommandRunner& m_runner;
    platform::AdministratorShell& m_shell;
    std::function<void(const QString&)> m_diagnostic;
};

} // namespace printers
