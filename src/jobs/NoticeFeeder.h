// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/JobNotices.h"

#include <QObject>
#include <QString>

#include <functional>

namespace printers {
class LiveStatus;
class StatusReport;
} // namespace printers

namespace jobs {

class PrintService;

// Hands the print service's job events to JobNotices and gives out the notices it decides on, naming each printer as
// the user knows it.
class NoticeFeeder : public QObject
{
    Q_OBJECT

public:
    struct Wording
    {
        // Whether the user asked for one notice per received job; asked at every job.
        std::function<bool()> everyJob;
        // The name the user knows the printer of a queue by.
        std::function<QString(const QString& queue)> printerName;
    };

    NoticeFeeder(PrintService& service, Wording wording, JobNotices::Clock clock = &std::chrono::steady_clock::now,
                 QObject* parent = nullptr);

    // Tells of what the status display comes to show, and of the printer's problems and the stops undone.
    void follow(const printers::StatusReport& report, const printers::LiveStatus& live);

    // The job port could not be opened.
    void listenFailed(quint16 port, const QString& error);
    // The status shown for `queue` came to read "Queue missing".
    void queueMissing(const QString& queue);
    // The status shown for `queue` went from `before` to `after`; `asked`: the user asked the app for that change.
    void queueStateChanged(const QString& queue, printers::PrinterState before, printers::PrinterState after,
                           const QString& message, bool asked);

    // The printer of `queue` began to need the user.
    void printerProblem(const QString& queue, printers::PrinterProblem problem);
    // The app resumed `queue` after the print system had stopped it.
    void queueResumed(const QString& queue);

signals:
    void notice(const jobs::Notice& notice);

private:
    void give(const std::optional<Notice>& notice);
    void kept();

    PrintService& m_service;
    Wording m_wording;
    JobNotices m_notices;
};

} // namespace jobs
