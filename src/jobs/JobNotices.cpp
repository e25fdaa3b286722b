// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JobNotices.h"

#include "jobs/Formats.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <utility>

namespace jobs {

// Turns events about jobs and the print queue into desktop notices, keeps repeats quiet, and hands
// the result to the notification service or a fallback. Most events build a cause key and pass it
// to due(), which remembers when each key was last told and refuses it again within the interval.
// Causes for keeping a job pass a second gate, m_lasting, which stays shut until jobPrinted()
// clears it. jobKept() also arms m_printedDue, which keptJobPrinted() uses up, so the good news
// after an outage is told once. All this state lives in one JobNotices object, so the events have
// to reach the same one.
void deliver(const Notice& notice, platform::Notifications* notifications,
             const platform::Notifications::Fallback& fallback)
{
    if (!notifications)
        fallback(notice.summary, notice.body);
    else if (!notice.action.isEmpty())
        notifications->showWithAction(notice.summary, notice.body, notice.icon, notice.action, notice.actionLabel);
    else
        notifications->show(notice.summary, notice.body, notice.icon);
}

QString retryText(bool trying)
{
    return trying ? QCoreApplication::translate("JobNotices", "The kept job is sent to the printer again.")
                  : QCoreApplication::translate("JobNotices", "The kept job was not tried again: another try is under "
                                                              "way, or it is no longer kept.");
}

namespace {

// One sentence per cause, ready to have another appended after a space. The switch has no default,
// so a compiler can warn about a new kind left out; NoAnswer leaves the switch and takes the
// sentence at the end.
QString whyKept(KeptCause::Kind kind, const QString& printer)
{
    using Kind = KeptCause::Kind;
    switch (kind) {
    case Kind::SchedulerNotRunning:
        return QCoreApplication::translate("JobNotices", "The print scheduler is not running.");
    case Kind::QueueMissing:
        return QCoreApplication::translate("JobNotices", "The print queue for %1 does not exist.").arg(printer);
    case Kind::NotAccepting:
        return QCoreApplication::translate("JobNotices", "The print queue for %1 is not accepting jobs.").arg(printer);
    case Kind::OutOfDescriptors:
        return QCoreApplication::translate("JobNotices", "The computer has too many files open.");
    case Kind::LprNotStarted:
        return QCoreApplication::translate("JobNotices", "The print command could not be started.");
    case Kind::NoAnswer:
        break;
    }
    return QCoreApplication::translate("JobNotices", "The print system does not answer.");
}

// With the action that makes the queue.
Notice queueMissingNotice(const QString& printer)
{
    Notice notice{QCoreApplication::translate("JobNotices", "Print queue missing"),
                  whyKept(KeptCause::Kind::QueueMissing, printer) + QLatin1Char(' ') +
                      QCoreApplication::translate("JobNotices", "Jobs for it are kept until the queue is created."),
                  QStringLiteral("printer-error")};
    // The action's name is an identifier for whoever handles the button, so it stays untranslated;
    // only the label is in the user's language.
    notice.action = QString::fromLatin1(createQueueAction);
    notice.actionLabel = QCoreApplication::translate("JobNotices", "Create Queue");
    return notice;
}

// Causes that name a queue are told again for another one.
QString causeKey(KeptCause::Kind kind, const QString& printer)
{
    // For Office, a missing queue gives "kept 1 Office", while a stopped scheduler gives "kept 0 "
    // whatever the printer. An outage that hits all queues is thus one cause, and two missing
    // queues are two.
    const bool perQueue = kind == KeptCause::Kind::QueueMissing || kind == KeptCause::Kind::NotAccepting;
    return QStringLiteral("kept %1 %2").arg(int(kind)).arg(perQueue ? printer : QString());
}

// The problem in plain words: what is wrong, and what the user can do about it (%1: the printer).
struct ProblemText
{
    printers::PrinterProblem problem;
    // Both texts are untranslated literals: QT_TRANSLATE_NOOP only marks them for the translation
    // tools. The table is built before main() can install a translator, so printerProblem()
    // translates them when it needs them.
    const char* summary;
    const char* body;
};

using printers::PrinterProblem;
const std::array problemTexts{
    ProblemText{PrinterProblem::OutOfPaper, QT_TRANSLATE_NOOP("JobNotices", "The printer is out of paper"),
                QT_TRANSLATE_NOOP("JobNotices", "Load paper into %1.")},
    ProblemText{PrinterProblem::PaperNeeded, QT_TRANSLATE_NOOP("JobNotices", "The printer needs paper"),
                QT_TRANSLATE_NOOP("JobNotices", "Load the paper the job asks for into %1.")},
    ProblemText{PrinterProblem::PaperJam, QT_TRANSLATE_NOOP("JobNotices", "Paper is jammed in the printer"),
                QT_TRANSLATE_NOOP("JobNotices", "Remove the jammed paper from %1.")},
    ProblemText{PrinterProblem::DoorOpen, QT_TRANSLATE_NOOP("JobNotices", "A door of the printer is open"),
                QT_TRANSLATE_NOOP("JobNotices", "Close the doors of %1.")},
    ProblemText{PrinterProblem::CoverOpen, QT_TRANSLATE_NOOP("JobNotices", "The printer's cover is open"),
                QT_TRANSLATE_NOOP("JobNotices", "Close the cover of %1.")},
    ProblemText{PrinterProblem::OutOfToner, QT_TRANSLATE_NOOP("JobNotices", "The printer is out of toner"),
                QT_TRANSLATE_NOOP("JobNotices", "Replace the toner of %1.")},
    ProblemText{PrinterProblem::OutOfMarker, QT_TRANSLATE_NOOP("JobNotices", "The printer is out of ink or toner"),
                QT_TRANSLATE_NOOP("JobNotices", "Replace the empty cartridge of %1.")},
    ProblemText{PrinterProblem::Offline, QT_TRANSLATE_NOOP("JobNotices", "The printer is offline"),
                QT_TRANSLATE_NOOP("JobNotices", "Check that %1 is turned on and connected.")},
    ProblemText{PrinterProblem::NotConnecting, QT_TRANSLATE_NOOP("JobNotices", "The printer does not answer"),
                QT_TRANSLATE_NOOP("JobNotices", "The computer has been trying to reach %1 for a while. Check that "
                                                "it is turned on and connected.")},
    ProblemText{PrinterProblem::MissingFilter, QT_TRANSLATE_NOOP("JobNotices", "The printer's software is incomplete"),
                QT_TRANSLATE_NOOP("JobNotices", "The print system lacks a program that jobs for %1 need. Install "
                                                "the printer's driver again.")},
    ProblemText{PrinterProblem::TrayMissing, QT_TRANSLATE_NOOP("JobNotices", "A paper tray is missing"),
                QT_TRANSLATE_NOOP("JobNotices", "Put the paper tray back into %1.")},
    ProblemText{PrinterProblem::OutputFull, QT_TRANSLATE_NOOP("JobNotices", "The output tray is full"),
                QT_TRANSLATE_NOOP("JobNotices", "Take the printed paper out of %1.")},
};

} // namespace

JobNotices::JobNotices(Clock clock) : m_clock(std::move(clock)) {}

// A refusal leaves the stored time alone, so a steady stream of events is still told every five
// seconds: told at 10.0 s, refused at 14.9 s, told again at 15.0 s. A true result uses up the
// interval, so ask only once the other conditions for a notice hold.
bool JobNotices::due(const QString& cause)
{
    const auto now = m_clock();
    const auto told = m_told.constFind(cause);
    if (told != m_told.constEnd() && now - *told < interval)
        return false;
    m_told.insert(cause, now);
    return true;
}

std::optional<Notice> JobNotices::jobReceived(const QString& printer, qint64 bytes)
{
    // The key names no printer, so a burst of jobs gives one notice, which tells the size of the
    // first job only.
    if (!due(QStringLiteral("received")))
        return std::nullopt;
    return Notice{QCoreApplication::translate("JobNotices", "Print job received"),
                  //: A notification's text: the job's size, then the printer's name.
                  QCoreApplication::translate("JobNotices", "%1 for %2.").arg(sizeText(bytes), printer),
                  QStringLiteral("printer")};
}

std::optional<Notice> JobNotices::jobKept(KeptCause::Kind kind, const QString& printer)
{
    // Set before the returns below: a job kept without a notice still makes a later success worth
    // telling.
    m_printedDue = true;
    const QString cause = causeKey(kind, printer);
    // This gate comes before due() because it has no time limit. Say a cause is told at 0 s, a job
    // prints at 2 s and the cause returns at 3 s: it enters m_lasting again, due() refuses it, and
    // a further failure at 20 s stops here, until jobPrinted() is called.
    if (m_lasting.contains(cause))
        return std::nullopt;
    // Told or not, it counts from now: a cause that comes back within the interval stays quiet while it lasts.
    m_lasting.insert(cause);
    if (!due(cause))
        return std::nullopt;
    // A missing queue is something the user can mend: it is told as the status tells it, whichever comes first.
    if (kind == KeptCause::Kind::QueueMissing)
        return queueMissingNotice(printer);
    return Notice{QCoreApplication::translate("JobNotices", "Print job kept"),
                  whyKept(kind, printer) + QLatin1Char(' ') +
                      QCoreApplication::translate("JobNotices", "Tarnova will try again until it prints."),
                  QStringLiteral("printer-error")};
}

void JobNotices::jobPrinted()
{
    // m_told is left as it is, so a cause that returns right after a success still has to wait out
    // its interval.
    m_lasting.clear();
}

// Three kept jobs going out give stillKept 2, 1 and 0. The first is told with "2 more follow.",
// the second is silent because m_printedDue is spent, and the third says that all 3 printed. A
// single kept job arrives with 0 and a count of 1, so it falls through to the plain notice.
std::optional<Notice> JobNotices::keptJobPrinted(const QString& printer, int stillKept)
{
    const int printed = ++m_backlogPrinted;
    if (stillKept == 0) {
        // Reset before any return, so that the next backlog counts from one even when this notice
        // is held back.
        m_backlogPrinted = 0;
        // The first of them said that more follow: the last word is that they all went.
        if (printed > 1) {
            // Spent even if due() refuses the closing notice; the next kept job that prints is
            // then told only after jobKept() has armed it again or as the end of another backlog.
            m_printedDue = false;
            if (!due(QStringLiteral("all kept printed")))
                return std::nullopt;
            return Notice{QStringLiteral("All %1 kept jobs printed").arg(printed),
                          QStringLiteral("The jobs kept earlier went to %1.").arg(printer), QStringLiteral("printer")};
        }
    }
    // The order matters: due() is asked only while a notice is owed, so silent successes do not
    // use up the interval. When due() refuses, m_printedDue stays true and a later kept job can
    // still tell.
    if (!m_printedDue || !due(QStringLiteral("kept printed")))
        return std::nullopt;
    m_printedDue = false;
    QString body = QCoreApplication::translate("JobNotices", "A job kept earlier went to %1.").arg(printer);
    if (stillKept > 0)
        body += QLatin1Char(' ') + (stillKept == 1
                                        ? QCoreApplication::translate("JobNotices", "1 more follows.")
                                        : QCoreApplication::translate("JobNotices", "%1 more follow.").arg(stillKept));
    return Notice{QCoreApplication::translate("JobNotices", "Kept print job printed"), body, QStringLiteral("printer")};
}

std::optional<Notice> JobNotices::queueStateChanged(const QString& printer, printers::PrinterState before,
                                                    printers::PrinterState after, const QString& message, bool asked)
{
    using printers::PrinterState;
    // Held counts as able to print, so going from Held to Paused is told as a stop, while moves
    // among Idle, Printing and Held tell nothing.
    const auto prints = [](PrinterState state) {
        return state == PrinterState::Idle || state == PrinterState::Printing || state == PrinterState::Held;
    };
    const auto halted = [](PrinterState state) {
        return state == PrinterState::Paused || state == PrinterState::Stopped;
    };
    // Returns before due() is asked, so a pause the user made does not silence a real stop a
    // moment later.
    if (asked)
        return std::nullopt;
    if (prints(before) && halted(after)) {
        // Stopping and printing again have separate keys: a stop and a resume two seconds apart
        // are both told, but a second stop within five seconds of the first is not.
        if (!due(QStringLiteral("queue stopped")))
            return std::nullopt;
        QString body = QCoreApplication::translate("jobs", "%1 stopped printing.").arg(printer);
        // A message of just "Paused" repeats the state and gives no reason, so the shorter
        // sentence stands. Passing both values to one arg() call keeps a %1 inside the printer's
        // name from being filled with the message.
        if (!message.isEmpty() && message != QLatin1String("Paused"))
            body = QCoreApplication::translate("jobs", "%1 stopped printing: %2.").arg(printer, message);
        // The translated text begins with the space that parts it from the sentence before; a
        // translation has to keep it.
        body += QCoreApplication::translate("jobs", " Jobs wait in its queue until it is resumed.");
        return Notice{QCoreApplication::translate("jobs", "Printing stopped"), body, QStringLiteral("printer-error")};
    }
    if (halted(before) && prints(after)) {
        if (!due(QStringLiteral("queue printing again")))
            return std::nullopt;
        return Notice{QCoreApplication::translate("jobs", "Printing again"),
                      QCoreApplication::translate("jobs", "%1 prints again.").arg(printer), QStringLiteral("printer")};
    }
    return std::nullopt;
}

std::optional<Notice> JobNotices::printerProblem(const QString& printer, printers::PrinterProblem problem)
{
    // The key holds both problem and printer, so a jam and an open door reported together are each
    // told, while a problem that flickers is told once per interval.
    if (!due(QStringLiteral("problem %1 %2").arg(int(problem)).arg(printer)))
        return std::nullopt;
    const auto text = std::find_if(problemTexts.begin(), problemTexts.end(),
                                   [&](const ProblemText& known) { return known.problem == problem; });
    // A problem without a row in problemTexts gives no notice; a new enumerator needs a row there
    // to be told.
    if (text == problemTexts.end())
        return std::nullopt;
    return Notice{QCoreApplication::translate("JobNotices", text->summary),
                  QCoreApplication::translate("JobNotices", text->body).arg(printer), QStringLiteral("printer-error")};
}

// Its key differs from the one queueStateChanged() uses for printing again, so neither notice
// holds back the other.
std::optional<Notice> JobNotices::queueResumed(const QString& printer)
{
    if (!due(QStringLiteral("resumed ") + printer))
        return std::nullopt;
    return Notice{QCoreApplication::translate("JobNotices", "Printer resumed"),
                  QCoreApplication::translate("JobNotices",
                                              "%1 is connected again: its queue, stopped after a printer error, prints "
                                              "again.")
                      .arg(printer),
                  QStringLiteral("printer")};
}

// Shares its key, and so both gates, with jobKept() for a missing queue: whichever comes first
// tells, and the other stays silent until jobPrinted(). It leaves m_printedDue alone, since no job
// was kept here.
std::optional<Notice> JobNotices::queueMissing(const QString& printer)
{
    // A job kept for the missing queue has told of it already.
    const QString cause = causeKey(KeptCause::Kind::QueueMissing, printer);
    if (m_lasting.contains(cause))
        return std::nullopt;
    m_lasting.insert(cause);
    if (!due(cause))
        return std::nullopt;
    return queueMissingNotice(printer);
}

std::optional<Notice> JobNotices::keptJobRemoved(const QString& reason)
{
    // The reason is part of the key: ten jobs removed at once for age give one notice, and one
    // removed for another reason still gets its own.
    if (!due(QStringLiteral("removed ") + reason))
        return std::nullopt;
    return Notice{
        QCoreApplication::translate("JobNotices", "Kept print job removed"),
        QCoreApplication::translate("JobNotices", "A job that could not be printed was removed (%1).").arg(reason),
        QStringLiteral("dialog-warning")};
}

std::optional<Notice> JobNotices::listenFailed(quint16 port, const QString& error)
{
    if (!due(QStringLiteral("listen")))
        return std::nullopt;
    QString body = QCoreApplication::translate("JobNotices", "Port %1 cannot be opened").arg(port);
    // The check also guards reason.at(0) below, which needs at least one character. Without an
    // error text the body ends after "cannot be opened".
    if (!error.isEmpty()) {
        // The socket errors are worded as Qt's own, whose catalogue has them in the user's language.
        const QString reason = QCoreApplication::translate("QNativeSocketEngine", error.toUtf8().constData());
        // The reason follows a colon, so its first letter is lowered: "Address in use" becomes
        // "Port 9100 cannot be opened: address in use". The full stop is added below for both
        // forms.
        body = QCoreApplication::translate("JobNotices", "Port %1 cannot be opened: %2")
                   .arg(QString::number(port), reason.at(0).toLower() + reason.mid(1));
    }
    return Notice{QCoreApplication::translate("JobNotices", "Print jobs cannot be received"), body + QLatin1Char('.'),
                  QStringLiteral("dialog-error")};
}

} // namespace jobs
