// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/SpoolStart.h"

#include "jobs/HandOverCheck.h"
#include "jobs/JobFiles.h"
#include "jobs/Spool.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"

namespace jobs {

bool claimSpool(SpoolLock& lock, platform::Paths& paths)
{
    const SpoolLock::Result locked = lock.take({paths.tempDir, paths.keptDir});
    if (locked.state == SpoolLock::State::HeldByOther) {
        platform::writeDiagnosticLine(
            QStringLiteral("Tarnova is already running (process %1) and owns %2: this one ends")
                .arg(locked.pid)
                .arg(locked.folder));
        return false;
    }
    if (locked.state == SpoolLock::State::Failed) {
        platform::writeDiagnosticLine(
            platform::diagnosticLine({QStringLiteral("cannot lock"), locked.folder + QLatin1Char(':'), locked.error,
                                      QStringLiteral("- print jobs will not be received or kept")}));
        paths.tempDir.clear();
        paths.keptDir.clear();
    }
    if (!paths.stateRefused.isEmpty()) {
        platform::writeDiagnosticLine(
            platform::diagnosticLine({QStringLiteral("no private state folder:"), paths.stateRefused,
                                      QStringLiteral("- the recent jobs are kept in memory only")}));
    }
    if (paths.keptDir.isEmpty() && !paths.tempDir.isEmpty()) {
        platform::writeDiagnosticLine(
            QStringLiteral("no private state folder: jobs that cannot be printed now are kept "
                           "in %1 until the computer restarts")
                .arg(keptFolderFor(paths.tempDir, paths.keptDir)));
    }
    // Before the event loop and the job port: a job an earlier run handed over must be known printed or lost before
    // anything else prints. Each question to the scheduler gives up within seconds: a stalled one delays the start
    // only that long.
    recoverSpool(paths.tempDir, paths.keptDir, platform::writeDiagnosticLine, cupsLookup());
    return true;
}

} // namespace jobs
