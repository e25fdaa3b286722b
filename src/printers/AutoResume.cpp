// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/AutoResume.h"

#include "platform/Diagnostics.h"
#include "platform/HotPlug.h"
#include "printers/PrintSystem.h"
#include "printers/PrintSystemWatch.h"
#include "printers/QueueCommands.h"
#include "printers/StatusMonitor.h"

#include <algorithm>
#include <utility>

namespace printers {

namespace {

// What the scheduler says of a queue it stopped for a backend's failure, when the backend said nothing itself.
const QLatin1String backendErrorText("Printer stopped due to backend errors; please consult the error_log file for "
                                     "details.");

} // namespace

// Tests the signs of a stop in turn, and the first that points to a person pausing the queue
// answers false. Example: the queue was printing, job 12 is pending with the reason
// "printer-stopped" and the printer message "Out of paper". A queue message of "Out of paper", or
// none, gives true; "Paused" gives false before the jobs are even looked at.
bool stoppedAfterPrinterError(const CupsPrinter& printer, bool wasPrinting, const QList<CupsJob>& jobs)
{
    if (printer.state != CupsPrinterState::Stopped || !wasPrinting)
        return false;
    if (printer.message == QLatin1String("Paused"))
        return false;
    // A finished job can still carry old reasons, so it must not count as printing or as waiting
    // for the printer.
    const auto unfinished = [](const CupsJob& job) { return !isFinal(job.state); };
    if (std::any_of(jobs.begin(), jobs.end(), [&](const CupsJob& job) {
            return unfinished(job) && job.reasons.contains(QLatin1String("job-printing"));
        }))
        return false;
    // The job that printed went back to wait; the others of a stopped queue say so too, and the oldest printed first.
    const auto stopped = std::find_if(jobs.begin(), jobs.end(), [&](const CupsJob& job) {
        return unfinished(job) && job.reasons.contains(QLatin1String("printer-stopped"));
    });
    // Without a waiting job there is no backend message to compare with, and `stopped` could not
    // be dereferenced below.
    if (stopped == jobs.end())
        return false;
    return printer.message.isEmpty() || printer.message == backendErrorText ||
           printer.message == stopped->printerMessage;
}

// The print system and the watch are kept by reference and must outlive this object. The shared
// queue is asked for through `queue` at each step, so a change of it between an event and its
// answer is noticed.
AutoResume::AutoResume(PrintSystem& printSystem, PrintSystemWatch& watch, platform::HotPlug& hotPlug,
                       std::function<std::optional<QString>()> queue, std::function<void(const QString&)> diagnostic,
                       QObject* parent)
    : QObject(parent), m_printSystem(printSystem), m_watch(watch), m_queue(std::move(queue)),
      m_diagnostic(platform::orStandardOutput(std::move(diagnostic)))
{
    // A job can start and fail between two reads of the printer. Noting its start here lets
    // judge() know that the queue printed although no read showed it processing.
    connect(&watch, &PrintSystemWatch::jobStarted, this, [this](const QString& started) {
        if (m_queue() == started)
            m_printingQueue = started;
    });
    connect(&hotPlug, &platform::HotPlug::usbChanged, this, &AutoResume::usbChanged);
}

void AutoResume::printerRead(const QString& queue, const CupsPrinter& printer)
{
    // Only the queue being read now may be started again, so a stop noted for another one is
    // forgotten.
    if (m_stopped && m_stopped != queue)
        m_stopped.reset();
    switch (printer.state) {
    case CupsPrinterState::Processing:
        m_printingQueue = queue;
        // Started again, by the user or by us.
        m_stopped.reset();
        break;
    case CupsPrinterState::Idle:
        // The printing ended without a stop, so a later stop must not be put down to that job.
        m_printingQueue.reset();
        m_stopped.reset();
        break;
    case CupsPrinterState::Stopped:
        // Once a stop is noted, further reads of the same stopped queue need no new judgement.
        if (!m_stopped)
            judge(queue, printer);
        break;
    }
}

void AutoResume::judge(const QString& queue, const CupsPrinter& printer)
{
    // Taking the mark also clears it, so a second read of the same stop, while the job list is
    // still awaited, ends here. A mark for another queue compares unequal and counts as not
    // printing.
    const bool wasPrinting = std::exchange(m_printingQueue, std::nullopt) == queue;
    if (!wasPrinting)
        return;
    // The verdict compares the waiting job's printer message, which a brief read leaves empty.
    m_watch.readJobs(
        queue, this,
        [this, queue, printer](const std::optional<QList<CupsJob>>& jobs) {
            // The answer arrives later: the shared queue may have changed by then, and without a
            // job list nothing shows who stopped it. In both cases the queue stays as it is.
            if (!jobs || m_queue() != queue || !stoppedAfterPrinterError(printer, true, *jobs))
                return;
            m_stopped = queue;
            // Evidence from before the stop does not count: a listing without the printer or a USB
            // event has to follow it.
            m_mayBeBack = false;
            m_diagnostic(platform::diagnosticLine(
                {QStringLiteral("queue"), queue,
                 QStringLiteral("stopped by the print system after a printer error - it is started again when the "
                                "printer is listed again")}));
        },
        CupsJobDetail::Whole);
}

void AutoResume::usbChanged()
{
    if (!m_stopped)
        return;
    // Set before the listing is asked for, because printersListed() acts on a listed printer only
    // when this is set. The event may concern any USB device; the listing decides whether the
    // printer is there.
    m_mayBeBack = true;
    m_printSystem.listPrinters(this, [this](const QList<PrinterRef>& printers) { printersListed(printers); });
}

void AutoResume::printersListed(const QList<PrinterRef>& printers)
{
    // While a resume command is under way, further listings must not start a second one.
    if (!m_stopped || m_resuming)
        return;
    if (m_queue() != m_stopped) {
        m_stopped.reset();
        return;
    }
    if (!listed(printers, *m_stopped)) {
        m_mayBeBack = true;
        return;
    }
    // The printer has been listed ever since the stop and no USB event came, so nothing suggests
    // that the error has passed.
    if (!m_mayBeBack)
        return;
    // The stop is forgotten before the command runs, so a new stop can be noted on its own.
    const QString queue = *std::exchange(m_stopped, std::nullopt);
    m_resuming = true;
    m_printSystem.runQueueTool(queueTool(QueueAction::Resume), queue, this, [this, queue] {
        m_resuming = false;
        m_diagnostic(platform::diagnosticLine(
            {QStringLiteral("queue"), queue,
             QStringLiteral("started again: the printer is listed again after the print system stopped it")}));
        emit resumed(queue);
    });
}

} // namespace printers
