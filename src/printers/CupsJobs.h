// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace printers {

// A job's state as the scheduler keeps it; the values are IPP's.
enum class CupsJobState {
    Pending = 3,
    Held = 4,
    Processing = 5,
    Stopped = 6,
    Cancelled = 7,
    Aborted = 8,
    Completed = 9,
};

// One job as the scheduler lists it.
struct CupsJob
{
    int id = 0;
    QString queue;
    QString title;
    QString user;
    CupsJobState state = CupsJobState::Pending;
    // job-state-reasons, "none" left out; those of a finished job are often stale, its state is not.
    QStringList reasons;
    // When the scheduler created it, to the second.
    QDateTime created;
    // How many documents it took in: 0 for a job whose upload never ended; -1 when not told.
    int documents = -1;
    // What the printer said while it printed this job (job-printer-state-message); not read for a brief listing.
    QString printerMessage;

    bool operator==(const CupsJob&) const = default;
};

// What tells a job handed to the print system: the title lpr gave it (the job file's name), the user lpr ran as, when
// its lpr started, and the jobs the scheduler said it queued on that queue for that user meanwhile.
struct HandedJob
{
    QString title;
    QString user;
    QDateTime began;
    QList<int> told;
};

// The job a listing shows for a hand-over, and whether one it shows may be it though the listing leaves out what
// would tell (the scheduler lists some finished jobs without their title, time or user).
struct HandedJobMatch
{
    std::optional<CupsJob> job;
    bool unsure = false;
};

// The newest job of the hand-over's title and user queued since it began; where the scheduler lists a job without
// its title, the one number told meanwhile is that job.
HandedJobMatch findHandedJob(const QList<CupsJob>& listed, const HandedJob& handed);
// The number of the job a hand-over made: the one findHandedJob() takes, or, when the scheduler gave no listing, the
// one number told meanwhile.
std::optional<int> handedJobId(const std::optional<QList<CupsJob>>& listed, const HandedJob& handed);

// Whether nothing more happens to a job in this state.
bool isFinal(CupsJobState state);

// The scheduler libcups talks to by default: a socket's path, or a host name.
QString defaultCupsServer();
// The scheduler's socket when `server` is a local one, else empty.
QString cupsSocketPath(const QString& server);

// How much is read of each job. The scheduler keeps a finished job's title, creation time and documents on disk and
// reads them back only when asked for all of a job: a read of every finished job's file.
enum class CupsJobDetail {
    Brief,
    Whole,
    // Only the jobs not yet finished, with what the printer said of each: all in the scheduler's memory.
    Unfinished,
};

// Lists the jobs of `queue` the scheduler at `server` still holds or remembers, finished ones too, through one
// connection that is closed again. It blocks: call it on a worker thread. Absent when the scheduler gave no answer
// (not running, an unknown queue, silent for 10 s).
std::optional<QList<CupsJob>> readCupsJobs(const QString& server, const QString& queue,
                                           CupsJobDetail detail = CupsJobDetail::Brief);

// A printer's state as the scheduler keeps it; the values are IPP's.
enum class CupsPrinterState {
    Idle = 3,
    Processing = 4,
    Stopped = 5,
};

// One queue's printer as the scheduler describes it.
struct CupsPrinter
{
    CupsPrinterState state = CupsPrinterState::Idle;
    // printer-state-reasons as the scheduler has them, suffixes kept, "none" left out.
    QStringList reasons;
    // printer-state-message: the backend's latest word, or why the queue was paused.
    QString message;

    bool operator==(const CupsPrinter&) const = default;
};

// Reads the printer of `queue` at `server` through one connection that is closed again. It blocks, as
// readCupsJobs() does. Absent when the scheduler gave no answer.
std::optional<CupsPrinter> readCupsPrinter(const QString& server, const QString& queue);

// Cancels job `id` at `server`; false when the scheduler did not. It blocks, as readCupsJobs() does.
bool cancelCupsJob(const QString& server, int id);

} // namespace printers

Q_DECLARE_METATYPE(printers::CupsJob)
Q_DECLARE_METATYPE(printers::CupsPrinter)
