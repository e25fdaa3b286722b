// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/CupsJobs.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringView>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace printers {

class PrintSystemWatch;

// What a printer may need from the user, as its printer-state-reasons tell.
enum class PrinterProblem {
    OutOfPaper,
    PaperNeeded,
    PaperJam,
    DoorOpen,
    CoverOpen,
    OutOfToner,
    OutOfMarker,
    Offline,
    NotConnecting, // the backend has been connecting to the printer for long
    MissingFilter,
    TrayMissing,
    OutputFull,
};

// The problem one reason keyword tells of; absent for one the user need not hear of. A reason without a suffix counts
// as an error; "-error" and "-warning" are the same problem (the scheduler's own backends say "media-empty-warning"
// for a printer out of paper); a "-report" is information only, except that the printer is offline.
std::optional<PrinterProblem> printerProblem(QStringView reason);

// Follows the reasons of the shared printer and tells of each problem once as it appears, not again while it stays.
// It reads when asked (after each status read, which the scheduler's signals set off), on the watch's worker thread;
// between reads nothing runs, except a single timer while the backend is connecting, to see whether that lasts.
class ProblemWatch : public QObject
{
    Q_OBJECT

public:
    // `queue` names the shared printer's queue at each read (absent for none). A connection lasting
    // `longConnecting` is a problem of its own.
    ProblemWatch(PrintSystemWatch& watch, std::function<std::optional<QString>()> queue,
                 std::chrono::milliseconds longConnecting, QObject* parent = nullptr);

    // Reads the printer once the events of this turn of the event loop are in, however many ask for it.
    void read();

signals:
    void problemAppeared(const QString& queue, printers::PrinterProblem problem);
    // Every answer for the shared queue, before the problems it shows are told.
    void printerRead(const QString& queue, const printers::CupsPrinter& printer);

private:
    void readNow();
    void answered(const QString& queue, const std::optional<CupsPrinter>& printer);
    void followConnecting(const QString& queue, bool connecting);

    PrintSystemWatch& m_watch;
    std::function<std::optional<QString>()> m_queue;
    std::chrono::milliseconds m_longConnecting;
    QTimer* m_soon = nullptr;
    QTimer* m_connecting = nullptr;
    bool m_reading = false;
    bool m_again = false;
    std::optional<QString> m_readQueue; // whose problems m_present holds
    QSet<int> m_present;
    std::optional<std::chrono::steady_clock::time_point> m_connectingSince;
    bool m_connectingTold = false;
};

} // namespace printers
