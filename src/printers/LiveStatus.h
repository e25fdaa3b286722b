// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/PrinterProblems.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace platform {
class HotPlug;
} // namespace platform

namespace printers {

class PrintSystem;
class PrintSystemWatch;
class StatusMonitor;
class StatusReport;

// The shared printer's status kept live: the scheduler's signals where a bus carries them, the reads they and the
// jobs set off, what the status display says of each read, and, once asked, the printer's problems and the stops
// after a printer error undone.
class LiveStatus : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The bus the scheduler sends its signals on: absent for the system bus, empty for none, and then every job
        // asks for a read of its own.
        std::optional<QString> busAddress;
        // While watched: how often the status is read, and how often the vendor backend lists printers.
        std::chrono::milliseconds statusInterval{std::chrono::seconds(4)};
        std::chrono::milliseconds listingInterval{std::chrono::seconds(20)};
        std::function<void(const QString&)> diagnostic;
    };
    // Asked again at every use: the shared printer's queue (absent for none), whether the latest listing holds a
    // queue, and how many jobs are kept.
    struct Sources
    {
        std::function<std::optional<QString>()> queue;
        std::function<bool(const QString&)> listedNow;
        std::function<int()> keptJobs;
    };

    LiveStatus(PrintSystem& printSystem, Sources sources, Options options, QObject* parent = nullptr);

    // Absent without a bus.
    PrintSystemWatch* watch() const { return m_watch; }
    StatusMonitor& monitor() const { return *m_monitor; }
    StatusReport& report() const { return *m_report; }

    // From now on the shared printer's problems are told, and a stop after a printer error is undone once the printer
    // is back. Without a watch there is nothing to read them from.
    void watchProblems(platform::HotPlug& hotPlug);

    // A job went to the print system or ended there: the scheduler's signals tell of that, without them it is read.
    void jobHandedOver();
    // A job failed, was kept or was dropped, which no signal tells of.
    void jobNotHandedOver();
    // The kept jobs changed: while any is kept the watch reads on, and the counts are shown again.
    void keptJobsChanged();
    // Someone looks at the status, or no longer does.
    void setWatched(bool watched);
    // The queue's jobs were cancelled: a cancel of a job that never started is not signalled.
    void queueCleared(const QString& queue);

signals:
    void problemAppeared(const QString& queue, printers::PrinterProblem problem);
    // The queue of a printer that came back was started again; its status is read next.
    void resumed(const QString& queue);

private:
    PrintSystem& m_printSystem;
    Sources m_sources;
    std::function<void(const QString&)> m_diagnostic;
    PrintSystemWatch* m_watch = nullptr;
    StatusMonitor* m_monitor = nullptr;
    StatusReport* m_report = nullptr;
    bool m_problemsWatched = false;
};

} // namespace printers
