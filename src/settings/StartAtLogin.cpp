// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StartAtLogin.h"

#include "exec/helper.h"
#include "platform/Alerts.h"
#include "platform/LoginItems.h"
#include "settings/LoginItemName.h"

#include <QCoreApplication>

namespace settings {

namespace {

// True when the operation succeeded; otherwise the "Error" alert with the description, when there is one.
template <typename T> bool succeeded(platform::Alerts& alerts, const platform::Outcome<T>& outcome)
{
    if (outcome.succeeded())
        return true;
    // A failure without a description stays silent, and the caller only gets false.
    if (const std::optional<QString> description = exec::errorDescription(outcome.error))
        alerts.show(QCoreApplication::translate("StartAtLogin", "Error"), *description);
    return false;
}

} // namespace

StartAtLogin::StartAtLogin(platform::LoginItems& items, platform::Alerts& alerts) : m_items(items), m_alerts(alerts) {}

bool StartAtLogin::exists() const
{
    const platform::Outcome<QStringList> listed = m_items.names();
    // The names are looked at only after a success; a failed listing ends here as false.
    return succeeded(m_alerts, listed) && hasTarnovaItem(*listed.value);
}

bool StartAtLogin::set(bool on)
{
    // A failed listing counts as no item: set(true) still tries to add one, set(false) returns
    // false.
    const bool there = exists();
    if (on && !there)
        return succeeded(m_alerts, m_items.add(loginItemName(), QCoreApplication::applicationFilePath()));
    // Negated because the result says whether the item is there: a removal that worked gives
    // false, a failed one true.
    if (!on && there)
        return !succeeded(m_alerts, m_items.remove(loginItemName()));
    return there;
}

} // namespace settings
