// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/PrinterState.h"
#include "printers/availablePrinter.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace printers {

class PrintSystem;

// Whether the printer of `queue` is in the vendor backend's listing.
bool listed(const QList<PrinterRef>& printers, const QString& queue);

// Decides when the shared printer's status is read, and reads it: on request, soon after a job, and on timers while
// someone watches. One read is in flight at a time; whatever is asked meanwhile is answered by one more read after it.
// A queue read as missing just after the scheduler was not running is read once more before it is told: the scheduler
// may have come up between the two questions of one read.
class StatusMonitor : public QObject
{
    Q_OBJECT

public:
    // What is read, asked again at every read: the shared printer's queue (absent for none), and whether the latest
    // listing holds that queue.
    struct Selection
    {
        std::function<std::optional<QString>()> queue;
        std::function<bool(const QString&)> listedNow;
    };

    // While watched, the status is read every `statusInterval` and the printers are listed every `listingInterval`.
    // The print system's changes are read at once, then at most once per `changeGap` while more come.
    StatusMonitor(PrintSystem& printSystem, Selection selection, std::chrono::milliseconds statusInterval,
                  std::chrono::milliseconds listingInterval, QObject* parent = nullptr,
                  std::chrono::milliseconds changeGap = defaultChangeGap);

    static constexpr std::chrono::milliseconds defaultChangeGap{750};

    // Reads the status; with `rediscover` the printers are listed again first to learn whether the printer is
    // attached, otherwise that comes from the latest listing.
    void read(bool rediscover);
    // Reads once the events of this turn of the event loop are in, however many ask for it.
    void readSoon();
    // Someone looks at the status, or no longer does: the timers run only meanwhile.
    void setWatched(bool watched);
    // The print system says `queue` changed (empty: any queue may have): the shared one is read once, however many
    // changes come in one turn of the event loop, and the changes that follow within the gap are read together
    // once it has passed.
    void queueChanged(const QString& queue);

signals:
    // Every listing the monitor asked for, before the status that follows it.
    void printersListed(const QList<PrinterRef>& printers);
    // The status of the queue still shared when its read ended, with whether the printer is attached.
    void statusRead(const printers::PrinterStatus& status);

private:
    void finish(const QString& queue, PrinterStatus status, bool attached);
    void poll();

    PrintSystem& m_printSystem;
    Selection m_selection;
    bool m_reading = false;
    bool m_again = false;
    bool m_againRediscover = false;
    std::optional<PrinterState> m_lastState; // of the latest status told
    bool m_confirming = false;
    QTimer* m_statusTimer = nullptr;
    QTimer* m_listingTimer = nullptr;
    QTimer* m_soon = nullptr;
    // The scheduler tells of every step of every job, several per job: each would cost a read.
    std::chrono::milliseconds m_changeGap;
    std::optional<std::chrono::steady_clock::time_point> m_changeRead; // when a change was last read
    QTimer* m_changesLater = nullptr;
};

} // namespace printers
