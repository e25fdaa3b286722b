// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Vusb.h"

#include <string>
#include <vector>

namespace vusb {

// A printer bound to the kernel's usblp driver.
struct Attached
{
    Printer printer;
    std::string entry; // its folder under <root>/sys/class/usbmisc
    std::string node;  // its character device, <root>/dev/usb/lpN
};

// Every printer under <root>/sys/class/usbmisc/lp*, in the order of their numbers. `root` is empty on a real system.
std::vector<Attached> attachedPrinters(const std::string& root);

// Whether the printer is still plugged in: its sysfs entry and its device node both exist.
bool stillAttached(const Attached& printer);

} // namespace vusb
