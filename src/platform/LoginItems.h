// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Outcome.h"

#include <QString>
#include <QStringList>

namespace platform {

// The programs that start when the user logs in, by name. Local and quick, so the calls return their outcome.
class LoginItems
{
public:
    virtual ~LoginItems() = default;
    virtual Outcome<QStringList> names() = 0;
    // Starts `programPath` at login under `name` (the app always starts to the tray).
    virtual Outcome<bool> add(const QString& name, const QString& programPath) = 0;
    // Removes every item of that name; errors::noSuchLoginItem when there is none.
    virtual Outcome<bool> remove(const QString& name) = 0;
};

} // namespace platform
