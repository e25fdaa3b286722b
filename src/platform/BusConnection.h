// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace platform {

// Runs `connect`, which opens the D-Bus connection `name`, on a thread of its own: connecting waits for the bus
// daemon's greeting, which must not hold up the event loop. `connected` then runs on `context`'s thread, whether
// the connection came up or not; with `context` gone, the connection is closed instead.
void connectToBusInBackground(const QString& name, std::function<void()> connect, QObject* context,
                              std::function<void()> connected);

// The same for the system bus, or the bus at `address` where one is given (a test's private bus).
void connectToSystemBusInBackground(const QString& name, const std::optional<QString>& address, QObject* context,
                                    std::function<void()> connected);

} // namespace platform
