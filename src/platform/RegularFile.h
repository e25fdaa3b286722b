// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Outcome.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Opens `path` for reading only when it is a regular file of this user: a symlink is never followed, and a FIFO or a
// device is never waited on. The descriptor is the caller's to close, blocking again. A failure's number says why:
// ELOOP for a symlink, EINVAL for what is not a regular file, EPERM for a file of another user's.
Outcome<int> openRegularFile(const QString& path);

// The content of such a file, when it holds at most `maxBytes` (EFBIG otherwise).
Outcome<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

} // namespace platform
