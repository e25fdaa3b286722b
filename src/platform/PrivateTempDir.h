#pragma once

#include <QString>

#include <optional>

namespace platform {

// The per-user folder for temporary job files, "<base>/tarnova-<uid>/", created with mode 0700. Absent when it cannot
// be made or when what stands there is a symlink, not a folder, not ours or open to others.
std::optional<QString> privateTempDir(const QString& base = QString());

} // namespace platform
