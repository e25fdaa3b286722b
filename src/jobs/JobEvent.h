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
    Receiving, // its bytes are arriving
    Waiting,   // complete, waiting for its turn at lpr
    Printing,  // handed to lpr, no answer yet
    Printed,   // lpr took it
    Kept,      // waits in the kept folder for the print system
    Dropped,   // gone without being printed
    Refused,   // a connection closed before anything was read
};

// What the print service tells about one job each time it moves on.
struct JobEvent
{
    quint64 id = 0; // the same for one job through every state, within one run of the service
    JobState state = JobState::Receiving;
    QDateTime time;   // when its connection was accepted, or when a kept job from before was received
    QString host;     // the client's address; empty when unknown
    qint64 bytes = 0; // 0 until the job is complete
    QString queue;    // the queue it went or goes to, once known
    QString reason;   // why it is kept, dropped or refused
    QString keptFile; // while it is kept: the file that holds it, which names it across restarts
};

// The state's word as the list shows and stores it: "receiving", "waiting", "printing", ...
QString jobStateWord(JobState state);
std::optional<JobState> jobStateFromWord(QStringView word);
// Whether nothing more happens to a job in this state.
bool isFinal(JobState state);

} // namespace jobs

Q_DECLARE_METATYPE(jobs::JobEvent)
