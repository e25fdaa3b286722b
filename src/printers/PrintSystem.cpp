// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/PrintSystem.h"

#include "exec/CommandRunner.h"
#include "platform/Diagnostics.h"
#include "platform/PlatformPaths.h"
#include "printers/DeviceListing.h"
#include "printers/PrinterState.h"
#include "printers/QueueCommands.h"
#include "printers/QueueInstall.h"

#include <memory>

namespace printers {

// Runs lpstat, cancel, the queue tools and the vendor backend through the command runner and hands
// their parsed output to callbacks. Listings and status reads are shared: the first caller starts
// the command, later ones wait with it, and all get the same value. A status read can take two
// steps, as a failed or idle first answer leads to a second question before anyone is told.
// Clearing a queue and running a queue tool are not shared, so each call starts its own commands.
PrintSystem::PrintSystem(exec::CommandRunner& runner, QString vendorBackend,
                         std::function<void(const QString&)> diagnostic, std::chrono::milliseconds timeLimit,
                         QObject* parent)
    : QObject(parent), m_runner(runner), m_vendorBackend(std::move(vendorBackend)),
      m_diagnostic(platform::orStandardOutput(std::move(diagnostic))), m_timeLimit(timeLimit)
{}

// True tells the caller that it is the first and must start the command; whoever gets true must
// see to it that the waiters are answered, or later requests would wait for good.
template <typename T> bool PrintSystem::join(Waiters<T>& waiters, QObject* context, std::function<void(const T&)> done)
{
    waiters.list.append({QPointer<QObject>(context), std::move(done)});
    if (waiters.inFlight)
        return false;
    waiters.inFlight = true;
    return true;
}

template <typename T> void PrintSystem::answer(Waiters<T>& waiters, const T& value)
{
    // Taken first: a waiter may ask again, which must start a new command.
    const auto list = std::exchange(waiters.list, {});
    // Cleared before the callbacks run: a request made from inside one would otherwise join a list
    // that no command is going to answer.
    waiters.inFlight = false;
    for (const auto& [context, done] : list) {
        // Looked at just before each call, because an earlier callback may have deleted a later
        // waiter's object.
        if (context && done)
            done(value);
    }
}

void PrintSystem::reportFailure(const QString& what, const exec::CommandResult& result) const
{
    // Only a time-out is written out; other failures show in what the caller makes of the result.
    if (result.timedOut)
        m_diagnostic(platform::diagnosticLine({what, QStringLiteral("gave no answer in time and was stopped")}));
}

void PrintSystem::listPrinters(QObject* context, std::function<void(const QList<PrinterRef>&)> done)
{
    if (!join(m_listing, context, std::move(done)))
        return;
    // A backend started without arguments lists the devices it reaches and exits; a missing one lists nothing.
    m_runner.start(
        m_vendorBackend, {}, this,
        [this](const exec::CommandResult& result) {
            reportFailure(m_vendorBackend, result);
            QList<PrinterRef> printers;
            // No output gives an empty list, and the waiters are still answered with it.
            for (const ListedDevice& device : parseDeviceListing(result.output))
                printers.append(std::make_shared<availablePrinter>(device.name, device.uri, device.internalName));
            // Sent before the waiters are answered, so directly connected slots know the device
            // IDs by the time the printers arrive.
            emit deviceIdsListed(deviceIdsOfListing(result.output));
            answer(m_listing, printers);
        },
        m_timeLimit);
}

void PrintSystem::status(const QString& queue, QObject* context, std::function<void(const PrinterStatus&)> done)
{
    // Waiters are kept per queue: two requests for one queue share a command, while another queue
    // gets its own.
    if (!join(m_status[queue], context, std::move(done)))
        return;
    m_runner.start(
        QString::fromLatin1(platform::fixed::lpstatByName), {QStringLiteral("-p"), queue}, this,
        [this, queue](const exec::CommandResult& result) {
            reportFailure(QStringLiteral("lpstat -p ") + queue, result);
            // Output with a failed exit means lpstat ran but could not tell of the queue; whether
            // the scheduler runs decides what that means. With no output at all there is nothing
            // to tell apart, and the state comes from queueStatus.
            if (result.output && !result.succeeded()) {
                checkScheduler(queue);
                return;
            }
            const PrinterStatus status = queueStatus(result.output);
            if (status.state == PrinterState::Idle) {
                // Nobody is answered yet. The queue's entry stays in flight, so requests arriving
                // during this second step join it too.
                checkHeldJobs(queue);
                return;
            }
            answerStatus(queue, status);
        },
        m_timeLimit);
}

void PrintSystem::checkScheduler(const QString& queue)
{
    m_runner.start(
        QString::fromLatin1(platform::fixed::lpstatByName), {QStringLiteral("-r")}, this,
        [this, queue](const exec::CommandResult& result) {
            reportFailure(QStringLiteral("lpstat -r"), result);
            answerStatus(queue, PrinterStatus(failedQueueState(result.output)));
        },
        m_timeLimit);
}

void PrintSystem::checkHeldJobs(const QString& queue)
{
    if (m_jobReader) {
        // One request to the scheduler costs a fraction of an lpstat run, and a burst of jobs reads the status often.
        m_jobReader(queue, this, [this, queue](const std::optional<QList<CupsJob>>& jobs) {
            // Without an answer, or without a held job among those listed, the queue is reported
            // as idle.
            const std::optional<QString> held = jobs ? heldJobReason(*jobs) : std::nullopt;
            answerStatus(queue, held ? PrinterStatus(PrinterState::Held, *held) : PrinterStatus(PrinterState::Idle));
        });
        return;
    }
    m_runner.start(
        QString::fromLatin1(platform::fixed::lpstatByName), {QStringLiteral("-l"), QStringLiteral("-o"), queue}, this,
        [this, queue](const exec::CommandResult& result) {
            reportFailure(QStringLiteral("lpstat -l -o ") + queue, result);
            // Jobs that cannot be listed leave the queue as idle as lpstat -p said.
            const std::optional<QString> held = result.succeeded() ? heldJobReason(*result.output) : std::nullopt;
            answerStatus(queue, held ? PrinterStatus(PrinterState::Held, *held) : PrinterStatus(PrinterState::Idle));
        },
        m_timeLimit);
}

void PrintSystem::answerStatus(const QString& queue, const PrinterStatus& status)
{
    // Moved out first: the table may grow while the waiters run.
    Waiters<PrinterStatus> waiters = m_status.take(queue);
    // With the entry gone from the table, a waiter that asks for the same queue again makes a
    // fresh one and starts a new command.
    answer(waiters, status);
}

void PrintSystem::isInstalled(const QString& queue, QObject* context, std::function<void(bool)> done)
{
    queueListing(context,
                 [queue, done = std::move(done)](const QString& listing) { done(queueListed(listing, queue)); });
}

void PrintSystem::queueListing(QObject* context, std::function<void(const QString&)> done)
{
    // One full listing answers every queue that is asked about meanwhile.
    if (!join<QString>(m_installedListing, context, std::move(done)))
        return;
    m_runner.start(
        QString::fromLatin1(platform::fixed::lpstat), {QStringLiteral("-t")}, this,
        [this](const exec::CommandResult& result) {
            reportFailure(QStringLiteral("lpstat -t"), result);
            // A listing that failed reaches the waiters as an empty text, which they cannot tell
            // from one that was empty.
            answer(m_installedListing, result.output.value_or(QString()));
        },
        m_timeLimit);
}

void PrintSystem::clearQueue(const QString& queue, QObject* context, std::function<void(std::optional<int>)> done)
{
    // The commands run in this object's context, not the caller's: if the caller goes away, the
    // remaining jobs are still cancelled and only the report is dropped.
    QPointer<QObject> caller(context);
    // CUPS lists a queue's jobs, identifier first, with -o; its -P only answers about paper types.
    m_runner.start(
        QString::fromLatin1(platform::fixed::lpstatByName), {QStringLiteral("-o"), queue}, this,
        [this, queue, caller, done = std::move(done)](const exec::CommandResult& listing) {
            reportFailure(QStringLiteral("lpstat -o ") + queue, listing);
            // Absent means the jobs could not be listed. A listing without jobs goes on below and
            // reports 0 at once.
            if (!listing.output) {
                if (caller)
                    done(std::nullopt);
                return;
            }
            const QStringList jobs = jobIdentifiers(*listing.output);
            // One cancel after the other, as a person at the terminal would; the count is reported once all ended.
            auto next = std::make_shared<std::function<void(qsizetype)>>();
            *next = [this, jobs, caller, done, next](qsizetype index) {
                // With two jobs, indexes 0 and 1 each run a cancel and index 2 reports 2. That is
                // the number of jobs listed, whatever each cancel returned.
                if (index == jobs.size()) {
                    if (caller)
                        done(int(jobs.size()));
                    *next = nullptr; // breaks the cycle
                    return;
                }
                m_runner.start(
                    QString::fromLatin1(platform::fixed::cancel), {jobs.at(index)}, this,
                    [next, index](const exec::CommandResult&) {
                        // The result is not looked at, so one job that cannot be cancelled does
                        // not keep the rest from their turn.
                        if (*next)
                            (*next)(index + 1);
                    },
                    exec::controlTimeLimit);
            };
            (*next)(0);
        },
        m_timeLimit);
}

void PrintSystem::runQueueTool(const QString& tool, const QString& queue, QObject* context, std::function<void()> done)
{
    // The callback takes no result: it is told that the tool ended, not whether it worked.
    m_runner.start(
        tool, {queue}, context,
        [this, tool, queue, done = std::move(done)](const exec::CommandResult& result) {
            reportFailure(tool + QLatin1Char(' ') + queue, result);
            done();
        },
        exec::controlTimeLimit);
}

} // namespace printers
