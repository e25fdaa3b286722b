// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {
struct Paths;
} // namespace platform

namespace jobs {

class SpoolLock;

// Takes the spool and kept folders for this process before any job file is touched, with a line for whatever stands
// in the way, and clears up after an earlier run. False when another Tarnova of this user owns them: this start
// ends. Folders that cannot be locked are cleared from `paths`: jobs are then neither received nor kept.
bool claimSpool(SpoolLock& lock, platform::Paths& paths);

} // namespace jobs
