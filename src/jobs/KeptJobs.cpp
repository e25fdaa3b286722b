// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/KeptJobs.h"

#include "jobs/JobFiles.h"
#include "platform/Diagnostics.h"
#include "platform/PrivateTempDir.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace jobs {

namespace {

// Stores jobs that could not be printed as numbered files in a private folder, so that they
// outlast the app and the spool. keep() moves a spool file in, by hard link or by a synced copy,
// and load() rebuilds the list at a start, clearing what an earlier run left behind. A partly
// received job has its own prefix until makeWhole() renames it. The queue of a job is a small note
// in a subfolder under the same number, written by recordQueue() and read by load(). The folder
// itself is the only state; its path has to end with "/", as names are appended directly.
const QString unfinishedPrefix = QStringLiteral(".in-");
const QLatin1String wholePrefix("job-");
const QLatin1String incompletePrefix("incomplete-");
// Hidden, so that a former version passes it over.
const QLatin1String queuesFolder(".queues/");

// The number in a kept job's name (the prefix and its digits); none for any other name.
std::optional<quint64> jobNumber(const QString& name, QLatin1String prefix)
{
    // A bare prefix has to be refused here, because onlyDigits() accepts an empty text.
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return std::nullopt;
    const QStringView digits = QStringView(name).sliced(prefix.size());
    if (!onlyDigits(digits))
        return std::nullopt;
    // Digits too many for 64 bits make the conversion fail, and the name then counts as no job
    // name.
    bool ok = false;
    const quint64 number = digits.toULongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

platform::Failure failure(int error)
{
    return platform::Failure{error, platform::errorText(error)};
}

QDateTime modified(const struct stat& st)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

// Copies the open `from` into the new file `to`, with the time of `source`; the error number, or 0.
int copyWhole(int from, const QByteArray& to, const struct stat& source)
{
    // O_EXCL refuses a file already standing at the name, and mode 0600 keeps the job readable by
    // its owner only.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return errno;
    std::array<char, std::size_t(64) * 1024> buffer{};
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t written = ::write(out, buffer.data() + done, size_t(got - done));
            // An interrupted write matches neither branch and is repeated from the same offset; a
            // short write moves `done` on by what was taken.
            if (written < 0 && errno != EINTR)
                error = errno;
            else if (written > 0)
                done += written;
        }
        if (error != 0)
            break;
    }
    // The time is carried over because load() takes a job's age from it; a copy stamped now would
    // look newly kept.
    const std::array<timespec, 2> times = {source.st_atim, source.st_mtim};
    if (error == 0)
        ::futimens(out, times.data());
    // The copy must be on the disk before the spool's file goes: the spool does not survive a restart.
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    // Closing can report a late write error, which counts unless an earlier one is already held.
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(to.constData());
    return error;
}

void syncFolder(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The queue noted for job `number`, read from the queue folder; empty when there is none.
QString queueNoted(const QString& dir, quint64 number)
{
    QFile note(dir + queuesFolder + KeptJobs::fileName(number));
    if (!note.open(QIODevice::ReadOnly))
        return {};
    // A queue name is under 128 bytes.
    return QString::fromUtf8(note.read(256)).trimmed();
}

} // namespace

QString incompleteReason()
{
    return QStringLiteral("the app ended while it was being received");
}

// Counts how many jobs to remove from the front. With sizes 40, 30 and 50, a limit of 100 and none
// too old, the total of 120 drops to 80 after one removal, so the result is 1. The list has to be
// sorted oldest first, since the loop stops at the first job that may stay.
qsizetype keptJobsBeyondLimits(const std::vector<KeptJob>& oldestFirst, const QDateTime& now,
                               std::chrono::milliseconds maxAge, qint64 maxBytes)
{
    qint64 total = 0;
    for (const KeptJob& job : oldestFirst)
        total += job.bytes;
    qsizetype removed = 0;
    const auto count = qsizetype(oldestFirst.size());
    // The last job is never counted, even if it alone exceeds a limit. For an empty list the bound
    // is -1 and the loop does not run.
    while (removed < count - 1) {
        const KeptJob& oldest = oldestFirst.at(size_t(removed));
        const bool tooOld = oldest.since.msecsTo(now) > maxAge.count();
        if (!tooOld && total <= maxBytes)
            break;
        total -= oldest.bytes;
        ++removed;
    }
    return removed;
}

KeptJobs::KeptJobs(QString dir) : m_dir(std::move(dir)) {}

// Padded to ten digits: 42 gives job-0000000042. Longer numbers are not cut, and jobNumber() reads
// either form.
QString KeptJobs::fileName(quint64 number)
{
    return QStringLiteral("job-%1").arg(number, 10, 10, QLatin1Char('0'));
}

QString KeptJobs::incompleteFileName(quint64 number)
{
    return QStringLiteral("incomplete-%1").arg(number, 10, 10, QLatin1Char('0'));
}

bool KeptJobs::isIncomplete(const QString& path)
{
    // Without a slash the index is -1, so the slice starts at 0 and takes the whole path.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return jobNumber(path.sliced(slash + 1), incompletePrefix).has_value();
}

// Marked files go first, so that a job already handed to lpr cannot come back as one to print.
// Then the folder is read, and last the queue notes are matched against the jobs found.
std::vector<KeptJob> KeptJobs::load(const std::function<void(const QString&)>& diagnostic) const
{
    std::vector<KeptJob> jobs;
    // An empty path would make QDir list the working directory.
    if (m_dir.isEmpty())
        return jobs;
    const QDir dir(m_dir);

    const QString handed = handedOverFolder(m_dir);
    for (const QString& name : QDir(handed).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = m_dir + name;
        const QByteArray encoded = QFile::encodeName(path);
        struct stat st
        {};
        // When lstat() fails, st_mode is still 0: there is no file to report, and just the mark is
        // dropped.
        if (::lstat(encoded.constData(), &st) != 0 || ::unlink(encoded.constData()) == 0) {
            if (st.st_mode != 0)
                diagnostic(platform::diagnosticLine(
                    {QStringLiteral("kept job removed, handed to lpr before the app last ended:"), path}));
            unmarkHandedOver(path);
            continue;
        }
        // Its mark stays, so that it is never printed again; it is tried again at the next start.
        if (!isRemovalFailureTold(path)) {
            diagnostic(platform::diagnosticLine({QStringLiteral("kept job handed to lpr before the app last ended "
                                                                "cannot be removed:"),
                                                 path + QLatin1Char(':'), platform::errorText(errno),
                                                 QStringLiteral("- it is not printed again")}));
            markRemovalFailureTold(path);
        }
    }

    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : dir.entryList(all)) {
        const QString path = m_dir + name;
        // A copy cut short by the end of the app; the spool's file is removed only after the copy
        // has its final name.
        if (name.startsWith(unfinishedPrefix)) {
            ::unlink(QFile::encodeName(path).constData());
            continue;
        }
        std::optional<quint64> number = jobNumber(name, wholePrefix);
        const bool incomplete = !number;
        if (incomplete)
            number = jobNumber(name, incompletePrefix);
        struct stat st
        {};
        // lstat() looks at the entry itself and not at a link's target. Marked files still here
        // are those that could not be removed above, and they must not be offered for printing.
        if (!number || ::lstat(QFile::encodeName(path).constData(), &st) != 0 || isMarkedHandedOver(path))
            continue;
        if (!S_ISREG(st.st_mode)) {
            // A symlink would print what it points to, a FIFO would hold every later job behind an lpr that waits.
            const bool removed = !S_ISDIR(st.st_mode) && ::unlink(QFile::encodeName(path).constData()) == 0;
            diagnostic(
                platform::diagnosticLine({QStringLiteral("kept entry that is not a regular file"),
                                          removed ? QStringLiteral("dropped:") : QStringLiteral("left out:"), path}));
            continue;
        }
        jobs.push_back({*number, path, qint64(st.st_size), modified(st), incomplete, queueNoted(m_dir, *number)});
    }
    // Directory order says nothing about age, so the jobs are put in the order of their numbers.
    std::sort(jobs.begin(), jobs.end(), [](const KeptJob& a, const KeptJob& b) { return a.number < b.number; });
    // A note whose job is gone would name the queue of a later job under its number.
    const QDir notes(m_dir + queuesFolder);
    for (const QString& name : notes.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const std::optional<quint64> number = jobNumber(name, wholePrefix);
        if (!number ||
            std::none_of(jobs.begin(), jobs.end(), [&](const KeptJob& job) { return job.number == *number; }))
            QFile::remove(notes.filePath(name));
    }
    return jobs;
}

platform::Outcome<KeptJob> KeptJobs::keep(const QString& file, quint64 number, bool incomplete) const
{
    if (m_dir.isEmpty())
        return {std::nullopt, platform::Failure{ENOENT, QStringLiteral("no kept folder")}};
    // Made again should someone have removed it, with the checks of every private folder.
    if (!platform::privateFolder(m_dir, true))
        return {std::nullopt, platform::Failure{EACCES, QStringLiteral("not a private folder")}};
    const QString target = m_dir + (incomplete ? incompleteFileName(number) : fileName(number));
    const QByteArray from = QFile::encodeName(file);
    const QByteArray to = QFile::encodeName(target);

    // O_NOFOLLOW refuses a symlink as the last part of the path. The open descriptor serves both
    // for size and time and for the copy.
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return {std::nullopt, failure(errno)};
    struct stat st
    {};
    if (::fstat(in, &st) != 0) {
        const int error = errno;
        ::close(in);
        return {std::nullopt, failure(error)};
    }
    // Never over a job already kept under that number.
    if (::link(from.constData(), to.constData()) == 0) {
        ::close(in);
        ::unlink(from.constData());
        syncFolder(m_dir);
        return {KeptJob{number, target, qint64(st.st_size), modified(st), incomplete}, std::nullopt};
    }
    // Only errors meaning that this file cannot be linked there lead on to a copy. Any other, such
    // as EEXIST for a number already taken, ends here with the spool's file untouched.
    if (errno != EXDEV && errno != EPERM && errno != EMLINK) {
        const int error = errno;
        ::close(in);
        return {std::nullopt, failure(error)};
    }
    // Copied under a name that load() discards and linked to the final one when complete, so half
    // a job is never seen as a kept one. link() also refuses to replace an existing job, which
    // rename() would do.
    const QByteArray unfinished = QFile::encodeName(m_dir + unfinishedPrefix + fileName(number));
    int error = copyWhole(in, unfinished, st);
    ::close(in);
    if (error == 0 && ::link(unfinished.constData(), to.constData()) != 0)
        error = errno;
    ::unlink(unfinished.constData());
    if (error != 0)
        return {std::nullopt, failure(error)};
    // The new name is synced before the spool's file goes, so that a power cut cannot take both.
    syncFolder(m_dir);
    ::unlink(from.constData());
    return {KeptJob{number, target, qint64(st.st_size), modified(st), incomplete}, std::nullopt};
}

void KeptJobs::recordQueue(quint64 number, const QString& queue) const
{
    const QString path = m_dir + queuesFolder + fileName(number);
    // An empty queue withdraws the note, so load() gives the job an empty queue.
    if (queue.isEmpty()) {
        QFile::remove(path);
        return;
    }
    if (!QDir().mkpath(m_dir + queuesFolder))
        return;
    // QSaveFile puts the note in place only at commit(), so a failed write leaves the former note
    // whole.
    QSaveFile note(path);
    if (note.open(QIODevice::WriteOnly)) {
        note.write(queue.toUtf8() + '\n');
        note.commit();
    }
}

// RENAME_NOREPLACE makes this fail with EEXIST if a whole job already has the number. The queue
// note needs no change, because it is filed under the whole job's name from the start.
platform::Outcome<QString> KeptJobs::makeWhole(const QString& incompleteFile, quint64 number) const
{
    const QString target = m_dir + fileName(number);
    if (::renameat2(AT_FDCWD, QFile::encodeName(incompleteFile).constData(), AT_FDCWD,
                    QFile::encodeName(target).constData(), RENAME_NOREPLACE) != 0)
        return {std::nullopt, failure(errno)};
    syncFolder(m_dir);
    return {target, std::nullopt};
}

} // namespace jobs
