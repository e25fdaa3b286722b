// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/UdevHotPlug.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <libudev.h>

namespace platform {

UdevHotPlug::UdevHotPlug(QObject* parent) : HotPlug(parent)
{
    m_udev = udev_new();
    if (!m_udev)
        return;
    // The events udev has handled, so that the device's node is in place by then. Only those are filtered in the
    // kernel by subsystem; the kernel's own would wake the app for every device on the machine (a container's network
    // devices too), so without a udev daemon no USB event is heard.
    if (!QFileInfo::exists(QStringLiteral("/run/udev/control")))
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor)
        return;
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device");
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usbmisc", nullptr);
    if (udev_monitor_enable_receiving(m_monitor) < 0) {
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
        return;
    }
    auto* notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &UdevHotPlug::readEvents);
}

UdevHotPlug::~UdevHotPlug()
{
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void UdevHotPlug::readEvents()
{
    bool any = false;
    // The socket is non-blocking: every event waiting is taken, and one word goes out for all of them.
    while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
        any = true;
        udev_device_unref(device);
    }
    if (any)
        emit usbChanged();
}

} // namespace platform
