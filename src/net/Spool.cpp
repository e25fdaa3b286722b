// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Spool.h"

#include "net/JobFiles.h"
#include "net/KeptJobs.h"
#include "platform/Diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <unistd.h>

namespace net {

// Claims the spool folders for one running instance and clears up what an earlier run left there.
// take() keeps one lock per folder in m_locks until the next take() or the destructor.
// recoverSpool() removes jobs marked as handed over, then partial ones, and moves whole jobs to
// the kept folder. It checks no lock itself and would also remove a partial job still being
// written, so the folder has to be claimed first.
SpoolLock::SpoolLock() = default;

SpoolLock::~SpoolLock() = default;

QString SpoolLock::fileName()
{
    return QStringLiteral("tarnova.lock");
}

SpoolLock::Result SpoolLock::take(const QStringList& folders)
{
    // Locks of an earlier call are released first, or this call would run into its own lock files.
    m_locks.clear();
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(fileName()));
        // Held for as long as the app runs: only a holder that is gone makes a lock stale, never its age.
        lock->setStaleLockTime(0);
        // A time-out of 0 makes one attempt and does not wait for another holder.
        if (lock->tryLock(0)) {
            m_locks.push_back(std::move(lock));
            continue;
        }
        Result result;
        result.folder = folder;
        // All or nothing: with folders A and B, a refusal for B gives A back too. The refused lock
        // is not in the list, so its error can still be read below.
        m_locks.clear();
        if (lock->error() == QLockFile::LockFailedError) {
            result.state = State::HeldByOther;
            QString host;
            QString application;
            lock->getLockInfo(&result.pid, &host, &application);
        } else {
            result.state = State::Failed;
            result.error = lock->error() == QLockFile::PermissionError ? QStringLiteral("Permission denied")
                                                                       : QStringLiteral("cannot make the lock file");
        }
        return result;
    }
    return Result{State::Taken, QString(), 0, QString()};
}

void recoverSpool(const QString& spoolDir, const QString& keptDir,
                  const std::function<void(const QString&)>& diagnostic)
{
    if (spoolDir.isEmpty())
        return;
    const QDir spool(spoolDir);

    for (const QString& name : QDir(handedOverFolder(spoolDir)).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // The parts are joined without a separator, so spoolDir has to end in a slash: "/spool"
        // and "a" would give "/spoola".
        const QString path = spoolDir + name;
        if (QFileInfo::exists(path)) {
            ::unlink(QFile::encodeName(path).constData());
            diagnostic(platform::diagnosticLine(
                {QStringLiteral("job removed, handed to lpr before the app last ended:"), path}));
        }
        // The mark goes after the job. If the app ends between the two steps, the next run finds a
        // mark without a file and just clears it; the other way round, the job would look
        // unprinted and be kept.
        unmarkHandedOver(path);
    }

    QList<QFileInfo> whole;
    // Hidden names have to be asked for, as QDir leaves them out by default. Links are skipped, so
    // none is taken for a job.
    const QFileInfoList entries = spool.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(QLatin1String(partialJobPrefix))) {
            diagnostic(platform::diagnosticLine({QStringLiteral("partial job left by an earlier run removed:"),
                                                 entry.filePath(), QStringLiteral("(%1 bytes)").arg(entry.size())}));
            ::unlink(QFile::encodeName(entry.filePath()).constData());
        } else if (isJobFileName(entry.fileName()) && entry.isFile()) {
            whole.append(entry);
        }
    }
    if (whole.isEmpty())
        return;

    // Oldest first, because the numbers are given out in this order. Equal times are settled by
    // name, which makes the order definite.
    std::sort(whole.begin(), whole.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified())
            return a.lastModified() < b.lastModified();
        return a.fileName() < b.fileName();
    });
    const KeptJobs kept(keptFolderFor(spoolDir, keptDir));
    const std::vector<KeptJob> already = kept.load(diagnostic);
    // Numbering goes on after the last kept job: if that has number 7, the first one moved here
    // gets 8. This relies on load() putting the highest number last.
    quint64 number = already.empty() ? 1 : already.back().number + 1;
    for (const QFileInfo& entry : whole) {
        const platform::Outcome<KeptJob> moved = kept.keep(entry.filePath(), number);
        if (moved.succeeded()) {
            // Counted up only after a success, so a job that cannot be moved leaves no gap.
            ++number;
            diagnostic(
                platform::diagnosticLine({QStringLiteral("job left by an earlier run kept:"), moved.value->path}));
        } else {
            diagnostic(platform::diagnosticLine({QStringLiteral("job left by an earlier run cannot be kept in"),
                                                 kept.dir() + QLatin1Char(':'),
                                                 moved.error ? moved.error->message.value_or(QString()) : QString(),
                                                 QStringLiteral("- it stays in"), entry.filePath()}));
        }
    }
}

} // namespace net
