// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/PrinterState.h"
#include "printers/availablePrinter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace exec {
class CommandRunner;
struct CommandResult;
} // namespace exec

namespace printers {

// The print system and the vendor backend as the panel uses them: listings, status and queue control, each run
// without waiting. A request while the same one is in flight joins it instead of starting another command, so a
// stalled scheduler costs one stuck command, not one per click.
class PrintSystem : public QObject
{
    Q_OBJECT

public:
    // Listings and status reads that take longer than `timeLimit` are stopped and count as no answer.
    PrintSystem(exec::CommandRunner& runner, QString vendorBackend, std::function<void(const QString&)> diagnostic,
                std::chrono::milliseconds timeLimit, QObject* parent = nullptr);

    // The printers the vendor backend lists now, in its order; none when it is missing, fails or hangs.
    void listPrinters(QObject* context, std::function<void(const QList<PrinterRef>&)> done);
    // The status of one queue: a failed read tells a stopped scheduler from a missing queue, and an idle queue whose
    // jobs are held is Held. Unknown when the print system gives no answer in time.
    void status(const QString& queue, QObject* context, std::function<void(const PrinterStatus&)> done);
    // Whether the print system has a queue of that name.
    void isInstalled(const QString& queue, QObject* context, std::function<void(bool)> done);
    // The print system's full status listing (`lpstat -t`), empty when it gives none.
    void queueListing(QObject* context, std::function<void(const QString&)> done);
    // Cancels every job of the queue; `done` gets how many were cancelled, or absent when the jobs could not be listed.
    void clearQueue(const QString& queue, QObject* context, std::function<void(std::optional<int>)> done);
    // Lists a queue's unfinished jobs with what the printer said of each, absent when the scheduler gave no answer.
    using JobReader = std::function<void(const QString& queue, QObject* context,
                                         std::function<void(const std::optional<QList<CupsJob>>&)> done)>;
    // From now on an idle queue's held jobs are asked of the scheduler through `reader`, not of lpstat.
    void setJobReader(JobReader reader) { m_jobReader = std::move(reader); }
    // Runs the pause or resume tool on the queue.
    void runQueueTool(const QString& tool, const QString& queue, QObject* context, std::function<void()> done);

signals:
    // After every listing: the device ID of each listed device that gives one, by device URI.
    void deviceIdsListed(const QHash<QString, QString>& ids);

private:
    template <typename T> struct Waiters
    {
        QList<QPair<QPointer<QObject>, std::function<void(const T&)>>> list;
        bool inFlight = false;
    };
    template <typename T> static bool join(Waiters<T>& waiters, QObject* context, std::function<void(const T&)> done);
    template <typename T> static void answer(Waiters<T>& waiters, const T& value);

    void reportFailure(const QString& what, const exec::CommandResult& result) const;
    void checkScheduler(const QString& queue);
    void checkHeldJobs(const QString& queue);
    void answerStatus(const QString& queue, const PrinterStatus& status);

    exec::CommandRunner& m_runner;
    QString m_vendorBackend;
    std::function<void(const QString&)> m_diagnostic;
    std::chrono::milliseconds m_timeLimit;
    Waiters<QList<PrinterRef>> m_listing;
    QHash<QString, Waiters<PrinterStatus>> m_status;
    Waiters<QString> m_installedListing;
    JobReader m_jobReader;
};

} // namespace printers
