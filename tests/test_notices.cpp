// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/CommandRunner.h"
#include "fakes/FakeNotifications.h"
#include "jobs/JobNotices.h"
#include "jobs/KeptCause.h"
#include "jobs/LprSubmitter.h"

#include <QtTest>

#include <chrono>

using Kind = jobs::KeptCause::Kind;
// The data tables carry these types as columns, and addColumn() and QFETCH need them known to Qt's
// meta-type system. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<Kind>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(exec::CommandResult)
Q_DECLARE_METATYPE(jobs::Notice)

namespace {

using namespace std::chrono_literals;

const QString printer = QStringLiteral("HP LaserJet 1020");

// Plays "SECONDS EVENT [ARGUMENT]" lines against the notices, on a clock of the test's own, and lists the notices
// shown as "SECONDS SUMMARY".
QStringList play(const QStringList& events)
{
    // The lambda below captures this variable by reference, so setting it moves the clock that the
    // notices read. No test has to wait for real seconds to pass.
    std::chrono::steady_clock::time_point now{};
    const std::chrono::steady_clock::time_point start = now;
    jobs::JobNotices notices([&] { return now; });
    QStringList shown;
    for (const QString& line : events) {
        const QStringList words = line.split(QLatin1Char(' '));
        // Seconds count from the start, not from the line before: "30 printed" sets the clock to
        // 30 whatever came earlier. Several lines may share a second.
        now = start + std::chrono::seconds(words.at(0).toInt());
        const QString& event = words.at(1);
        // Empty if the line has no third word, and toInt() then gives 0. A bare "keptPrinted" thus
        // means that no further kept job is waiting.
        const QString argument = words.value(2);
        std::optional<jobs::Notice> notice;
        // For "kept", the argument "scheduler" picks the stopped scheduler, and another word is
        // taken as the name of a missing queue. "printed" yields no notice itself; it changes what
        // later lines show.
        if (event == QLatin1String("received"))
            notice = notices.jobReceived(printer, 1000);
        else if (event == QLatin1String("kept"))
            notice = notices.jobKept(
                argument == QLatin1String("scheduler") ? Kind::SchedulerNotRunning : Kind::QueueMissing, argument);
        else if (event == QLatin1String("missing"))
            notice = notices.queueMissing(argument);
        else if (event == QLatin1String("printed"))
            notices.jobPrinted();
        else if (event == QLatin1String("keptPrinted"))
            notice = notices.keptJobPrinted(printer, argument.toInt());
        else if (event == QLatin1String("removed"))
            notice = notices.keptJobRemoved(argument);
        else if (event == QLatin1String("listen"))
            notice = notices.listenFailed(6632, QStringLiteral("The bound address is already in use"));
        else if (event == QLatin1String("problem"))
            notice = notices.printerProblem(printer, printers::PrinterProblem(argument.toInt()));
        else
            qFatal("unknown event %s", qPrintable(event));
        // An event that was held back leaves the optional empty and adds no line, so the expected
        // lists show silence by a gap in the seconds.
        if (notice)
            shown.append(words.at(0) + QLatin1Char(' ') + notice->summary);
    }
    return shown;
}

// With started false the output is left as CommandResult creates it, which sets an lpr that could
// not be started apart from one that ran and failed. The exit status alone does not tell: the
// crashed lpr in the table below also has -1.
exec::CommandResult lprEnded(int exitStatus, const QString& error, bool started = true)
{
    exec::CommandResult result;
    if (started)
        result.output = QString();
    result.exitStatus = exitStatus;
    result.error = error;
    return result;
}

} // namespace

// What the user is told about the jobs and how often, on a clock the test moves; and how a failed lpr is judged.
Q_DECLARE_METATYPE(printers::PrinterState)

class NoticesTest : public QObject
{
    Q_OBJECT

private slots:
    void aNoticeGoesToTheDesktopWithItsActionElseToTheFallback_data();
    void aNoticeGoesToTheDesktopWithItsActionElseToTheFallback();
    void eachCauseIsToldOnceAndNotTooOften_data();
    void eachCauseIsToldOnceAndNotTooOften();
    void textsSayWhatHappenedAndWhatComesNext_data();
    void textsSayWhatHappenedAndWhatComesNext();
    void aQueueThatStopsOrPrintsAgainIsTold_data();
    void aQueueThatStopsOrPrintsAgainIsTold();
    void failedLprIsKeptForTroubleOfThePrintSystem_data();
    void failedLprIsKeptForTroubleOfThePrintSystem();
};

void NoticesTest::eachCauseIsToldOnceAndNotTooOften_data()
{
    // Each row is played by play() against fresh notices, so nothing told in one row keeps another
    // quiet.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("shown");

    // Even after 60 seconds the cause is not told again: time alone does not end it, as long as no
    // job has printed.
    QTest::newRow("a kept cause once while it lasts")
        << QStringList{"0 kept scheduler", "1 kept scheduler", "60 kept scheduler"} << QStringList{"0 Print job kept"};
    // Going back to HP or to the scheduler after another cause adds nothing. What was told is
    // remembered for several causes side by side, not just for the last one.
    QTest::newRow("each kept cause of its own, a missing queue per queue")
        << QStringList{"0 kept scheduler", "0 kept HP", "0 kept Canon", "0 kept HP", "1 kept scheduler"}
        << QStringList{"0 Print job kept", "0 Print queue missing", "0 Print queue missing"};
    // The job printed at 10 ends the cause, so its return at 11 is news. At 12 it lasts again and
    // stays quiet.
    QTest::newRow("a kept cause told again once a job printed")
        << QStringList{"0 kept scheduler", "10 printed", "11 kept scheduler", "12 kept scheduler"}
        << QStringList{"0 Print job kept", "11 Print job kept"};
    // Printing at 1 ends the cause, but its return at 2 is too close to the notice at 0. That
    // silent return still counts as told, so 30 adds nothing although the interval is long over.
    // Printing at 31 ends it again, and 32 is told.
    QTest::newRow("a kept cause back within a few seconds stays quiet while it lasts")
        << QStringList{"0 kept scheduler",  "1 printed",  "2 kept scheduler",
                       "30 kept scheduler", "31 printed", "32 kept scheduler"}
        << QStringList{"0 Print job kept", "32 Print job kept"};
    // Status and kept job share one record per queue: HP was told by the status at 0, so the job
    // kept at 1 is quiet. Canon is another queue and is told at 3, though only three seconds have
    // passed.
    QTest::newRow("a missing queue once while it lasts, the jobs kept for it add nothing")
        << QStringList{"0 missing HP", "1 kept HP", "2 missing HP", "3 kept Canon"}
        << QStringList{"0 Print queue missing", "3 Print queue missing"};
    // The same pair in the other order. Whichever of the two calls comes first gives the notice.
    QTest::newRow("a job kept for a missing queue tells of it, the status then adds nothing")
        << QStringList{"0 kept HP", "1 missing HP"} << QStringList{"0 Print queue missing"};
    // A printed job ends a missing queue reported by the status just as it ends a cause reported
    // by a kept job.
    QTest::newRow("a missing queue told again once a job printed")
        << QStringList{"0 missing HP", "10 printed", "20 missing HP"}
        << QStringList{"0 Print queue missing", "20 Print queue missing"};
    // The interval is five seconds and its end is included: 5 is told, being exactly five after 0.
    // It runs from the last notice shown, as the silent events at 2 and 4 do not push it on; 6 is
    // then one second after 5.
    QTest::newRow("received jobs one per few seconds")
        << QStringList{"0 received", "2 received", "4 received", "5 received", "6 received"}
        << QStringList{"0 Print job received", "5 Print job received"};
    // The notice at 10 is missing although ten seconds have passed: after one has been told, it
    // takes a newly kept job, here at 20, to make the next one due. The very first is told without
    // a kept job before it.
    QTest::newRow("a kept job printed, told once after jobs were kept")
        << QStringList{"0 keptPrinted", "10 keptPrinted", "20 kept scheduler", "30 keptPrinted", "40 keptPrinted"}
        << QStringList{"0 Kept print job printed", "20 Print job kept", "30 Kept print job printed"};
    // The job kept at 2 makes a new notice due, but 3 is only two seconds after the one at 1. It
    // is put off, not lost: 7 is told with no further job kept in between. After that nothing is
    // due at 8.
    QTest::newRow("a kept job printed, not twice within a few seconds")
        << QStringList{"0 kept scheduler", "1 keptPrinted", "2 kept HP",
                       "3 keptPrinted",    "7 keptPrinted", "8 keptPrinted"}
        << QStringList{"0 Print job kept", "1 Kept print job printed", "2 Print queue missing",
                       "7 Kept print job printed"};
    // The argument is the number of jobs still waiting. With 2, 1 and 0 left, three have printed,
    // and the closing notice at 11 comes despite the one at 10. The count then starts anew, so the
    // single job at 30 gets the plain text. Nothing is shown at 20, because keptPrinted, unlike
    // printed, does not end the cause told at 0.
    QTest::newRow("the last of a kept backlog says all of them printed")
        << QStringList{"0 kept scheduler", "10 keptPrinted 2",  "10 keptPrinted 1",
                       "11 keptPrinted 0", "20 kept scheduler", "30 keptPrinted 0"}
        << QStringList{"0 Print job kept", "10 Kept print job printed", "11 All 3 kept jobs printed",
                       "30 Kept print job printed"};
    // The reason is part of what is compared: "large" is told at 1 beside "old" from 0, while the
    // second "old" has to wait for the interval.
    QTest::newRow("removed jobs one per reason and few seconds")
        << QStringList{"0 removed old", "1 removed old", "1 removed large", "6 removed old"}
        << QStringList{"0 Kept print job removed", "1 Kept print job removed", "6 Kept print job removed"};
    // Unlike a kept cause, a listener that still fails is told again once the interval is over,
    // with no success needed in between.
    QTest::newRow("the failed listener once per few seconds")
        << QStringList{"0 listen", "1 listen", "9 listen"}
        << QStringList{"0 Print jobs cannot be received", "9 Print jobs cannot be received"};
    // The number is the value of the PrinterProblem enumerator, 0 for out of paper and 2 for a
    // jam. The interval runs per problem, so the jam does not wait for the paper notice.
    QTest::newRow("a printer's problem once per few seconds, another at once")
        << QStringList{"0 problem 0", "1 problem 0", "1 problem 2", "6 problem 0"}
        << QStringList{"0 The printer is out of paper", "1 Paper is jammed in the printer",
                       "6 The printer is out of paper"};
    // Five different events in the same second give five notices: the intervals are kept apart by
    // sort of event, not shared.
    QTest::newRow("causes do not hold each other up")
        << QStringList{"0 received", "0 kept scheduler", "0 keptPrinted", "0 removed old", "0 listen"}
        << QStringList{"0 Print job received", "0 Print job kept", "0 Kept print job printed",
                       "0 Kept print job removed", "0 Print jobs cannot be received"};
}

void NoticesTest::eachCauseIsToldOnceAndNotTooOften()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, shown);
    QCOMPARE(play(events), shown);
}

void NoticesTest::textsSayWhatHappenedAndWhatComesNext_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<jobs::Notice>("notice");

    // Builds the notice for causes that differ in the reason alone. The missing queue has a body
    // and an action of its own and is spelled out below.
    const auto kept = [](const QString& why) {
        return jobs::Notice{QStringLiteral("Print job kept"),
                            why + QStringLiteral(" Tarnova will try again until it prints."),
                            QStringLiteral("printer-error")};
    };
    // The number after "kept" is cast to Kind, so these rows also depend on the order of its
    // enumerators. Reordering them would pair an event with the wrong text.
    QTest::newRow("scheduler stopped") << "kept 0" << kept(QStringLiteral("The print scheduler is not running."));
    // As the status tells of it, with the action that makes the queue.
    const jobs::Notice queueMissing{
        "Print queue missing",
        "The print queue for HP LaserJet 1020 does not exist. Jobs for it are kept until the queue is created.",
        "printer-error", "create-queue", "Create Queue"};
    QTest::newRow("queue missing") << "kept 1" << queueMissing;
    // Goes through queueMissing() instead of jobKept() and expects the very same notice, action
    // included.
    QTest::newRow("the status says the queue is missing") << "missing" << queueMissing;
    QTest::newRow("not accepting") << "kept 2"
                                   << kept(QStringLiteral(
                                          "The print queue for HP LaserJet 1020 is not accepting jobs."));
    QTest::newRow("out of descriptors") << "kept 3" << kept(QStringLiteral("The computer has too many files open."));
    QTest::newRow("lpr not started") << "kept 4" << kept(QStringLiteral("The print command could not be started."));
    QTest::newRow("no answer") << "kept 5" << kept(QStringLiteral("The print system does not answer."));
    // Sizes count 1000 bytes to the kB and keep one decimal: 12345 bytes become 12.3 kB.
    QTest::newRow("received") << "received 12345"
                              << jobs::Notice{"Print job received", "12.3 kB for HP LaserJet 1020.", "printer"};
    // With nothing left and no other job printed before it, the text neither counts the rest nor
    // speaks of all jobs.
    QTest::newRow("the last kept job printed")
        << "keptPrinted 0"
        << jobs::Notice{"Kept print job printed", "A job kept earlier went to HP LaserJet 1020.", "printer"};
    // One job has a row to itself because the verb changes: "1 more follows", but "4 more follow".
    QTest::newRow("one more kept") << "keptPrinted 1"
                                   << jobs::Notice{"Kept print job printed",
                                                   "A job kept earlier went to HP LaserJet 1020. 1 more follows.",
                                                   "printer"};
    QTest::newRow("more kept") << "keptPrinted 4"
                               << jobs::Notice{"Kept print job printed",
                                               "A job kept earlier went to HP LaserJet 1020. 4 more follow.",
                                               "printer"};
    // The third word asks for a run of three jobs, reported with 2, 1 and 0 left. The second word
    // plays no part when there is a third.
    QTest::newRow("all of a backlog") << "keptPrinted 1 3"
                                      << jobs::Notice{"All 3 kept jobs printed",
                                                      "The jobs kept earlier went to HP LaserJet 1020.", "printer"};
    QTest::newRow("removed") << "removed"
                             << jobs::Notice{"Kept print job removed",
                                             "A job that could not be printed was removed (kept longer than 7 d).",
                                             "dialog-warning"};
    QTest::newRow("out of paper") << "problem 0"
                                  << jobs::Notice{"The printer is out of paper", "Load paper into HP LaserJet 1020.",
                                                  "printer-error"};
    // As with the paper above, the number is an enumerator's value and has to move along with the
    // enum.
    QTest::newRow("connecting for long")
        << "problem 8"
        << jobs::Notice{"The printer does not answer",
                        "The computer has been trying to reach HP LaserJet 1020 for a while. Check that it is turned "
                        "on and connected.",
                        "printer-error"};
    QTest::newRow("listener") << "listen"
                              << jobs::Notice{"Print jobs cannot be received",
                                              "Port 6632 cannot be opened: the bound address is already in use.",
                                              "dialog-error"};
}

void NoticesTest::textsSayWhatHappenedAndWhatComesNext()
{
    QFETCH(QString, event);
    QFETCH(jobs::Notice, notice);
    // New for each row, so that no earlier notice can hold this one back. No clock is passed, as a
    // row judges one text and not its timing.
    jobs::JobNotices notices;
    const QStringList words = event.split(QLatin1Char(' '));
    std::optional<jobs::Notice> shown;
    if (words.at(0) == QLatin1String("kept"))
        shown = notices.jobKept(Kind(words.at(1).toInt()), printer);
    else if (words.at(0) == QLatin1String("received"))
        shown = notices.jobReceived(printer, words.at(1).toLongLong());
    else if (words.at(0) == QLatin1String("keptPrinted")) {
        // With a third word, that many kept jobs printed one after the other, the last one told.
        for (int i = words.value(2).toInt() - 1; i > 0; --i)
            notices.keptJobPrinted(printer, i);
        // For "keptPrinted 1 3" the loop above has reported 2 and 1 left, and this call reports 0,
        // which makes three in all. Without a third word the loop does not run, and the second
        // word is the number left.
        shown = notices.keptJobPrinted(printer, words.size() > 2 ? 0 : words.at(1).toInt());
    } else if (words.at(0) == QLatin1String("removed"))
        shown = notices.keptJobRemoved(QStringLiteral("kept longer than 7 d"));
    else if (words.at(0) == QLatin1String("problem"))
        shown = notices.printerProblem(printer, printers::PrinterProblem(words.at(1).toInt()));
    else if (words.at(0) == QLatin1String("missing"))
        shown = notices.queueMissing(printer);
    else
        shown = notices.listenFailed(6632, QStringLiteral("The bound address is already in use"));
    // Has to come before the comparisons, which read through the optional.
    QVERIFY(shown);
    QCOMPARE(shown->summary, notice.summary);
    QCOMPARE(shown->body, notice.body);
    QCOMPARE(shown->icon, notice.icon);
    // Rows that name no action expect an empty one here, so a button on the wrong notice fails the
    // test as well.
    QCOMPARE(shown->action, notice.action);
    QCOMPARE(shown->actionLabel, notice.actionLabel);
}

void NoticesTest::aQueueThatStopsOrPrintsAgainIsTold_data()
{
    using printers::PrinterState;
    QTest::addColumn<PrinterState>("before");
    QTest::addColumn<PrinterState>("after");
    QTest::addColumn<QString>("message");
    // True if the change was asked for in the app itself. The user knows of it then, and no notice
    // is expected.
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("told"); // summary: body, empty for nothing

    // The message "Paused" does not appear in the body, where it would add nothing to "stopped
    // printing". The next row's "Backend failed" is a reason and is put in.
    QTest::newRow("paused by another program")
        << PrinterState::Idle << PrinterState::Paused << QStringLiteral("Paused") << false
        << QStringLiteral("Printing stopped: HP LaserJet 1020 stopped printing. Jobs wait in its queue until it is "
                          "resumed.");
    QTest::newRow("stopped by the print system while printing")
        << PrinterState::Printing << PrinterState::Stopped << QStringLiteral("Backend failed") << false
        << QStringLiteral("Printing stopped: HP LaserJet 1020 stopped printing: Backend failed. Jobs wait in its "
                          "queue until it is resumed.");
    // Both ways are told: leaving Stopped for Idle gives the counterpart of the notice that
    // printing stopped.
    QTest::newRow("resumed") << PrinterState::Stopped << PrinterState::Idle << QString() << false
                             << QStringLiteral("Printing again: HP LaserJet 1020 prints again.");
    // Same states and message as in the first row. Only the asked flag differs, and it alone
    // silences the notice.
    QTest::newRow("paused in the app") << PrinterState::Idle << PrinterState::Paused << QStringLiteral("Paused") << true
                                       << QString();
    QTest::newRow("idle to printing") << PrinterState::Idle << PrinterState::Printing << QString() << false
                                      << QString();
    // A stopped scheduler reaches the user through jobKept(). A notice from the state change too
    // would tell of one outage twice.
    QTest::newRow("the scheduler gone is told as a kept job")
        << PrinterState::Idle << PrinterState::ServiceNotRunning << QString() << false << QString();
}

void NoticesTest::aQueueThatStopsOrPrintsAgainIsTold()
{
    QFETCH(printers::PrinterState, before);
    QFETCH(printers::PrinterState, after);
    QFETCH(QString, message);
    QFETCH(bool, asked);
    QFETCH(QString, told);
    jobs::JobNotices notices;
    const std::optional<jobs::Notice> notice = notices.queueStateChanged(printer, before, after, message, asked);
    // No notice becomes an empty string, which matches the rows that expect silence.
    QCOMPARE(notice ? notice->summary + QStringLiteral(": ") + notice->body : QString(), told);
}

void NoticesTest::failedLprIsKeptForTroubleOfThePrintSystem_data()
{
    QTest::addColumn<exec::CommandResult>("lpr");
    // What is known of the scheduler: true or false if it answered, empty if there is no answer.
    QTest::addColumn<std::optional<bool>>("schedulerRunning");
    QTest::addColumn<std::optional<Kind>>("cause");

    // Three rows share this error, since its wording does not settle the cause. The scheduler's
    // state decides: stopped gives SchedulerNotRunning, running gives QueueMissing, and no answer
    // gives NoAnswer.
    const QString missing = QStringLiteral("lpr: Error - The printer or class does not exist.\n");
    QTest::newRow("scheduler stopped") << lprEnded(1, missing) << std::optional<bool>(false)
                                       << std::optional<Kind>(Kind::SchedulerNotRunning);
    QTest::newRow("queue missing") << lprEnded(1, missing) << std::optional<bool>(true)
                                   << std::optional<Kind>(Kind::QueueMissing);
    QTest::newRow("scheduler silent") << lprEnded(1, missing) << std::optional<bool>()
                                      << std::optional<Kind>(Kind::NoAnswer);
    QTest::newRow("not accepting") << lprEnded(1, QStringLiteral("lpr: Destination \"HPTar\" is not accepting jobs.\n"))
                                   << std::optional<bool>(true) << std::optional<Kind>(Kind::NotAccepting);
    QTest::newRow("out of descriptors") << lprEnded(1, QStringLiteral("lpr: Too many open files\n"))
                                        << std::optional<bool>(true) << std::optional<Kind>(Kind::OutOfDescriptors);
    // Here lpr did not even start and nothing is known of the scheduler, so the error text has to
    // lead to the cause. It must win over LprNotStarted, which the next row expects for another
    // failure to start.
    QTest::newRow("out of descriptors to start lpr")
        << lprEnded(-1, QStringLiteral("Resource error (fork failure): Too many open files"), false)
        << std::optional<bool>() << std::optional<Kind>(Kind::OutOfDescriptors);
    QTest::newRow("lpr not started") << lprEnded(-1, QStringLiteral("execve: No such file or directory"), false)
                                     << std::optional<bool>() << std::optional<Kind>(Kind::LprNotStarted);
    QTest::newRow("scheduler busy") << lprEnded(1, QStringLiteral("lpr: Service Unavailable\n"))
                                    << std::optional<bool>(true) << std::optional<Kind>(Kind::NoAnswer);
    // Status -1 as in the rows above, but lpr did start and left no error text. That is taken as
    // trouble of the print system, so the job is kept.
    QTest::newRow("lpr crashed") << lprEnded(-1, QString()) << std::optional<bool>(true)
                                 << std::optional<Kind>(Kind::NoAnswer);
    // An empty cause means the job is not kept: lpr refuses it for what it is while the scheduler
    // runs, and another try would end the same way.
    QTest::newRow("refused for its own sake")
        << lprEnded(1, QStringLiteral("lpr: Error - Unsupported document-format \"application/x-unknown\".\n"))
        << std::optional<bool>(true) << std::optional<Kind>();
    QTest::newRow("an empty job") << lprEnded(1, QStringLiteral("lpr: No file in print request.\n"))
                                  << std::optional<bool>(true) << std::optional<Kind>();
}

void NoticesTest::failedLprIsKeptForTroubleOfThePrintSystem()
{
    QFETCH(exec::CommandResult, lpr);
    QFETCH(std::optional<bool>, schedulerRunning);
    QFETCH(std::optional<Kind>, cause);
    // Judged by a free function from its two arguments alone, so no notices, clock or service are
    // needed.
    QCOMPARE(jobs::keptCauseOf(lpr, schedulerRunning), cause);
}

void NoticesTest::aNoticeGoesToTheDesktopWithItsActionElseToTheFallback_data()
{
    // False hands deliver() a null pointer in place of the notifications, which makes it use the
    // fallback.
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("withAction");
    QTest::newRow("desktop") << true << false;
    QTest::newRow("desktop, an action") << true << true;
    // The tray's message has no buttons: the action is left out.
    QTest::newRow("no desktop, an action") << false << true;
}

void NoticesTest::aNoticeGoesToTheDesktopWithItsActionElseToTheFallback()
{
    QFETCH(bool, desktop);
    QFETCH(bool, withAction);
    jobs::Notice notice{QStringLiteral("Queue missing"), QStringLiteral("Create it."), QStringLiteral("printer")};
    if (withAction) {
        // The same constant that the jobs code offers, so the test does not repeat its text.
        notice.action = QString::fromLatin1(jobs::createQueueAction);
        notice.actionLabel = QStringLiteral("Create Queue");
    }
    FakeNotifications notifications;
    QStringList fallenBack;
    // The fallback receives summary and body and nothing else. Icon and action have no way through
    // it.
    jobs::deliver(notice, desktop ? &notifications : nullptr, [&](const QString& summary, const QString& body) {
        fallenBack << summary + QStringLiteral(": ") + body;
    });
    if (!desktop) {
        QCOMPARE(fallenBack, QStringList{QStringLiteral("Queue missing: Create it.")});
        return;
    }
    // Exactly one of the two ways may be used. A notice that also went to the fallback would be
    // seen twice.
    QVERIFY(fallenBack.isEmpty());
    QCOMPARE(notifications.shown.size(), 1);
    const FakeNotifications::Shown& shown = notifications.shown.first();
    QCOMPARE(shown.summary, notice.summary);
    QCOMPARE(shown.body, notice.body);
    QCOMPARE(shown.icon, notice.icon);
    QCOMPARE(shown.action, notice.action);
    QCOMPARE(shown.actionLabel, notice.actionLabel);
}

QTEST_GUILESS_MAIN(NoticesTest)

#include "test_notices.moc"
