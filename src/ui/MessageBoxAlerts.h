#pragma once

#include "platform/Alerts.h"

namespace ui {

class MessageBoxAlerts final : public platform::Alerts
{
public:
    void show(const QString& message, const QString& informativeText) override;
};

} // namespace ui
