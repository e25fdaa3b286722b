// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/FakeAdministratorShell.h"
#include "fakes/FakeRunner.h"
#include "platform/ErrorNumbers.h"
#include "printers/PrintSystem.h"
#include "printers/PrinterChoice.h"
#include "printers/QueueCommands.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

// Lets QVariant carry these types. PrinterRef and the optionals of bool and int are columns in the
// data slots below, and PrinterRef is also read back from recorded signals.
Q_DECLARE_METATYPE(std::optional<platform::ShellOutcome>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(PrinterRef)

namespace {

// The key under which the runner's canned output is filed and its calls are looked up, so it has
// to equal the program path the code under test runs.
const QString lpstat = QStringLiteral("/usr/bin/lpstat");

// Makes a new record on each call, even for equal texts; the listing test uses this to tell equal
// content from the same object.
PrinterRef printer(const QString& name, const QString& uri, const QString& queue)
{
    return std::make_shared<availablePrinter>(name, uri, queue);
}

// The two printers differ in name, device and queue, so a mix-up of any of these shows in the
// tests.
const PrinterRef former =
    printer(QStringLiteral("Former One"), QStringLiteral("vusb://A/1"), QStringLiteral("FormerTar"));
const PrinterRef other = printer(QStringLiteral("Other One"), QStringLiteral("vusb://B/2"), QStringLiteral("OtherTar"));

// A choice over fakes: the listing the print system gives and the administrator lines recorded.
struct Rig
{
    // The objects under test are real; what they run goes to the fake runner and the fake shell,
    // so no printer or password prompt is needed.
    Rig()
        : system(
              runner, QStringLiteral("vusb"), [](const QString&) {}, 5s),
          choice(system, shell, [] { return QStringLiteral("Office Mac"); })
    {}
    // Waits until every installation that was set off has ended.
    bool settle(qsizetype installations)
    {
        // The count runs from the creation of the rig, so a test that settles twice asks for 1 and
        // then 2. qWaitFor() runs the event loop until enough have ended or its time is up; the
        // second comparison fails the test if more ended than expected.
        return QTest::qWaitFor([&] { return ended.count() >= installations; }) && ended.count() == installations;
    }

    // Members are built in the order they are declared: the fakes before the system and the choice
    // that receive them, and the choice before the spies that attach to it. Reordering them would
    // hand out objects that are not built yet.
    FakeRunner runner;
    FakeAdministratorShell shell;
    printers::PrintSystem system;
    printers::PrinterChoice choice;
    // The spies attach as the rig is built, so they record from the first call a test makes.
    QSignalSpy ended{&choice, &printers::PrinterChoice::installationEnded};
    QSignalSpy installed{&choice, &printers::PrinterChoice::choiceInstalled};
    QSignalSpy restored{&choice, &printers::PrinterChoice::previousRestored};
    QSignalSpy failed{&choice, &printers::PrinterChoice::installationFailed};
};

} // namespace

// Which printer is shared: a choice stands once its queue is in place, a failed one gives the former printer back, and
// the selected printer chosen again has its queue repaired.
class PrinterChoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void aChoiceStandsOnceItsQueueIsInPlace();
    void aFailedChoiceSharesTheFormerPrinterAgain_data();
    void aFailedChoiceSharesTheFormerPrinterAgain();
    void aLaterChoiceIsNotUndoneByAnEarlierFailure();
    void theSelectedPrinterChosenAgainRepairsItsQueue_data();
    void theSelectedPrinterChosenAgainRepairsItsQueue();
    void anIndexOutsideTheListingChangesNothing();
    void aListingChangesWithANameAQueueOrTheOrder();
    void theQueueCanBeClearedWhileTheSelectedPrinterIsListed_data();
    void theQueueCanBeClearedWhileTheSelectedPrinterIsListed();
    void aClearedQueueSaysHowManyJobsWent_data();
    void aClearedQueueSaysHowManyJobsWent();
    void aQueueIsNamedAsItsPrinterWhileSelected_data();
    void aQueueIsNamedAsItsPrinterWhileSelected();
};

void PrinterChoiceTest::aChoiceStandsOnceItsQueueIsInPlace()
{
    Rig rig;
    // Held lines stay unanswered until release(), which lets the test look at the state in
    // between.
    rig.shell.held = true;
    rig.runner.canned[lpstat] = FakeRunner::output(QStringLiteral("device for FormerTar: vusb://A/1&Opt=BXVG\n"));
    rig.choice.setSelected(former);
    rig.choice.setListed({former, other});
    // Empty until the callback runs, which tells "not called yet" from "called with false".
    std::optional<bool> outcome;
    rig.choice.choose(other, [&](bool done) { outcome = done; });
    // Shared at once, while the password prompt is open.
    QCOMPARE(rig.choice.selectedQueue(), std::optional(QStringLiteral("OtherTar")));
    // Polls, since the administrator line need not have reached the shell when choose() returns.
    QTRY_COMPARE(rig.shell.heldCount(), 1);
    // The new printer is already shared, but the choice isn't announced as installed before its
    // queue exists.
    QVERIFY(rig.installed.isEmpty());
    QVERIFY(rig.shell.release());
    QVERIFY(rig.settle(1));
    QCOMPARE(outcome, std::optional(true));
    QCOMPARE(rig.installed.count(), 1);
    QVERIFY(rig.restored.isEmpty());
    QCOMPARE(rig.choice.selected(), other);
    // The former printer's queue goes once the new one is made.
    QCOMPARE(rig.shell.lines.size(), 1);
    // Making the new queue and removing the old one travel in a single line. Its start and end are
    // checked, leaving the options in between open.
    QVERIFY2(rig.shell.lines.first().startsWith(QLatin1String("/usr/sbin/lpadmin -p 'OtherTar' ")),
             qPrintable(rig.shell.lines.first()));
    // The "&&" lets the removal run only after the creation succeeded; a failed creation leaves
    // the former queue where it is.
    QVERIFY2(rig.shell.lines.first().endsWith(QLatin1String(" && /usr/sbin/lpadmin -x 'FormerTar'")),
             qPrintable(rig.shell.lines.first()));
}

void PrinterChoiceTest::aFailedChoiceSharesTheFormerPrinterAgain_data()
{
    // "told" is the text expected with installationFailed. An empty optional means that the
    // failure carries no text.
    QTest::addColumn<bool>("hadFormer");
    QTest::addColumn<platform::ShellOutcome>("outcome");
    QTest::addColumn<std::optional<QString>>("told");
    const auto cancelled =
        FakeAdministratorShell::failure(platform::errors::userCanceled, QStringLiteral("Request dismissed"));
    // A cancelled prompt is reported in these words instead of the shell's own "Request
    // dismissed".
    const std::optional<QString> password = QStringLiteral("The administrator password is required to do this.");
    QTest::newRow("prompt cancelled") << true << cancelled << password;
    // Other failures pass on what the command said, unchanged.
    QTest::newRow("lpadmin refuses") << true
                                     << FakeAdministratorShell::failure(
                                            1, QStringLiteral("lpadmin: Bad device-uri scheme \"x\"."))
                                     << std::optional(QStringLiteral("lpadmin: Bad device-uri scheme \"x\"."));
    QTest::newRow("nothing said") << true << FakeAdministratorShell::failure(1, std::nullopt)
                                  << std::optional<QString>();
    // Without a former printer, giving back means ending with nothing selected.
    QTest::newRow("no former printer") << false << cancelled << password;
}

void PrinterChoiceTest::aFailedChoiceSharesTheFormerPrinterAgain()
{
    QFETCH(bool, hadFormer);
    QFETCH(platform::ShellOutcome, outcome);
    QFETCH(std::optional<QString>, told);
    Rig rig;
    rig.shell.outcomes = {outcome};
    if (hadFormer)
        rig.choice.setSelected(former);
    std::optional<bool> outcomeSeen;
    PrinterRef sharedWhenTold;
    // The callback notes the selected printer at the moment it is told, since a look after
    // settle() couldn't show the order. It writes to locals by reference, so the test has to
    // settle before it returns.
    rig.choice.choose(other, [&](bool done) {
        outcomeSeen = done;
        sharedWhenTold = rig.choice.selected();
    });
    QVERIFY(rig.settle(1));
    QCOMPARE(outcomeSeen, std::optional(false));
    const PrinterRef expected = hadFormer ? former : PrinterRef();
    // Taken back before the caller learns the outcome.
    QCOMPARE(sharedWhenTold, expected);
    QCOMPARE(rig.choice.selected(), expected);
    // previousRestored is sent once even where there was no former printer; it then carries a null
    // one.
    QCOMPARE(rig.restored.count(), 1);
    QCOMPARE(rig.restored.first().first().value<PrinterRef>(), expected);
    QCOMPARE(rig.failed.count(), 1);
    QCOMPARE(rig.failed.first().first().value<std::optional<QString>>(), told);
    QVERIFY(rig.installed.isEmpty());
    QCOMPARE(rig.ended.first().first().toBool(), false);
}

void PrinterChoiceTest::aLaterChoiceIsNotUndoneByAnEarlierFailure()
{
    Rig rig;
    // Both prompts stay open together, so the test decides when the first failure arrives.
    rig.shell.held = true;
    // The one outcome listed is used up by the first line; the second line succeeds, as the single
    // installation at the end shows.
    rig.shell.outcomes = {
        FakeAdministratorShell::failure(platform::errors::userCanceled, QStringLiteral("Request dismissed"))};
    const PrinterRef third = printer(QStringLiteral("Third"), QStringLiteral("vusb://C/3"), QStringLiteral("ThirdTar"));
    rig.choice.choose(other);
    // Waits for the first line to be held before the second choice, which fixes which of them
    // release() answers first.
    QTRY_COMPARE(rig.shell.heldCount(), 1);
    rig.choice.choose(third);
    QTRY_COMPARE(rig.shell.heldCount(), 2);
    // The first prompt is dismissed after the second choice was made.
    QVERIFY(rig.shell.release());
    // The failure of the first choice has fully ended here, while the second is still held.
    QVERIFY(rig.settle(1));
    // A failure takes back a choice only while that choice is the current one. Restoring here
    // would drop the third printer the user has since picked.
    QCOMPARE(rig.choice.selected(), third);
    QVERIFY(rig.restored.isEmpty());
    QVERIFY(rig.shell.release());
    // Two in total: the failed installation and the one just released.
    QVERIFY(rig.settle(2));
    QCOMPARE(rig.choice.selected(), third);
    QCOMPARE(rig.installed.count(), 1);
}

void PrinterChoiceTest::theSelectedPrinterChosenAgainRepairsItsQueue_data()
{
    // "listing" is what lpstat prints, "made" whether an lpadmin line is expected in return.
    QTest::addColumn<QString>("listing");
    QTest::addColumn<bool>("made");
    // Name and device both match, the device with the same "&Opt=BXVG" that lpadmin is given, so
    // there is nothing to do.
    QTest::newRow("queue in place: left alone, its jobs with it")
        << QStringLiteral("device for FormerTar: vusb://A/1&Opt=BXVG\n") << false;
    QTest::newRow("queue missing: created") << QStringLiteral("device for OtherTar: vusb://B/2&Opt=BXVG\n") << true;
    // The queue name matches but the device is A/9 instead of A/1. "lpadmin -p" on an existing
    // name changes that queue, so no removal is needed first.
    QTest::newRow("queue on another device: made again in place")
        << QStringLiteral("device for FormerTar: vusb://A/9&Opt=BXVG\n") << true;
    // An empty listing is treated like a missing queue.
    QTest::newRow("no listing at all: created") << QString() << true;
}

void PrinterChoiceTest::theSelectedPrinterChosenAgainRepairsItsQueue()
{
    QFETCH(QString, listing);
    QFETCH(bool, made);
    Rig rig;
    rig.runner.canned[lpstat] = FakeRunner::output(listing);
    QSignalSpy repaired(&rig.choice, &printers::PrinterChoice::repaired);
    // Remembered under an older name: the listed entry is the one shared from now on.
    rig.choice.setSelected(printer(QStringLiteral("Renamed"), former->backend, former->internalName));
    // The printer stands second, so index 1 has to pick it; an index off by one would choose the
    // other printer.
    rig.choice.setListed({other, former});
    // Device and queue are those of the selected printer, only the name differs. That makes this a
    // repair and not a new choice.
    rig.choice.chooseListed(1);
    // A repair also ends with installationEnded, even when the queue was fine and no line was run.
    QVERIFY(rig.settle(1));
    QCOMPARE(rig.choice.selected(), former);
    // The queues are looked up once per repair, before deciding whether the administrator is
    // needed.
    QCOMPARE(rig.runner.callsOf(lpstat).size(), 1);
    QCOMPARE(rig.runner.callsOf(lpstat).first().arguments, QStringList{QStringLiteral("-t")});
    if (made) {
        QCOMPARE(rig.shell.lines.size(), 1);
        // Never a removal: the queue being made is the printer's own.
        QVERIFY2(rig.shell.lines.first().startsWith(QLatin1String("/usr/sbin/lpadmin -p 'FormerTar' -v "
                                                                  "'vusb://A/1&Opt=BXVG' ")),
                 qPrintable(rig.shell.lines.first()));
        QVERIFY2(!rig.shell.lines.first().contains(QLatin1String(" -x ")), qPrintable(rig.shell.lines.first()));
    } else {
        QVERIFY(rig.shell.lines.isEmpty());
    }
    // Told in both cases: a queue found in place counts as a successful repair too.
    QCOMPARE(repaired.count(), 1);
    QCOMPARE(repaired.first().at(0).value<PrinterRef>(), former);
    QCOMPARE(repaired.first().at(1).toBool(), true);
    // Nothing to remember: the choice is the one it was.
    QVERIFY(rig.installed.isEmpty());
}

void PrinterChoiceTest::anIndexOutsideTheListingChangesNothing()
{
    Rig rig;
    rig.choice.setSelected(former);
    rig.choice.setListed({former});
    // One below the range, the first past the end of a one-entry listing, and one far beyond.
    for (const int index : {-1, 1, 7})
        rig.choice.chooseListed(index);
    // There is no signal to wait for when nothing should happen, so the event loop gets a short
    // while in which a wrongly started installation could show itself.
    QTest::qWait(50);
    QVERIFY(rig.ended.isEmpty());
    QVERIFY(rig.runner.calls.isEmpty());
    QVERIFY(rig.shell.lines.isEmpty());
    QCOMPARE(rig.choice.selected(), former);
}

void PrinterChoiceTest::aListingChangesWithANameAQueueOrTheOrder()
{
    Rig rig;
    // setListed() returns whether the listing differs from the one before. Empty after empty is no
    // change.
    QVERIFY(!rig.choice.setListed({}));
    QVERIFY(rig.choice.setListed({former, other}));
    // The same printers in new records.
    QVERIFY(!rig.choice.setListed({printer(former->name, former->backend, former->internalName),
                                   printer(other->name, other->backend, other->internalName)}));
    // The same two printers swapped count as a change, since chooseListed() goes by position.
    QVERIFY(rig.choice.setListed({other, former}));
    // Each listing is compared with the one set just before it, so the order of these calls
    // matters.
    QVERIFY(rig.choice.setListed({other, printer(QStringLiteral("Renamed"), former->backend, former->internalName)}));
    QVERIFY(rig.choice.setListed({other, printer(former->name, former->backend, QStringLiteral("RenamedTar"))}));
    QVERIFY(rig.choice.setListed({other}));
}

void PrinterChoiceTest::theQueueCanBeClearedWhileTheSelectedPrinterIsListed_data()
{
    // "clearable" has three states: false when nothing is listed, true when the selected printer
    // is in the listing, and empty when other printers are listed but the selected one is not.
    QTest::addColumn<PrinterRef>("selected");
    QTest::addColumn<QList<PrinterRef>>("listing");
    QTest::addColumn<std::optional<bool>>("clearable");
    QTest::newRow("nothing listed") << former << QList<PrinterRef>{} << std::optional(false);
    // An empty listing gives false whether or not a printer is selected.
    QTest::newRow("nothing listed, nothing selected") << PrinterRef() << QList<PrinterRef>{} << std::optional(false);
    QTest::newRow("listed") << former << QList<PrinterRef>{other, former} << std::optional(true);
    // The device names the printer: a new name or queue for it still lists it.
    QTest::newRow("listed by its device")
        << former << QList<PrinterRef>{printer(QStringLiteral("Renamed"), QStringLiteral("vusb://A/1"), {})}
        << std::optional(true);
    // Here the answer is no value at all, which a caller has to keep apart from false.
    QTest::newRow("another printer listed") << former << QList<PrinterRef>{other} << std::optional<bool>();
    QTest::newRow("nothing selected") << PrinterRef() << QList<PrinterRef>{other} << std::optional<bool>();
}

void PrinterChoiceTest::theQueueCanBeClearedWhileTheSelectedPrinterIsListed()
{
    QFETCH(PrinterRef, selected);
    QFETCH(QList<PrinterRef>, listing);
    QFETCH(std::optional<bool>, clearable);
    Rig rig;
    // For some rows this is a null printer, which clears the selection.
    rig.choice.setSelected(selected);
    rig.choice.setListed(listing);
    QCOMPARE(rig.choice.queueClearable(), clearable);
}

void PrinterChoiceTest::aClearedQueueSaysHowManyJobsWent_data()
{
    QTest::addColumn<std::optional<int>>("cleared");
    QTest::addColumn<QString>("text");
    // An empty optional stands for no jobs, with a sentence of its own instead of "Cleared 0
    // jobs".
    QTest::newRow("no jobs listed") << std::optional<int>() << QStringLiteral("No jobs to clear.");
    // One job takes the singular; the next row has the plural.
    QTest::newRow("one") << std::optional(1) << QStringLiteral("Cleared 1 job from the queue.");
    QTest::newRow("several") << std::optional(3) << QStringLiteral("Cleared 3 jobs from the queue.");
}

void PrinterChoiceTest::aClearedQueueSaysHowManyJobsWent()
{
    QFETCH(std::optional<int>, cleared);
    QFETCH(QString, text);
    QCOMPARE(printers::queueClearedText(cleared), text);
}

void PrinterChoiceTest::aQueueIsNamedAsItsPrinterWhileSelected_data()
{
    QTest::addColumn<PrinterRef>("selected");
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QString>("name");
    // The queue belongs to the selected printer, so its readable name is given.
    QTest::newRow("the selected printer's") << former << QStringLiteral("FormerTar") << QStringLiteral("Former One");
    // A kept job stays with the queue it was sent to, whose printer may be another by now.
    QTest::newRow("another queue") << former << QStringLiteral("OtherTar") << QStringLiteral("OtherTar");
    // With no printer to ask for a name, the queue name is returned as it came.
    QTest::newRow("nothing selected") << PrinterRef() << QStringLiteral("FormerTar") << QStringLiteral("FormerTar");
    // The queue matches but the name is empty; falling back to the queue name avoids showing a
    // blank.
    QTest::newRow("a printer without a name") << printer({}, QStringLiteral("vusb://A/1"), QStringLiteral("FormerTar"))
                                              << QStringLiteral("FormerTar") << QStringLiteral("FormerTar");
}

void PrinterChoiceTest::aQueueIsNamedAsItsPrinterWhileSelected()
{
    QFETCH(PrinterRef, selected);
    QFETCH(QString, queue);
    QFETCH(QString, name);
    Rig rig;
    rig.choice.setSelected(selected);
    // Takes a queue name and gives the text to show for it.
    QCOMPARE(rig.choice.printerNamed(queue), name);
}

// Runs the tests under a QCoreApplication, whose event loop the waiting above depends on, and
// without a display.
QTEST_GUILESS_MAIN(PrinterChoiceTest)
#include "test_printerchoice.moc"
