// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/LiveStatus.h"

#include "printers/AutoResume.h"
#include "printers/PrintSystem.h"
#include "printers/PrintSystemWatch.h"
#include "printers/StatusMonitor.h"
#include "printers/StatusReport.h"

namespace printers {

namespace {

// Connecting for this long is no longer a moment's wait for a printer that is slow to wake.
constexpr std::chrono::seconds longConnecting(30);

} // namespace

LiveStatus::LiveStatus(PrintSystem& printSystem, Sources sources, Options options, QObject* parent)
    : QObject(parent), m_printSystem(printSystem), m_sources(std::move(sources)), m_diagnostic(options.diagnostic)
{
    if (!options.busAddress || !options.busAddress->isEmpty()) {
        PrintSystemWatch::Options watchOptions;
        watchOptions.busAddress = options.busAddress;
        watchOptions.diagnostic = options.diagnostic;
        m_watch = new PrintSystemWatch(std::move(watchOptions), this);
        m_watch->setObjectName(QStringLiteral("printSystemWatch"));
        // An idle queue's held jobs come from one request of the watch's worker rather than an lpstat run.
        m_printSystem.setJobReader([watch = m_watch](const QString& queue, QObject* context,
                                                     std::function<void(const std::optional<QList<CupsJob>>&)> done) {
            watch->readJobs(queue, context, std::move(done), CupsJobDetail::Unfinished);
        });
    }
    m_monitor = new StatusMonitor(m_printSystem, {m_sources.queue, m_sources.listedNow}, options.statusInterval,
                                  options.listingInterval, this);
    // Shown or hidden: the tray tells of the printer either way.
    if (m_watch)
        connect(m_watch, &PrintSystemWatch::queueChanged, m_monitor, &StatusMonitor::queueChanged);
    m_report = new StatusReport({m_sources.queue, m_sources.keptJobs}, m_watch, this);
    connect(m_monitor, &StatusMonitor::statusRead, m_report, &StatusReport::show);
}

void LiveStatus::watchProblems(platform::HotPlug& hotPlug)
{
    if (!m_watch || m_problemsWatched)
        return;
    m_problemsWatched = true;
    auto* problems = new ProblemWatch(*m_watch, m_sources.queue, longConnecting, this);
    problems->setObjectName(QStringLiteral("printerProblems"));
    connect(m_monitor, &StatusMonitor::statusRead, problems, &ProblemWatch::read);
    connect(problems, &ProblemWatch::problemAppeared, this, &LiveStatus::problemAppeared);
    auto* resume = new AutoResume(m_printSystem, *m_watch, hotPlug, m_sources.queue, m_diagnostic, this);
    connect(problems, &ProblemWatch::printerRead, resume, &AutoResume::printerRead);
    connect(m_monitor, &StatusMonitor::printersListed, resume, &AutoResume::printersListed);
    connect(resume, &AutoResume::resumed, this, [this](const QString& queue) {
        emit resumed(queue);
        // Its own notice says that it prints again.
        m_report->queueChangeAsked();
        // The listing that showed the printer was the resume's own: the panel learns of it with the status.
        m_monitor->read(true);
    });
}

void LiveStatus::jobHandedOver()
{
    // The scheduler's own signals tell of a job's coming and going, once per burst.
    if (!m_watch || !m_watch->listening())
        m_monitor->readSoon();
}

void LiveStatus::jobNotHandedOver()
{
    m_monitor->readSoon();
}

void LiveStatus::keptJobsChanged()
{
    if (m_watch)
        m_watch->setPending(QStringLiteral("kept"), m_sources.keptJobs() > 0);
    m_report->keptJobsChanged();
}

void LiveStatus::setWatched(bool watched)
{
    m_monitor->setWatched(watched);
    if (m_watch)
        m_watch->setPending(QStringLiteral("window"), watched);
}

void LiveStatus::queueCleared(const QString& queue)
{
    if (m_watch)
        m_watch->reread(queue);
}

} // namespace printers
