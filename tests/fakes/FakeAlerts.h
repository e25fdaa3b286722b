// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Alerts.h"

#include <QList>
#include <QPair>

#include <functional>

// Records each alert and returns at once, as if the user had dismissed it.
class FakeAlerts final : public platform::Alerts
{
public:
    void show(const QString& message, const QString& informativeText) override
    {
        shown.append({message, informativeText});
        if (onShow)
            onShow();
    }

    QList<QPair<QString, QString>> shown;
    std::function<void()> onShow;
};
