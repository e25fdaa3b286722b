// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HotPlug.h"

struct udev;
struct udev_monitor;

namespace platform {

// The kernel's USB events as udev passes them on, read from its monitor's socket when one is waiting.
class UdevHotPlug : public HotPlug
{
    Q_OBJECT

public:
    explicit UdevHotPlug(QObject* parent = nullptr);
    ~UdevHotPlug() override;
    UdevHotPlug(const UdevHotPlug&) = delete;
    UdevHotPlug& operator=(const UdevHotPlug&) = delete;

private:
    void readEvents();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};

} // namespace platform
