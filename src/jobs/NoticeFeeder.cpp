// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/NoticeFeeder.h"

#include "jobs/PrintService.h"
#include "printers/LiveStatus.h"
#include "printers/StatusReport.h"

#include <utility>

namespace jobs {

// Connects the service's signals to m_notices, which decides whether an event deserves a notice.
// With `this` as the context, the connections end with the feeder.
NoticeFeeder::NoticeFeeder(PrintService& service, Wording wording, JobNotices::Clock clock, QObject* parent)
    : QObject(parent), m_service(service), m_wording(std::move(wording)), m_notices(std::move(clock))
{
    // The setting is asked at each completed job, not once here.
    connect(&service, &PrintService::jobCompleted, this, [this](const QString&, const QString& queue, qint64 bytes) {
        if (m_wording.everyJob())
            give(m_notices.jobReceived(m_wording.printerName(queue), bytes));
    });
    Submissions& submissions = service.submissions();
    // Gives no notice itself; m_notices just learns that a job went through.
    connect(&submissions, &Submissions::jobSubmitted, this, [this] { m_notices.jobPrinted(); });
    // A kept job that fails again may have met another cause.
    connect(&submissions, &Submissions::jobKept, this, &NoticeFeeder::kept);
    // Shares the slot with jobKept: kept() looks up the cause itself and needs nothing from either
    // signal.
    connect(&submissions, &Submissions::submissionFailed, this, &NoticeFeeder::kept);
    // The kept jobs are read as the signal arrives, so the notice reflects what still waits then.
    connect(&submissions, &Submissions::keptJobPrinted, this, [this](const QString&, const QString& queue) {
        give(m_notices.keptJobPrinted(m_wording.printerName(queue), m_service.keptJobs()));
    });
    connect(&submissions, &Submissions::keptJobRemoved, this,
            [this](const QString&, const QString& reason) { give(m_notices.keptJobRemoved(reason)); });
}

void NoticeFeeder::queueStateChanged(const QString& queue, printers::PrinterState before, printers::PrinterState after,
                                     const QString& message, bool asked)
{
    give(m_notices.queueStateChanged(m_wording.printerName(queue), before, after, message, asked));
}

void NoticeFeeder::printerProblem(const QString& queue, printers::PrinterProblem problem)
{
    give(m_notices.printerProblem(m_wording.printerName(queue), problem));
}

void NoticeFeeder::queueResumed(const QString& queue)
{
    give(m_notices.queueResumed(m_wording.printerName(queue)));
}

void NoticeFeeder::queueMissing(const QString& queue)
{
    give(m_notices.queueMissing(m_wording.printerName(queue)));
}

// Has to be called once for each pair: a second call with the same objects would connect again and
// run each slot twice per signal.
void NoticeFeeder::follow(const printers::StatusReport& report, const printers::LiveStatus& live)
{
    connect(&report, &printers::StatusReport::queueMissing, this, &NoticeFeeder::queueMissing);
    connect(&report, &printers::StatusReport::queueStateChanged, this, &NoticeFeeder::queueStateChanged);
    connect(&live, &printers::LiveStatus::problemAppeared, this, &NoticeFeeder::printerProblem);
    connect(&live, &printers::LiveStatus::resumed, this, &NoticeFeeder::queueResumed);
}

void NoticeFeeder::listenFailed(quint16 port, const QString& error)
{
    give(m_notices.listenFailed(port, error));
}

// The notices all leave through here; an absent one means there is nothing to tell, and no signal
// is sent.
void NoticeFeeder::give(const std::optional<Notice>& notice)
{
    if (notice)
        emit this->notice(*notice);
}

// Without a cause from the service nothing is told, as when a failed job was dropped and none is
// waiting.
void NoticeFeeder::kept()
{
    if (const std::optional<KeptCause> cause = m_service.keptCause())
        give(m_notices.jobKept(cause->kind, m_wording.printerName(cause->queue)));
}

} // namespace jobs
