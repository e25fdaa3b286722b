// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/CupsJobs.h"
#include "printers/availablePrinter.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class HotPlug;
} // namespace platform

namespace printers {

class PrintSystem;
class PrintSystemWatch;

// Whether the print system itself stopped the queue after a printer error, rather than someone pausing it: both read
// "stopped", reason "paused". Only a stop while a job printed counts, when that job went back to wait for the
// printer ("printer-stopped"; a pause while printing leaves it "job-printing") and the queue's message is the
// scheduler's own (none, or its backend-error text) or the backend's word for that job. "Paused" and a reason given
// to cupsdisable -r are the user's.
bool stoppedAfterPrinterError(const CupsPrinter& printer, bool wasPrinting, const QList<CupsJob>& jobs);

// Starts the shared queue again, as "Resume Printer" does, once the print system stopped it after a printer error and
// the vendor backend lists the printer again: after a listing without it, or after a USB device came. A USB event
// asks the vendor backend while nothing else does (the window hidden); nothing polls. A queue the user paused is
// never started by it.
class AutoResume : public QObject
{
    Q_OBJECT

public:
    AutoResume(PrintSystem& printSystem, PrintSystemWatch& watch, platform::HotPlug& hotPlug,
               std::function<std::optional<QString>()> queue, std::function<void(const QString&)> diagnostic,
               QObject* parent = nullptr);

    // Each read of the shared printer, in order.
    void printerRead(const QString& queue, const printers::CupsPrinter& printer);
    // Each listing of the vendor backend's printers.
    void printersListed(const QList<PrinterRef>& printers);

signals:
    // The app started `queue` again.
    void resumed(const QString& queue);

private:
    void judge(const QString& queue, const CupsPrinter& printer);
    void usbChanged();

    PrintSystem& m_printSystem;
    PrintSystemWatch& m_watch;
    std::function<std::optional<QString>()> m_queue;
    std::function<void(const QString&)> m_diagnostic;
    std::optional<QString> m_printingQueue; // a job printed on it since it was last seen idle or stopped
    std::optional<QString> m_stopped;       // stopped by the print system, to be started again
    bool m_mayBeBack = false;               // since then a listing lacked the printer, or a USB device came
    bool m_resuming = false;
};

} // namespace printers
