// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/StatusReport.h"

#include "printers/CupsJobs.h"
#include "printers/PrintSystemWatch.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimerEvent>

#include <algorithm>

namespace printers {

namespace {

// As the status monitor's gap between reads of the print system's changes.
constexpr std::chrono::milliseconds countGap{750};

} // namespace

std::optional<StatusShown> statusShown(const PrinterStatus& status)
{
    // The print system still calls an unplugged printer idle, so discovery has the last word on the queue's own
    // states; without a scheduler or a queue there is nothing to plug in first.
    const bool queueAnswered =
        status.state != PrinterState::ServiceNotRunning && status.state != PrinterState::QueueMissing;
    if (!status.attached && queueAnswered)
        return StatusShown{stateText(PrinterState::Offline), StatusImage::Unavailable, false, PrinterState::Offline};
    const QString text = statusText(status);
    switch (status.state) {
    case PrinterState::Idle:
        return StatusShown{text, StatusImage::Available, true, status.state};
    case PrinterState::Paused:
    // The queue itself runs: it can be paused; the jobs wait for a release or a retry.
    case PrinterState::Held:
        return StatusShown{text, StatusImage::PartiallyAvailable, true, status.state};
    case PrinterState::Offline:
        return StatusShown{text, StatusImage::PartiallyAvailable, false, status.state};
    case PrinterState::Stopped:
        // Nothing prints until the queue is started again, which is what the resume tool does.
        return StatusShown{text, StatusImage::Unavailable, true, status.state};
    case PrinterState::ServiceNotRunning:
    case PrinterState::QueueMissing:
        return StatusShown{text, StatusImage::Unavailable, false, status.state};
    case PrinterState::Printing:
    case PrinterState::Unknown:
        break;
    }
    return std::nullopt;
}

QString withWaiting(const QString& text, int inQueue, int kept)
{
    QStringList waiting;
    if (inQueue > 0)
        waiting.append(inQueue == 1 ? QCoreApplication::translate("ui", "1 job in the queue")
                                    : QCoreApplication::translate("ui", "%1 jobs in the queue").arg(inQueue));
    if (kept > 0)
        waiting.append(kept == 1 ? QCoreApplication::translate("ui", "1 kept job")
                                 : QCoreApplication::translate("ui", "%1 kept jobs").arg(kept));
    if (waiting.isEmpty())
        return text;
    return text + QStringLiteral(" \u00b7 ") + waiting.join(QStringLiteral(", "));
}

StatusReport::StatusReport(Sources sources, PrintSystemWatch* watch, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_watch(watch)
{
    if (!m_watch)
        return;
    // A job queued on a paused queue, or one of ours that moved on, changes the count of what waits, if not the status.
    connect(m_watch, &PrintSystemWatch::jobQueued, this, [this](const QString& queue) {
        if (m_sources.queue() == queue)
            countQueuedJobsSoon();
    });
    connect(m_watch, &PrintSystemWatch::jobChanged, this, [this](const CupsJob& job) {
        if (m_sources.queue() == job.queue)
            countQueuedJobsSoon();
    });
}

void StatusReport::show(const PrinterStatus& status)
{
    // The queue's own states say which way the button goes next; the others leave it as it was.
    if (const std::optional<QueueAction> action = printers::offeredQueueAction(status.state)) {
        m_offeredQueueAction = *action;
        emit queueActionOffered(*action);
    }
    const bool offerCreation = offersQueueCreation(status.state);
    emit queueCreationOffered(offerCreation);
    const std::optional<StatusShown> shown = statusShown(status);
    if (!shown)
        return;
    emit queueActionEnabled(shown->queueActionEnabled);
    const std::optional<QString> queue = m_sources.queue();
    if (offerCreation && (!m_shownStatus || !offersQueueCreation(m_shownStatus->first)) && queue)
        emit queueMissing(*queue);
    if (m_shownStatus && m_shownStatus->first != shown->state && queue) {
        emit queueStateChanged(*queue, m_shownStatus->first, shown->state, status.message,
                               std::exchange(m_queueChangeAsked, false));
    }
    m_shownStatus = std::pair(shown->state, shown->text);
    m_shownImage = shown->image;
    showCounts();
    countQueuedJobsSoon();
}

void StatusReport::keptJobsChanged()
{
    if (m_sources.keptJobs() != m_keptShown)
        showCounts();
}

void StatusReport::countQueuedJobsSoon()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_countedAt || now - *m_countedAt >= countGap) {
        countQueuedJobs();
        return;
    }
    if (!m_countLater.isActive())
        m_countLater.start(int(std::chrono::ceil<std::chrono::milliseconds>(*m_countedAt + countGap - now).count()),
                           this);
}

void StatusReport::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_countLater.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_countLater.stop();
    countQueuedJobs();
}

void StatusReport::countQueuedJobs()
{
    const std::optional<QString> queue = m_sources.queue();
    if (!m_watch || !queue)
        return;
    if (m_counting) {
        m_countAgain = true;
        return;
    }
    m_counting = true;
    m_countedAt = std::chrono::steady_clock::now();
    m_watch->readJobs(*queue, this, [this, queue](const std::optional<QList<CupsJob>>& jobs) {
        m_counting = false;
        if (std::exchange(m_countAgain, false))
            countQueuedJobsSoon();
        if (!jobs || m_sources.queue() != queue)
            return;
        const int waiting =
            int(std::count_if(jobs->begin(), jobs->end(), [](const CupsJob& job) { return !isFinal(job.state); }));
        if (std::exchange(m_queuedJobs, waiting) != waiting)
            showCounts();
    });
}

void StatusReport::showCounts()
{
    m_keptShown = m_sources.keptJobs();
    if (!m_shownStatus)
        return;
    const QString text = withWaiting(m_shownStatus->second, m_queuedJobs, m_keptShown);
    if (m_shownImage)
        emit statusChanged(*m_shownImage, text);
    m_trayStatus = std::pair(m_shownStatus->first, text);
    emit trayStatusChanged();
}

} // namespace printers
