// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/PrinterProblems.h"

#include "printers/PrintSystemWatch.h"

#include <QTimer>

#include <array>
#include <utility>

namespace printers {

namespace {

// Turns a printer's state reasons into problems and tells of each when it newly appears. A request
// passes through a zero-length timer to readNow(), which has the watch read the printer, and
// answered() compares the reasons with those of the last answer. A printer that is still
// connecting is handled apart, since it becomes a problem only after lasting long enough. One read
// runs at a time, and what is remembered belongs to one queue and is dropped when another is read.
struct Keyword
{
    QLatin1String keyword;
    PrinterProblem problem;
};

// Compared as whole words once the severity suffix is off. Two keywords may share a problem:
// cover-open and interlock-open together are told as one CoverOpen.
const std::array keywords{
    Keyword{QLatin1String("media-empty"), PrinterProblem::OutOfPaper},
    Keyword{QLatin1String("media-needed"), PrinterProblem::PaperNeeded},
    Keyword{QLatin1String("media-jam"), PrinterProblem::PaperJam},
    Keyword{QLatin1String("door-open"), PrinterProblem::DoorOpen},
    Keyword{QLatin1String("cover-open"), PrinterProblem::CoverOpen},
    Keyword{QLatin1String("interlock-open"), PrinterProblem::CoverOpen},
    Keyword{QLatin1String("toner-empty"), PrinterProblem::OutOfToner},
    Keyword{QLatin1String("marker-supply-empty"), PrinterProblem::OutOfMarker},
    Keyword{QLatin1String("offline"), PrinterProblem::Offline},
    Keyword{QLatin1String("connecting-to-device"), PrinterProblem::NotConnecting},
    Keyword{QLatin1String("cups-missing-filter"), PrinterProblem::MissingFilter},
    Keyword{QLatin1String("input-tray-missing"), PrinterProblem::TrayMissing},
    Keyword{QLatin1String("output-area-full"), PrinterProblem::OutputFull},
};

} // namespace

std::optional<PrinterProblem> printerProblem(QStringView reason)
{
    QStringView base = reason;
    // At most one suffix comes off: "media-jam-error" becomes "media-jam", and a bare "media-jam"
    // stays as it is.
    for (const QLatin1String suffix : {QLatin1String("-error"), QLatin1String("-warning")}) {
        if (base.endsWith(suffix)) {
            base.chop(suffix.size());
            break;
        }
    }
    // Reports are no problems, except that a printer may say it is offline this way:
    // "offline-report" less its last 7 characters is "offline", while "toner-empty-report" gives
    // nothing.
    if (reason.endsWith(QLatin1String("-report"))) {
        if (reason != QLatin1String("offline-report"))
            return std::nullopt;
        base = QStringView(reason).chopped(7);
    }
    for (const Keyword& known : keywords) {
        if (base == known.keyword)
            return known.problem;
    }
    return std::nullopt;
}

ProblemWatch::ProblemWatch(PrintSystemWatch& watch, std::function<std::optional<QString>()> queue,
                           std::chrono::milliseconds longConnecting, QObject* parent)
    : QObject(parent), m_watch(watch), m_queue(std::move(queue)), m_longConnecting(longConnecting)
{
    qRegisterMetaType<CupsPrinter>();
    m_soon = new QTimer(this);
    m_soon->setSingleShot(true);
    m_soon->setInterval(0);
    connect(m_soon, &QTimer::timeout, this, &ProblemWatch::readNow);
    m_connecting = new QTimer(this);
    m_connecting->setObjectName(QStringLiteral("connectingTimer"));
    m_connecting->setSingleShot(true);
    connect(m_connecting, &QTimer::timeout, this, &ProblemWatch::readNow);
}

void ProblemWatch::read()
{
    // Starting a running timer restarts it, so several calls before the event loop turns lead to
    // one read.
    m_soon->start();
}

void ProblemWatch::readNow()
{
    const std::optional<QString> queue = m_queue();
    if (!queue)
        return;
    // Requests during a read collapse into one flag: three of them cause a single further read
    // after the answer.
    if (m_reading) {
        m_again = true;
        return;
    }
    m_reading = true;
    m_watch.readPrinter(
        *queue, this, [this, queue = *queue](const std::optional<CupsPrinter>& printer) { answered(queue, printer); });
}

void ProblemWatch::answered(const QString& queue, const std::optional<CupsPrinter>& printer)
{
    // Cleared for a failed or outdated answer too, otherwise every later read would only set
    // m_again. An answer for a queue no longer current is then dropped.
    m_reading = false;
    // No answer tells nothing: what was there may still be, and is not told again when the scheduler is back.
    if (printer && m_queue() == queue) {
        if (m_readQueue != queue) {
            m_readQueue = queue;
            m_present.clear();
            m_connectingSince.reset();
            m_connectingTold = false;
            m_connecting->stop();
        }
        emit printerRead(queue, *printer);
        QSet<int> now;
        QList<PrinterProblem> appeared;
        bool connecting = false;
        for (const QString& reason : printer->reasons) {
            const std::optional<PrinterProblem> problem = printerProblem(reason);
            if (!problem)
                continue;
            // Kept out of both sets, because being present is not yet enough to tell of it.
            if (*problem == PrinterProblem::NotConnecting) {
                connecting = true;
                continue;
            }
            // The first test drops repeats within this answer, the second what the last answer
            // already had.
            if (!now.contains(int(*problem)) && !m_present.contains(int(*problem)))
                appeared.append(*problem);
            now.insert(int(*problem));
        }
        // Replaced rather than merged, so a problem that goes away and comes back is told again.
        m_present = now;
        for (const PrinterProblem problem : appeared)
            emit problemAppeared(queue, problem);
        followConnecting(queue, connecting);
    }
    // The flag is cleared before reading, so that one request does not cause reads without end.
    if (std::exchange(m_again, false))
        readNow();
}

// Tells of a connection attempt once it has lasted m_longConnecting. With 30000 ms, the first
// sighting starts a 30000 ms timer, a read at 10000 leaves it running, and the read it sets off
// tells of the problem if the reason is still there.
void ProblemWatch::followConnecting(const QString& queue, bool connecting)
{
    if (!connecting) {
        m_connectingSince.reset();
        m_connectingTold = false;
        m_connecting->stop();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!m_connectingSince)
        m_connectingSince = now;
    // Told once per unbroken stretch; only an answer without the reason, or another queue, resets
    // this.
    if (m_connectingTold)
        return;
    const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_connectingSince);
    if (lasted >= m_longConnecting) {
        m_connectingTold = true;
        m_connecting->stop();
        emit problemAppeared(queue, PrinterProblem::NotConnecting);
        return;
    }
    // The reason going away is signalled; its staying is not, so the watch looks once more when it would be long.
    if (!m_connecting->isActive())
        m_connecting->start(m_longConnecting - lasted);
}

} // namespace printers
