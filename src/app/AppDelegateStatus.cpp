// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the status display — the status monitor's reads, shown in the main window and the tray.

#include "app/AppDelegate.h"
#include "jobs/PrintService.h"
#include "printers/PrinterState.h"
#include "printers/StatusMonitor.h"
#include "ui/MainWindow.h"
#include "ui/StatusDisplay.h"

// Keeps the status in the window and the tray up to date. Job signals from listenSocket ask the
// status monitor for a read, and each statusRead signal brings the result to showStatus(), which
// updates the window first and the tray after it. The monitor is built by statusMonitor() on first
// use, and the printers it lists go to setAvailablePrinters(). listenSocket must exist before
// setUpLiveStatus() runs, since its submissions are reached through it.
void AppDelegate::setUpLiveStatus()
{
    const auto refreshSoon = [this] { statusMonitor().readSoon(); };
    connect(listenSocket, &jobs::PrintService::jobCompleted, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::jobSubmitted, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::submissionFailed, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::jobKept, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::jobDropped, this, refreshSoon);
}

printers::StatusMonitor& AppDelegate::statusMonitor()
{
    if (m_statusMonitor)
        return *m_statusMonitor;
    // Functions rather than values, so that each call sees the selection and the list of that
    // moment, not those from when the monitor was built.
    printers::StatusMonitor::Selection selection{
        [this]() -> std::optional<QString> {
            if (!selectedPrinter)
                return std::nullopt;
            return selectedPrinter->internalName;
        },
        [this](const QString& internalName) { return printers::listed(availablePrinters, internalName); }};
    // The delegate is the parent and deletes the monitor. m_printSystem is dereferenced here, so
    // it must be set before the first status read.
    m_statusMonitor = new printers::StatusMonitor(*m_printSystem, std::move(selection), m_services.statusInterval,
                                                  m_services.listingInterval, this);
    connect(m_statusMonitor, &printers::StatusMonitor::printersListed, this,
            [this](const QList<PrinterRef>& printers) { setAvailablePrinters(printers); });
    connect(m_statusMonitor, &printers::StatusMonitor::statusRead, this, &AppDelegate::showStatus);
    return *m_statusMonitor;
}

void AppDelegate::refreshStatus(bool rediscover)
{
    statusMonitor().read(rediscover);
}

void AppDelegate::showStatus(const printers::PrinterStatus& status)
{
    // The queue's own states say which way the button goes next; the others leave it as it was.
    if (const std::optional<printers::QueueAction> action = printers::offeredQueueAction(status.state)) {
        // Kept even without a window, because the tray menu takes its action from here.
        m_offeredQueueAction = *action;
        if (window)
            window->setOfferedQueueAction(*action);
    }
    // A status with nothing to show ends here: the window's text and the tray keep what they had,
    // though the offered action above may have changed.
    const std::optional<ui::StatusShown> shown = ui::statusShown(status);
    if (!shown)
        return;
    if (window) {
        window->setQueueActionEnabled(shown->queueActionEnabled);
        window->setStatus(shown->image, shown->text);
    }
    // After the panel's button, whose state the tray's menu copies.
    m_trayStatus = std::pair(shown->state, shown->text);
    showTrayState();
}
