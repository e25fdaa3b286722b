// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <sys/resource.h>

namespace platform {

// Raises this process's soft open-file limit to its hard limit, so that many clients at once do not run it out of
// descriptors. Returns the limit from before, for the programs it starts; absent when nothing was changed.
std::optional<rlimit> raiseOpenFileLimit();

// Makes room in this process's descriptor table for `count` descriptors now. Call it while the process has one
// thread: the table grows in steps as descriptors are opened, and once there are threads each step makes the thread
// that opens a descriptor wait for all the others (milliseconds, which a reply to discovery would wait too).
void reserveDescriptors(int count);

} // namespace platform
