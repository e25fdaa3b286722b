// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Outcome.h"

#include <QByteArrayView>
#include <QString>

namespace platform {

// Replaces `path` with a file of this user's holding `content`, mode 0600: written to a new file of a unique name in
// the same folder and renamed over `path`, so that a reader sees the old content or the new one whole, and whatever
// stands at `path` (a symlink, a FIFO) is replaced, never written through. The folder itself must not be a symlink.
Outcome<bool> replacePrivateFile(const QString& path, QByteArrayView content);

} // namespace platform
