// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// Gives the memory freed so far back to the system, where the allocator keeps it otherwise: what start-up built
// and let go (the window system's and the windows' set-up) would stay resident for the app's whole life.
void returnFreedMemory();

} // namespace platform
