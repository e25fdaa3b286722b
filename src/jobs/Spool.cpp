// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Spool.h"

#include "jobs/JobFiles.h"
#include "jobs/KeptJobs.h"
#include "platform/Diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace jobs {

// Keeps one lock file per folder and, while those are held, settles the job files an earlier
// process left behind. recoverSpool() works in stages whose order matters: marked jobs are first
// checked against the print system, and those to be sent again lose their mark; the files still
// marked are then deleted; unmarked ones are moved, oldest first, into the kept folder. The
// hand-over marks are the state these stages share: a job escapes deletion because its mark is
// gone before the next stage reads the folder.
SpoolLock::SpoolLock() = default;

// Defined here because the header merely declares QLockFile, and destroying the unique_ptrs needs
// the full type. Destroying the locks releases them.
SpoolLock::~SpoolLock() = default;

QString SpoolLock::fileName()
{
    return QStringLiteral("tarnova.lock");
}

// Tries each folder once without waiting. If the second of two folders is taken, the lock on the
// first is released again and the result names the second. A list with nothing but empty names
// gives Taken with no lock held.
SpoolLock::Result SpoolLock::take(const QStringList& folders)
{
    m_locks.clear();
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(fileName()));
        // Held for as long as the app runs: only a holder that is gone makes a lock stale, never its age.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            m_locks.push_back(std::move(lock));
            continue;
        }
        Result result;
        result.folder = folder;
        // `lock` is not in the list yet, so its error and the holder's details can still be read
        // after this.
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

namespace {

// Asks the print system about every marked job of `dir` and takes the mark off those it must get again, so that they
// are kept and sent like any job not yet handed over. The rest keep their marks, and go.
void sendAgainWhatNeverArrived(const QString& dir, const PrintSystemLookup& lookup,
                               const std::function<void(const QString&)>& diagnostic)
{
    using Verdict = HandOverFinding::Verdict;
    std::map<QString, std::optional<QList<printers::CupsJob>>> listed; // by queue: one question each
    for (const QString& name : QDir(handedOverFolder(dir)).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // A mark bears the name of its job file, so `dir` must end with a separator for this to be
        // the job's path.
        const QString path = dir + name;
        const std::optional<HandOver> handOver = readHandOver(path);
        struct stat st
        {};
        // A job skipped here keeps its mark and goes on counting as handed over. lstat() looks at
        // the entry itself, so a link does not pass for a job file.
        if (!handOver || handOver->lprSucceeded || !handOver->began.isValid() ||
            ::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // An unanswered question is stored as well, so a queue with ten marked jobs is asked about
        // once and gets one line.
        auto known = listed.find(handOver->queue);
        if (known == listed.end()) {
            known = listed.emplace(handOver->queue, lookup.jobs(handOver->queue)).first;
            if (!known->second) {
                diagnostic(platform::diagnosticLine(
                    {QStringLiteral("the print scheduler gave no answer about"), handOver->queue + QLatin1Char(':'),
                     QStringLiteral("its jobs handed to lpr before the app last ended are taken as printed")}));
            }
        }
        const HandOverFinding found = judgeHandOver(*handOver, name, lookup.user, known->second);
        if (found.verdict != Verdict::SendAgain && found.verdict != Verdict::CancelAndSendAgain)
            continue;
        QStringList line{QStringLiteral("job handed to lpr before the app last ended")};
        const QString job = found.job ? QStringLiteral("%1-%2").arg(handOver->queue).arg(found.job->id) : QString();
        if (found.verdict == Verdict::CancelAndSendAgain) {
            // Marked first: a start that ends before the mark goes still knows the cancel for the app's own.
            markCancelledByUs(path, found.job->id);
            // Without a cancel function, or when the cancel fails, the job is sent again all the
            // same; just the line differs.
            const bool cancelled = lookup.cancel && lookup.cancel(found.job->id);
            line << QStringLiteral("was cut off in its upload,") << job
                 << (cancelled ? QStringLiteral("cancelled") : QStringLiteral("not cancelled"));
        } else if (found.job) {
            line << QStringLiteral("was") << job << QStringLiteral("ended without its document");
        } else {
            line << QStringLiteral("never reached the print system");
        }
        line << QStringLiteral("- it is sent again:") << path;
        // What the scheduler listed, so that a wrong verdict can be told from a lost job afterwards.
        if (!found.job) {
            line << QStringLiteral("(%1 jobs listed for %2, none of that name from %3 since %4)")
                        .arg(known->second ? known->second->size() : 0)
                        .arg(handOver->queue, lookup.user, handOver->began.toString(Qt::ISODateWithMs));
        }
        diagnostic(platform::diagnosticLine(line));
        // Last, so that a start that ends earlier finds the mark and judges the job again. From
        // here on the file counts as a job not handed over.
        unmarkHandedOver(path);
    }
}

} // namespace

// `diagnostic` is called untested and must hold a function, while `lookup` may be empty: the check
// against the print system is then skipped. claimSpool() passes an empty `spoolDir` when a lock
// failed, and nothing is touched.
void recoverSpool(const QString& spoolDir, const QString& keptDir,
                  const std::function<void(const QString&)>& diagnostic, const PrintSystemLookup& lookup)
{
    if (spoolDir.isEmpty())
        return;
    const QDir spool(spoolDir);
    if (lookup.jobs) {
        sendAgainWhatNeverArrived(spoolDir, lookup, diagnostic);
        const QString kept = keptFolderFor(spoolDir, keptDir);
        if (!kept.isEmpty())
            sendAgainWhatNeverArrived(kept, lookup, diagnostic);
    }

    // Read afresh, so that marks taken off by the check above are no longer in the list.
    for (const QString& name : QDir(handedOverFolder(spoolDir)).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = spoolDir + name;
        const QByteArray encoded = QFile::encodeName(path);
        struct stat st
        {};
        if (::lstat(encoded.constData(), &st) != 0) {
            unmarkHandedOver(path);
            continue;
        }
        // File first, mark second: a process ending in between leaves a mark without a file, which
        // the next start clears. The other way round would leave an unmarked job, which would be
        // kept and printed again.
        if (::unlink(encoded.constData()) == 0) {
            diagnostic(platform::diagnosticLine(
                {QStringLiteral("job removed, handed to lpr before the app last ended:"), path}));
            unmarkHandedOver(path);
            continue;
        }
        // The mark stays with the file: it is never submitted, and tried again at the next start.
        if (!isRemovalFailureTold(path)) {
            diagnostic(platform::diagnosticLine(
                {QStringLiteral("job handed to lpr before the app last ended cannot be removed:"),
                 path + QLatin1Char(':'), platform::errorText(errno), QStringLiteral("- it is not printed again")}));
            markRemovalFailureTold(path);
        }
    }

    // Marks of jobs left in the spool by an earlier start whose files are gone since.
    for (const QString& name : QDir(leftInSpoolFolder(spoolDir)).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat st
        {};
        if (::lstat(QFile::encodeName(spoolDir + name).constData(), &st) != 0)
            unmarkLeftInSpool(spoolDir + name);
    }

    QList<QFileInfo> left;
    const QFileInfoList entries = spool.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const bool partial = entry.fileName().startsWith(QLatin1String(partialJobPrefix));
        if (partial && entry.size() == 0) {
            diagnostic(platform::diagnosticLine({QStringLiteral("partial job left by an earlier run removed:"),
                                                 entry.filePath(), QStringLiteral("(0 bytes)")}));
            ::unlink(QFile::encodeName(entry.filePath()).constData());
        } else if ((partial || isJobFileName(entry.fileName())) && entry.isFile() &&
                   !isMarkedHandedOver(entry.filePath())) {
            // A file still marked as handed over is one the loop above could not delete; keeping
            // it would print it a second time.
            left.append(entry);
        }
    }
    if (left.isEmpty())
        return;

    // The modification time stands for the order of arrival; the name settles ties, so that the
    // order does not depend on the listing.
    std::sort(left.begin(), left.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified())
            return a.lastModified() < b.lastModified();
        return a.fileName() < b.fileName();
    });
    const KeptJobs kept(keptFolderFor(spoolDir, keptDir));
    const std::vector<KeptJob> already = kept.load(diagnostic);
    // Takes the last loaded job for the highest number: after 3 and 7 the first job moved gets 8,
    // in an empty folder 1.
    quint64 number = already.empty() ? 1 : already.back().number + 1;
    std::optional<QString> wholeStuck; // why a whole job stays in the spool: those after it stay too
    for (const QFileInfo& entry : left) {
        const bool partial = entry.fileName().startsWith(QLatin1String(partialJobPrefix));
        const auto stays = [&](const QString& why) {
            // Submissions::keepJobsIn() looks for this mark when it takes jobs from the spool. A
            // partial job goes without it, as it must not print unasked.
            if (!partial)
                markLeftInSpool(entry.filePath());
            diagnostic(platform::diagnosticLine(
                {partial ? QStringLiteral("partial job left by an earlier run cannot be kept in")
                         : QStringLiteral("job left by an earlier run cannot be kept in"),
                 kept.dir() + QLatin1Char(':'), why, QStringLiteral("- it stays in"), entry.filePath()}));
        };
        // Partial jobs are still tried after a whole one got stuck, as they have no place in the
        // printing order.
        if (!partial && wholeStuck) {
            stays(*wholeStuck);
            continue;
        }
        const platform::Outcome<KeptJob> moved = kept.keep(entry.filePath(), number, partial);
        if (!moved.succeeded()) {
            const QString why = moved.error ? moved.error->message.value_or(QString()) : QString();
            if (!partial)
                wholeStuck = why;
            stays(why);
            continue;
        }
        // Counted up after a successful move alone, so a failed one uses up no number.
        ++number;
        unmarkLeftInSpool(entry.filePath());
        if (partial) {
            diagnostic(
                platform::diagnosticLine({QStringLiteral("partial job left by an earlier run kept as incomplete:"),
                                          moved.value->path, QStringLiteral("(%1 bytes)").arg(moved.value->bytes)}));
        } else {
            diagnostic(
                platform::diagnosticLine({QStringLiteral("job left by an earlier run kept:"), moved.value->path}));
        }
    }
}

} // namespace jobs
