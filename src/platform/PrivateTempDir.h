// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace platform {

// `dir` as a private folder of this user, made with mode 0700 when missing (its parents too, when `withParents`).
// Absent when it cannot be made, when `dir` is not absolute, or when what stands there is a symlink, not a folder,
// not ours or open to others. The result ends with "/".
std::optional<QString> privateFolder(const QString& dir, bool withParents = false);

// The per-user folder for temporary job files, "<base>/tarnova-<uid>/"; `base` defaults to the temporary folder.
std::optional<QString> privateTempDir(const QString& base = QString());

// The spool folder: "<tmp>/tarnova-<uid>/", else "<runtime>/tarnova/" ($XDG_RUNTIME_DIR unless given), each with the
// checks of privateFolder(). Absent when neither can be had.
std::optional<QString> privateSpoolDir(const QString& tempBase = QString(), const QString& runtimeDir = QString());

// Where kept jobs wait across restarts: "<state>/Tarnova/kept/", the state folder being $XDG_STATE_HOME or
// ~/.local/state unless given. Absent when refused.
std::optional<QString> privateKeptDir(const QString& stateHome = QString());

} // namespace platform
