// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/PrinterState.h"

#include <QCoreApplication>
#include <QStringList>

#include <array>

namespace printers {

namespace {

// The reasons CUPS gives a job it holds back (`lpstat -l` shows them as the job's alerts), in the order we tell of
// them, and what we say when the job carries no status message of its own.
struct HoldReason
{
    QLatin1String keyword;
    QLatin1String text;
    bool ownMessageFirst; // the job's status message says more: the backend's error before a retry
};

const std::array holdReasons{
    HoldReason{QLatin1String("resources-are-not-ready"), QLatin1String("waiting to be retried"), true},
    HoldReason{QLatin1String("cups-held-for-authentication"), QLatin1String("waiting for authentication"), false},
    HoldReason{QLatin1String("job-hold-until-specified"), QLatin1String("on hold until released"), false},
};

std::optional<QString> holdOf(const QString& message, const QStringList& alerts)
{
    for (const HoldReason& reason : holdReasons) {
        if (!alerts.contains(reason.keyword))
            continue;
        if (reason.ownMessageFirst && !message.isEmpty())
            return message;
        return QString(reason.text);
    }
    return std::nullopt;
}

// Words apart by blanks or commas, as the job listing's alert lines put them.
QStringList alertWords(QStringView text)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool apart = i == text.size() || text[i].isSpace() || text[i] == QLatin1Char(',');
        if (apart && start >= 0) {
            words.append(text.sliced(start, i - start).toString());
            start = -1;
        } else if (!apart && start < 0) {
            start = i;
        }
    }
    return words;
}

} // namespace

QString stateText(PrinterState state)
{
    switch (state) {
    case PrinterState::Idle:
        return QCoreApplication::translate("PrinterState", "Idle");
    case PrinterState::Paused:
        return QCoreApplication::translate("PrinterState", "Paused");
    case PrinterState::Offline:
        return QCoreApplication::translate("PrinterState", "Offline");
    case PrinterState::Printing:
        return QCoreApplication::translate("PrinterState", "Printing");
    case PrinterState::Unknown:
        return QCoreApplication::translate("PrinterState", "Unknown");
    case PrinterState::ServiceNotRunning:
        return QCoreApplication::translate("PrinterState", "Print service not running");
    case PrinterState::QueueMissing:
        return QCoreApplication::translate("PrinterState", "Queue missing");
    case PrinterState::Held:
        return QCoreApplication::translate("PrinterState", "Held");
    case PrinterState::Stopped:
        return QCoreApplication::translate("PrinterState", "Stopped");
    }
    return QCoreApplication::translate("PrinterState", "Unknown");
}

PrinterState printerState(const std::optional<QString>& lpstatOutput)
{
    if (!lpstatOutput)
        return PrinterState::Unknown;
    const QString& text = *lpstatOutput;
    // CUPS reports a paused queue as disabled, with the reason (by default "Paused") on the next line.
    if (text.contains(QLatin1String("Paused")) || text.contains(QLatin1String("disabled")))
        return PrinterState::Paused;
    if (text.contains(QLatin1String("idle")))
        return PrinterState::Idle;
    if (text.contains(QLatin1String("offline")))
        return PrinterState::Offline;
    return PrinterState::Printing;
}

QString statusText(const PrinterStatus& status)
{
    const QString word = stateText(status.state);
    //: A printer's state, then the print system's message about it.
    return status.message.isEmpty() ? word
                                    : QCoreApplication::translate("PrinterState", "%1: %2").arg(word, status.message);
}

PrinterStatus queueStatus(const std::optional<QString>& lpstatOutput)
{
    const PrinterState state = printerState(lpstatOutput);
    if (state != PrinterState::Paused)
        return PrinterStatus(state);
    // CUPS writes why a queue is disabled on the indented line after it: "Paused" after a plain cupsdisable, the
    // reason given to cupsdisable -r, or the backend's last message when an error stopped the queue.
    const QStringList lines = lpstatOutput->split(QLatin1Char('\n'));
    if (!lines.first().contains(QLatin1String("disabled")))
        return PrinterStatus(state);
    QStringList reason;
    for (const QString& line : lines.mid(1)) {
        const QString text = line.trimmed();
        if (!text.isEmpty())
            reason.append(text);
    }
    const QString message = reason.join(QLatin1Char(' '));
    if (message.isEmpty() || message == QLatin1String("Paused"))
        return PrinterStatus(state);
    return PrinterStatus(PrinterState::Stopped, message);
}

PrinterState failedQueueState(const std::optional<QString>& schedulerAnswer)
{
    if (!schedulerAnswer)
        return PrinterState::Unknown;
    if (schedulerAnswer->contains(QLatin1String("scheduler is not running")))
        return PrinterState::ServiceNotRunning;
    if (schedulerAnswer->contains(QLatin1String("scheduler is running")))
        return PrinterState::QueueMissing;
    return PrinterState::Unknown;
}

std::optional<QString> heldJobReason(const QString& longJobListing)
{
    // Each job is a line of its own followed by indented lines, among them "Status: …" and "Alerts: …".
    bool inJob = false;
    QString message;
    QStringList alerts;
    for (const QString& line : longJobListing.split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.front().isSpace()) {
            if (inJob) {
                if (auto held = holdOf(message, alerts))
                    return held;
            }
            inJob = true;
            message.clear();
            alerts.clear();
            continue;
        }
        const QString text = line.trimmed();
        if (text.startsWith(QLatin1String("Status:")))
            message = text.mid(7).trimmed();
        else if (text.startsWith(QLatin1String("Alerts:")))
            alerts = alertWords(QStringView(text).mid(7));
    }
    if (inJob)
        return holdOf(message, alerts);
    return std::nullopt;
}

std::optional<QString> heldJobReason(const QList<CupsJob>& unfinished)
{
    for (const CupsJob& job : unfinished) {
        if (auto held = holdOf(job.printerMessage, job.reasons))
            return held;
    }
    return std::nullopt;
}

} // namespace printers
