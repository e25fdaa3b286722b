// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/LoginItems.h"

namespace platform {

// XDG autostart entries: an item is a *.desktop file of the folder, by its Name=, unless the user turned it off
// (Hidden=true).
class AutostartLoginItems final : public LoginItems
{
public:
    explicit AutostartLoginItems(QString autostartDir);

    Outcome<QStringList> names() override;
    Outcome<bool> add(const QString& name, const QString& programPath) override;
    Outcome<bool> remove(const QString& name) override;

private:
    QString m_dir;
};

} // namespace platform
