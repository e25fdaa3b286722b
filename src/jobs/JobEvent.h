// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringView>

#include <optional>

namespace jobs {

// Where a job stands. A refused connection is reported as a job of its own that never received anything.
enum class JobState {
    Receiving,   // its bytes are arriving
    Waiting,     // complete, waiting for its turn at lpr
    HandingOver, // handed to lpr, no answer yet
    // lpr took it and the print system's word on it is not known: nothing follows the print system, or the job's
    // number in it could not be learnt
    HandedOver,
    Queued,    // in the print system's queue, waiting to print
    Held,      // the print system holds it back (the reason says why)
    Printing,  // the print system is printing it
    Printed,   // the print system completed it; with nothing following the print system: lpr took it
    Cancelled, // cancelled in the print system
    Stopped,   // the print system stopped it (the reason says why)
    Aborted,   // the print system gave it up (the reason says why)
    Kept,      // waits in the kept folder for the print system
    Dropped,   // gone without being printed
    Refused,   // a connection closed before anything was read
};

// What the print service tells about one job each time it moves on.
struct JobEvent
{
    quint64 id = 0; // the same for one job through every state, within one run of the service
    JobState state = JobState::Receiving;
    QDateTime time;                // when its connection was accepted, or when a kept job from before was received
    QString host;                  // the client's address; empty when unknown
    qint64 bytes = 0;              // 0 until the job is complete
    QString queue;                 // the queue it went or goes to, once known
    QString reason;                // why it is kept, dropped or refused
    QString keptFile;              // while it is kept: the file that holds it, which names it across restarts
    std::optional<int> printJobId; // the print system's number for it, once handed over and learnt
    // Kept for a former printer whose queue is gone: it waits until printed on the shared printer or deleted.
    bool printerGone = false;
};

// The state's word as the list's file stores it: "receiving", "waiting", "printing", ... These are file data, kept
// as they were: "printing" is a job handed to lpr, as the former version wrote it too.
QString jobStateWord(JobState state);
std::optional<JobState> jobStateFromWord(QStringView word);
// The state's word as the list shows it: "waiting" for a job at lpr, "printing" for one the print system prints.
QString jobStateText(JobState state);
// The reason a dropped job carries when the user deleted it, as stored; shown as the user's act.
QString deletedReason();
// What the list shows of a job in `state` for `reason`.
QString jobStateText(JobState state, const QString& reason);
// Whether nothing more happens to a job in this state.
bool isFinal(JobState state);
// Whether the print system has the job, and says what becomes of it.
bool isInPrintSystem(JobState state);

} // namespace jobs

Q_DECLARE_METATYPE(jobs::JobEvent)
