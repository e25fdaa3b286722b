// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/HandOverCheck.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QLockFile;

namespace jobs {

// One process owns the spool and the kept folder: a lock file in each, held for the life of this object.
class SpoolLock
{
public:
    enum class State {
        Taken,
        HeldByOther, // another live process holds it
        Failed,      // the lock file could not be made
    };
    struct Result
    {
        State state = State::Failed;
        QString folder; // the folder that could not be locked
        qint64 pid = 0; // the holder, when known
        QString error;  // why, when it failed
    };

    SpoolLock();
    ~SpoolLock();
    SpoolLock(const SpoolLock&) = delete;
    SpoolLock& operator=(const SpoolLock&) = delete;

    // Locks every folder given (empty ones are left out), all or none.
    Result take(const QStringList& folders);

    static QString fileName();

private:
    std::vector<std::unique_ptr<QLockFile>> m_locks;
};

// Clears up after an earlier process, while the lock is held. The jobs it had handed to lpr (marked) are looked up in
// the print system through `lookup`: those that never reached it whole are sent again (one it holds as still incoming
// is cancelled first), the others are removed, as they may have printed; so are those it gives no answer about, and
// all of them without a lookup: at most once beats twice. One that cannot be removed keeps its mark and is tried again
// at the next start. Its partial jobs (hidden .job-* files), which only a killed process leaves, move into the kept
// folder (keptFolderFor()) as incomplete jobs, printed only when the user says so; the whole jobs it never handed over
// move there too, oldest first, behind the jobs kept there already. A whole job that cannot be moved stays in the
// spool, and so do those after it, so that the kept folder never holds a job newer than one waiting in the spool. One
// line for each.
void recoverSpool(const QString& spoolDir, const QString& keptDir,
                  const std::function<void(const QString&)>& diagnostic, const PrintSystemLookup& lookup = {});

} // namespace jobs
