// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/StatusMonitor.h"

#include "printers/PrintSystem.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace printers {

// Runs status reads one at a time and tells their results by signal. Timers, change notices and
// direct requests all lead to read(), which asks the print system, and the printer listing too
// when rediscovering, and ends in finish(). There the result is told, dropped or confirmed, and a
// request that came meanwhile starts the next read. m_reading stays set from the question to
// finish(), so each answer has to pass through it.
bool listed(const QList<PrinterRef>& printers, const QString& queue)
{
    return std::any_of(printers.begin(), printers.end(),
                       [&](const PrinterRef& printer) { return printer->internalName == queue; });
}

StatusMonitor::StatusMonitor(PrintSystem& printSystem, Selection selection, std::chrono::milliseconds statusInterval,
                             std::chrono::milliseconds listingInterval, QObject* parent,
                             std::chrono::milliseconds changeGap)
    : QObject(parent), m_printSystem(printSystem), m_selection(std::move(selection)), m_changeGap(changeGap)
{
    m_statusTimer = new QTimer(this);
    m_statusTimer->setObjectName(QStringLiteral("statusRefreshTimer"));
    m_statusTimer->setInterval(statusInterval);
    connect(m_statusTimer, &QTimer::timeout, this, [this] { read(false); });
    // The vendor backend is slower and busier than lpstat: it is asked less often, and only while someone looks.
    m_listingTimer = new QTimer(this);
    m_listingTimer->setObjectName(QStringLiteral("printerListingTimer"));
    m_listingTimer->setInterval(listingInterval);
    connect(m_listingTimer, &QTimer::timeout, this, &StatusMonitor::poll);
    m_soon = new QTimer(this);
    m_soon->setSingleShot(true);
    m_soon->setInterval(0);
    connect(m_soon, &QTimer::timeout, this, [this] { read(false); });
    m_changesLater = new QTimer(this);
    m_changesLater->setObjectName(QStringLiteral("statusChangesTimer"));
    m_changesLater->setSingleShot(true);
    connect(m_changesLater, &QTimer::timeout, this, [this] {
        m_changeRead = std::chrono::steady_clock::now();
        read(false);
    });
}

void StatusMonitor::read(bool rediscover)
{
    const std::optional<QString> queue = m_selection.queue();
    if (!queue)
        return;
    // Waiting requests merge into one, and a wish to rediscover sticks: read(true) followed by
    // read(false) still lists the printers again.
    if (m_reading) {
        m_again = true;
        m_againRediscover = m_againRediscover || rediscover;
        return;
    }
    m_reading = true;
    m_printSystem.status(*queue, this, [this, queue = *queue, rediscover](const PrinterStatus& status) {
        if (!rediscover) {
            finish(queue, status, m_selection.listedNow(queue));
            return;
        }
        m_printSystem.listPrinters(this, [this, queue, status](const QList<PrinterRef>& printers) {
            emit printersListed(printers);
            finish(queue, status, listed(printers, queue));
        });
    });
}

void StatusMonitor::finish(const QString& queue, PrinterStatus status, bool attached)
{
    // Cleared first, since the read() at the end would otherwise only mark itself as waiting.
    m_reading = false;
    const std::optional<QString> now = m_selection.queue();
    // The mark covers a single read, so a second QueueMissing in a row is told and cannot loop.
    const bool confirming = std::exchange(m_confirming, false);
    // After ServiceNotRunning was told, a first QueueMissing emits nothing and leaves m_lastState
    // alone; the repeat runs with m_confirming set, and whatever it finds is told.
    const bool suspect =
        status.state == PrinterState::QueueMissing && m_lastState == PrinterState::ServiceNotRunning && !confirming;
    if (now == queue && suspect) {
        m_confirming = true;
        m_again = true;
    } else if (now == queue) {
        status.attached = attached;
        m_lastState = status.state;
        emit statusRead(status);
    } else if (now) {
        // The choice changed while this one was read: the new printer's is read instead.
        m_again = true;
        m_againRediscover = true;
    }
    if (std::exchange(m_again, false))
        read(std::exchange(m_againRediscover, false));
}

void StatusMonitor::readSoon()
{
    // Starting a pending timer again only restarts it, so several calls in one turn end in one
    // timeout.
    m_soon->start();
}

void StatusMonitor::queueChanged(const QString& queue)
{
    if (!queue.isEmpty() && m_selection.queue() != queue)
        return;
    const auto now = std::chrono::steady_clock::now();
    // With a gap of 750 ms, a change at 0 is read at once; one at 100 starts the timer for 650 ms,
    // one at 300 finds it active, and both are read at 750.
    if (!m_changeRead || now - *m_changeRead >= m_changeGap) {
        m_changeRead = now;
        readSoon();
    } else if (!m_changesLater->isActive()) {
        // Rounded up to whole milliseconds, so the wait is never set shorter than the rest of the
        // gap.
        m_changesLater->start(std::chrono::ceil<std::chrono::milliseconds>(*m_changeRead + m_changeGap - now));
    }
}

void StatusMonitor::setWatched(bool watched)
{
    if (!watched) {
        m_statusTimer->stop();
        m_listingTimer->stop();
        return;
    }
    // A repeated call must not restart the timers, which would push their next timeouts back.
    if (m_statusTimer->isActive())
        return;
    m_statusTimer->start();
    m_listingTimer->start();
    // Whoever starts watching has just been given a fresh printer list: only the queue is read again.
    read(false);
}

void StatusMonitor::poll()
{
    // Through the print system's joined listing, so a listing already on its way serves this too.
    m_printSystem.listPrinters(this, [this](const QList<PrinterRef>& printers) {
        // Told before the read, because read(false) takes attachment from listedNow(), which
        // should by then know this listing.
        emit printersListed(printers);
        read(false);
    });
}

} // namespace printers
