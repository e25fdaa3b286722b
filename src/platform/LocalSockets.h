// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// Whether a process listens on the local socket at `path`: a server, or a service manager holding it for one it
// starts on demand. The file a killed server left behind is not; where the system does not list its sockets, the
// file's presence is taken for it.
bool listenedOn(const QString& path);

} // namespace platform
