// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/KeptCause.h"
#include "platform/Notifications.h"
#include "printers/PrinterProblems.h"
#include "printers/PrinterState.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace jobs {

// One desktop notification: its texts and the icon of the icon theme that goes with it.
struct Notice
{
    QString summary;
    QString body;
    QString icon;
    // An action of its own beside the click, by its name (createQueueAction), and the words on its button.
    QString action = {};
    QString actionLabel = {};

    bool operator==(const Notice&) const = default;
};

// What "Retry now" on a kept job's row did, in the line under the queue buttons: whether it is sent again.
QString retryText(bool trying);

// Gives `notice` to the desktop's notifications, with its action when it has one; without them, to `fallback`.
void deliver(const Notice& notice, platform::Notifications* notifications,
             const platform::Notifications::Fallback& fallback);

// The notice's action that has the selected printer's queue made.
inline constexpr const char* createQueueAction = "create-queue";

// Decides what the user is told about the jobs, and when, so that an outage or a crowd of clients does not flood the
// desktop: a kept cause is told once while it lasts (it lasts until a job prints again), not once per job, and no
// cause is told twice within `interval`. Each event returns the notice to show, if any.
class JobNotices
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds interval{5};

    explicit JobNotices(Clock clock = &std::chrono::steady_clock::now);

    // A whole job arrived for `printer`; told only where the user asked for one notice per job.
    std::optional<Notice> jobReceived(const QString& printer, qint64 bytes);
    // A job was kept, or a kept one failed again, because of `kind` on the queue of `printer`. A missing queue is
    // told as queueMissing() tells it.
    std::optional<Notice> jobKept(KeptCause::Kind kind, const QString& printer);
    // lpr took a job: the print system works again, and each kept cause may be told anew.
    void jobPrinted();
    // lpr took a kept job for `printer`; `stillKept` wait behind it. The last of a backlog of several says that all of
    // them printed.
    std::optional<Notice> keptJobPrinted(const QString& printer, int stillKept);
    // A kept job was removed without printing; `reason` says why, in a few words.
    std::optional<Notice> keptJobRemoved(const QString& reason);
    // The shared queue went from `before` to `after` (`message`: what the print system said): told when it stops
    // printing (paused or stopped, with the reason) and when it prints again; not for a change the user asked for
    // in the app (`asked`).
    std::optional<Notice> queueStateChanged(const QString& printer, printers::PrinterState before,
                                            printers::PrinterState after, const QString& message, bool asked);
    // The shared printer began to need the user for `problem`; each appearance is told, within the interval once.
    std::optional<Notice> printerProblem(const QString& printer, printers::PrinterProblem problem);
    // The app started the queue of `printer` again, which the print system had stopped after a printer error.
    std::optional<Notice> queueResumed(const QString& printer);
    // The status of `printer` came to read "Queue missing": told with the action that makes the queue, once while the
    // cause lasts. A job kept for the missing queue is the same cause, told in the same words.
    std::optional<Notice> queueMissing(const QString& printer);
    // The job port could not be opened, for `error`.
    std::optional<Notice> listenFailed(quint16 port, const QString& error);

private:
    // Whether `cause` may be told now; if so, it counts as told.
    bool due(const QString& cause);

    Clock m_clock;
    QHash<QString, std::chrono::steady_clock::time_point> m_told;
    QSet<QString> m_lasting;  // kept causes told since a job last printed
    bool m_printedDue = true; // a kept job printing is told once after jobs were kept
    int m_backlogPrinted = 0; // kept jobs printed since none was left
};

} // namespace jobs
