// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <thread>

namespace platform {

// Starts a thread that leaves the asynchronous signals to the others, as the process expects of every thread but the
// main one: a signal handled there could wait behind whatever this thread waits on.
std::thread startThread(std::function<void()> run);

} // namespace platform
