// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Outcome.h"

#include <QString>

#include <optional>

namespace platform {

// `dir` as a private folder of this user, made with mode 0700 when missing (its missing parents too, when
// `withParents`, each one made private and checked as it is made; parents already there are left as they are).
// Refused when it cannot be made, when `dir` is not absolute, or when what stands there is a symlink, not a folder,
// not ours or open to others; the failure's message names the folder and says which. The result ends with "/".
Outcome<QString> makePrivateFolder(const QString& dir, bool withParents = false);
// The same, without the reason.
std::optional<QString> privateFolder(const QString& dir, bool withParents = false);

// The per-user folder for temporary job files, "<base>/tarnova-<uid>/"; `base` defaults to the temporary folder.
std::optional<QString> privateTempDir(const QString& base = QString());

// The spool folder: "<tmp>/tarnova-<uid>/", else "<runtime>/tarnova/" ($XDG_RUNTIME_DIR unless given), each with the
// checks of privateFolder(). Absent when neither can be had.
std::optional<QString> privateSpoolDir(const QString& tempBase = QString(), const QString& runtimeDir = QString());

// The app's state folder, for the recent jobs and the kept ones: "<state>/Tarnova/", the state folder being
// $XDG_STATE_HOME or ~/.local/state unless given, with the checks of makePrivateFolder() and its parents made.
Outcome<QString> privateStateDir(const QString& stateHome = QString());

// Where kept jobs wait across restarts: "kept/" in privateStateDir(), both with the checks of privateFolder(). Absent
// when either is refused.
std::optional<QString> privateKeptDir(const QString& stateHome = QString());

} // namespace platform
