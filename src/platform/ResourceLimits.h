// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <sys/resource.h>

namespace platform {

// Raises this process's soft open-file limit to its hard limit, so that many clients at once do not run it out of
// descriptors. Returns the limit from before, for the programs it starts; absent when nothing was changed.
std::optional<rlimit> raiseOpenFileLimit();

} // namespace platform
