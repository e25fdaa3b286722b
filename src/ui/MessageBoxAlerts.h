// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Alerts.h"

namespace ui {

// Shows an alert as a modal message box that holds the caller until dismissed.
class MessageBoxAlerts final : public platform::Alerts
{
public:
    void show(const QString& message, const QString& informativeText) override;
};

} // namespace ui
