// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// A modal message with one default button; returns once the user has dismissed it.
class Alerts
{
public:
    virtual ~Alerts() = default;
    virtual void show(const QString& message, const QString& informativeText) = 0;
};

} // namespace platform
