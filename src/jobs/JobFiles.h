// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <set>

namespace jobs {

// The first free job file name in `dir` (which ends with "/"): tmpPrint.txt, then tmpPrint1.txt, tmpPrint2.txt, ...
// Anything standing at a name, a folder or a dangling symlink included, makes it taken.
QString nextJobFileName(const QString& dir);

// Whether `name` is one of the names nextJobFileName() gives.
bool isJobFileName(const QString& name);

// The job file names of one spool folder that this process holds, so that the first free one is known without asking
// the file system name by name. The folder is listed once, at construction: whatever stands at a name then is held.
class JobNames
{
public:
    explicit JobNames(QString dir);

    // The first name not held, as nextJobFileName() would find it in a folder holding just those.
    QString firstFree() const;
    // Moves `file` to `path` (from firstFree()) without replacing anything; when something already stands there,
    // that name is held from now on and `path` becomes the next free one. False with errno set when it fails.
    bool moveInto(const QString& file, QString& path);
    // The name is free again: its file is gone. Paths that are no job names of the folder are ignored.
    void release(const QString& path);
    bool holds(const QString& path) const;
    // How many times the file system was asked about a name.
    quint64 checks() const { return m_checks; }

private:
    // tmpPrint.txt is 0, tmpPrintN.txt is N; -1 for anything else.
    qint64 numberOf(const QString& path) const;
    QString pathOf(qint64 number) const;

    QString m_dir;
    std::set<qint64> m_held;
    qint64 m_free = 0; // the smallest number not held
    quint64 m_checks = 0;
};

// Whether `text` holds the digits 0-9 and nothing else; an empty text does.
bool onlyDigits(QStringView text);

// The hidden name of a job while it is being received.
inline constexpr const char* partialJobPrefix = ".job-";

// Where kept jobs wait when the app was given no folder for them: a folder in the spool, gone after a restart.
QString keptFolderFor(const QString& spoolDir, const QString& keptDir);

// A job file is marked once it is handed to lpr, in a hidden folder beside it, until lpr has failed or the file is
// gone: a printed job whose file could not be removed keeps its mark. The mark tells the queue, when the hand-over
// began and, once the scheduler has said, the job's number there, so that a start can ask the print system whether a
// marked file found then reached it. Marking is best effort.
void markHandedOver(const QString& file, const QString& queue = {}, const QDateTime& began = {});
// The scheduler queued job `id` of ours on the mark's queue while its lpr ran.
void addHandedOverJobId(const QString& file, int id);
// lpr said the print system has the job: whatever the print system says later, it is never sent again.
void markLprSucceeded(const QString& file);
// Job `id` is about to be cancelled by the app itself, so that a start finding it cancelled sends the file again.
void markCancelledByUs(const QString& file, int id);
void unmarkHandedOver(const QString& file);
bool isMarkedHandedOver(const QString& file);

// What a hand-over mark tells.
struct HandOver
{
    QString queue;
    // Invalid in a mark that tells nothing more than the hand-over itself, as the former marks did.
    QDateTime began;
    QList<int> printJobIds;
    QList<int> cancelledByUs;
    bool lprSucceeded = false;
    bool removalFailureTold = false;
};
// Absent when the file has no mark.
std::optional<HandOver> readHandOver(const QString& file);
// A hand-over whose lpr failed after the scheduler had queued a job of ours on its queue, where the scheduler could
// not say then what it holds of that job (it was stopping): the job may be whole there and print all the same.
struct FailedHandOver
{
    HandOver handOver; // the queue, when it began, the numbers the scheduler told meanwhile
    QString title;     // the job file's name then, which the scheduler titles the job by
};
// A kept job with such a hand-over behind it is marked with it in a third hidden folder beside it, so that a later
// start too asks the scheduler about that job before sending the file again. Best effort, as the other marks.
void markFailedHandOver(const QString& file, const FailedHandOver& failed);
void unmarkFailedHandOver(const QString& file);
std::optional<FailedHandOver> readFailedHandOver(const QString& file);
QString failedHandOverFolder(const QString& dir);

// A marked file that could not be removed at a start says so once: its mark remembers that it did.
void markRemovalFailureTold(const QString& file);
bool isRemovalFailureTold(const QString& file);
// The marker folder of `dir` (which ends with "/").
QString handedOverFolder(const QString& dir);

// A whole job that a start could not move into the kept folder stays in the spool, marked in another hidden folder
// beside it, so that the service takes it for a job of its own to print rather than for someone else's file.
void markLeftInSpool(const QString& file);
void unmarkLeftInSpool(const QString& file);
bool isMarkedLeftInSpool(const QString& file);
QString leftInSpoolFolder(const QString& dir);

} // namespace jobs
