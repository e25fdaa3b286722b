// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/PrinterState.h"
#include "printers/QueueCommands.h"

#include <QBasicTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace printers {

class PrintSystemWatch;

// The three status indicators: green, yellow and red dots.
enum class StatusImage {
    Available,
    PartiallyAvailable,
    Unavailable,
};

// What the status display shows for a status read: the text, the dot, whether the pause/resume button can be
// pressed, and the state the tray tells of.
struct StatusShown
{
    QString text;
    StatusImage image = StatusImage::Unavailable;
    bool queueActionEnabled = false;
    PrinterState state = PrinterState::Unknown;
};

// Absent where what was shown stays: while the printer prints, and when the print system gave no answer.
std::optional<StatusShown> statusShown(const PrinterStatus& status);

// The status text with what waits on the print system counted after it: jobs in the queue, kept jobs.
QString withWaiting(const QString& text, int inQueue, int kept);

// What the status display and the tray say of the shared printer, from the status reads and the counts of what waits
// on the print system, and which notices a change of the status shown sets off.
class StatusReport : public QObject
{
    Q_OBJECT

public:
    // Asked again at every use: the shared printer's queue (absent for none), and how many jobs are kept.
    struct Sources
    {
        std::function<std::optional<QString>()> queue;
        std::function<int()> keptJobs;
    };

    // Without a `watch` the jobs in the queue are not counted.
    StatusReport(Sources sources, PrintSystemWatch* watch, QObject* parent = nullptr);

    // Every status read goes through here.
    void show(const PrinterStatus& status);
    // The kept jobs may have changed: the counts are shown again when they did.
    void keptJobsChanged();
    // The user asked for a pause or a resume: the change that follows is told of by no notice.
    void queueChangeAsked() { m_queueChangeAsked = true; }

    // Which way the pause/resume button goes, from the last status shown.
    QueueAction offeredQueueAction() const { return m_offeredQueueAction; }
    // The last status shown with its counts, absent until the first.
    const std::optional<std::pair<PrinterState, QString>>& trayStatus() const { return m_trayStatus; }

signals:
    // In this order for a status read; the last two also when only the counts change.
    void queueActionOffered(printers::QueueAction action);
    void queueCreationOffered(bool offered);
    void queueActionEnabled(bool enabled);
    void queueMissing(const QString& queue);
    void queueStateChanged(const QString& queue, printers::PrinterState before, printers::PrinterState after,
                           const QString& message, bool asked);
    void statusChanged(printers::StatusImage image, const QString& text);
    // After the panel's status, whose button the tray's menu copies.
    void trayStatusChanged();

private:
    void countQueuedJobsSoon();
    void countQueuedJobs();
    void showCounts();
    void timerEvent(QTimerEvent* event) override;

    Sources m_sources;
    PrintSystemWatch* m_watch = nullptr;
    QueueAction m_offeredQueueAction = QueueAction::Pause;
    // The last status shown, before what waits is counted after it; and the counts, jobs in the queue and kept.
    std::optional<std::pair<PrinterState, QString>> m_shownStatus;
    std::optional<StatusImage> m_shownImage;
    std::optional<std::pair<PrinterState, QString>> m_trayStatus;
    int m_queuedJobs = 0;
    // The scheduler tells of every job queued and every step of ours: the jobs are counted at the first, then at most
    // once per gap while more come, one count at a time.
    std::optional<std::chrono::steady_clock::time_point> m_countedAt;
    bool m_counting = false;
    bool m_countAgain = false;
    QBasicTimer m_countLater;
    int m_keptShown = 0;
    bool m_queueChangeAsked = false;
};

} // namespace printers
