// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/AdministratorShell.h"
#include "platform/LoginItems.h"

#include <QString>

#include <memory>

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

} // namespace platform
