// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/DeviceListing.h"
#include "printers/Names.h"
#include "printers/PrinterState.h"
#include "printers/QueueCommands.h"
#include "support/Await.h"
#include "support/Harness.h"

#include <QtTest>

using printers::ListedDevice;

// Feeds sample text and job records to the printer helpers and compares what they return, then
// runs discovery through a delegate built by the test harness. The parsing tests are table-driven:
// a slot ending in _data fills rows, and its namesake fetches one row at a time and makes the
// comparison. The discovery tests point the vendor backend path at a chosen program, restart the
// harness and await the delegate's answer, so process start, listing parser and queue naming are
// exercised together. Optional strings travel through the tables as a metatype, which keeps "no
// output" distinct from "empty output".
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The macro has to expand to a string literal, since it is joined at compile time with the path
// that follows. Discovery starts this path as a program, so the file must stay executable.
const QString examples = QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-examples");
const QString none = QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-none");

} // namespace

// Name cleaning, device listings, status words and job listings, and discovery with stand-in vendor backends.
class PrintersTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: the slot with the _data suffix runs first and the other is then
    // called once per row. Renaming one without the other leaves the test without its rows, and
    // QFETCH then fails.
    void cleanNameDropsBlanksAndPunctuationOnly_data();
    void cleanNameDropsBlanksAndPunctuationOnly();
    void deviceListingGivesOnePrinterPerDeviceLine_data();
    void deviceListingGivesOnePrinterPerDeviceLine();
    void statusWordFollowsTheFirstMatchingRule_data();
    void statusWordFollowsTheFirstMatchingRule();
    void disabledQueueIsPausedOnlyForAPause_data();
    void disabledQueueIsPausedOnlyForAPause();
    void heldJobsAreFoundByTheirAlerts_data();
    void heldJobsAreFoundByTheirAlerts();
    void heldJobsAreFoundByTheirReasonsAsTheSchedulerListsThem_data();
    void heldJobsAreFoundByTheirReasonsAsTheSchedulerListsThem();
    void jobListingGivesFirstWordOfEachLine_data();
    void jobListingGivesFirstWordOfEachLine();
    void pauseResumeToolFollowsTheTitle_data();
    void pauseResumeToolFollowsTheTitle();

    // From here on the tests go through the delegate and start a process, where the ones above
    // call pure functions on text or records.
    void discoveryRunsTheVendorBackendAlone();
    void missingOrFailingBackendFindsNothing_data();
    void missingOrFailingBackendFindsNothing();
    void connectedMeansListedByExactQueueName_data();
    void connectedMeansListedByExactQueueName();
};

void PrintersTest::cleanNameDropsBlanksAndPunctuationOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("blanks") << "HP LaserJet 1020"
                            << "HPLaserJet1020";
    QTest::newRow("hyphen") << "Brother HL-1110 series"
                            << "BrotherHL1110series";
    QTest::newRow("parentheses and full stop") << "EPSON L355 (USB) Ver.2"
                                               << "EPSONL355USBVer2";
    // Both the blank and the number sign go while the digits around them stay, so "2700 #2" closes
    // up to "27002".
    QTest::newRow("number sign goes, which the print system refuses") << "Canon iP2700 #2"
                                                                      << "CanoniP27002";
    QTest::newRow("underscore stays, tab goes") << "Model_A\tB"
                                                << "Model_AB";
    // The literals are split because a hex escape takes as many hex digits as follow it: "\x01B"
    // would be one character, not a control character and a B. The same split is not needed before
    // the line feed or the C.
    QTest::newRow("control characters go") << QString::fromUtf8("A\x01"
                                                                "B\x1f\x7f\nC\rD")
                                           << "ABCD";
    QTest::newRow("empty") << ""
                           << "";
    // A name can be cleaned away entirely. The queue name is then the bare suffix "Tar", as for an
    // empty name.
    QTest::newRow("only removed characters") << " - / "
                                             << "";
    QTest::newRow("the whole set") << " -&.()'?*[]/\\=+<>:;,|!"
                                   << "";
    QTest::newRow("shell characters outside the set stay, quote and number sign go") << "A$`\"#%~B"
                                                                                     << "A$`%~B";
    QTest::newRow("other printable characters stay") << "A@{}^_B"
                                                     << "A@{}^_B";
    QTest::newRow("double quote goes") << "A\"B\""
                                       << "AB";
    // With the suffix the queue name stays under 128 bytes, and no character is cut in two.
    QTest::newRow("long name cut to fit") << QString(130, QLatin1Char('x')) << QString(124, QLatin1Char('x'));
    // The limit counts UTF-8 bytes, not characters. 123 letters and one é of two bytes make 125,
    // one over the 124 that are allowed, so the whole é goes and the result is one byte shorter
    // than the limit.
    QTest::newRow("long name cut between characters")
        << QString(123, QLatin1Char('x')) + QString::fromUtf8("éé") << QString(123, QLatin1Char('x'));
    // The printer sign takes two UTF-16 units and four UTF-8 bytes: 121 + 4 = 125 is over 124.
    // Cutting by single units could leave half a surrogate pair, so the cut falls before the sign.
    QTest::newRow("long name cut before a pair of surrogates")
        << QString(121, QLatin1Char('x')) + QString::fromUtf8("\U0001F5A8\U0001F5A8") << QString(121, QLatin1Char('x'));
    // The boundary itself: 124 bytes with the three of "Tar" make 127, the largest length still
    // under 128.
    QTest::newRow("longest valid name stays") << QString(124, QLatin1Char('x')) << QString(124, QLatin1Char('x'));
    // Just the ordinary blanks go here; U+00A0 is kept although it looks like one. A check for
    // Unicode white space in general would break this row.
    QTest::newRow("non-breaking space and other scripts stay")
        << QString::fromUtf8("Dru\u00A0cker ß Ω") << QString::fromUtf8("Dru\u00A0ckerßΩ");
    QTest::newRow("case stays") << "LaserJet"
                                << "LaserJet";
}

void PrintersTest::cleanNameDropsBlanksAndPunctuationOnly()
{
    QFETCH(QString, name);
    QFETCH(QString, cleaned);
    QCOMPARE(printers::cleanName(name), cleaned);
    // The queue name is built from the cleaned name, so each row also checks that the suffix is
    // added after the cut and is not itself cut off. Different device names can end in the same
    // queue name, for example "A B" and "AB".
    QCOMPARE(printers::internalNameFor(name), cleaned + QStringLiteral("Tar"));
}

void PrintersTest::deviceListingGivesOnePrinterPerDeviceLine_data()
{
    QTest::addColumn<std::optional<QString>>("output");
    QTest::addColumn<QList<ListedDevice>>("devices");

    // The fields are class, URI, make and model, info, device id and location. The percent sign in
    // the URI is expected back unchanged, without decoding.
    const QString hpLine = QStringLiteral(
        R"(direct vusb://HP/LaserJet%201020?serial=1 "HP LaserJet 1020" "HP LaserJet 1020" "MFG:HP;MDL:LaserJet 1020;" "")");
    const ListedDevice hp{"HP LaserJet 1020", "vusb://HP/LaserJet%201020?serial=1", "HPLaserJet1020Tar"};
    // Make and model differ from the info field here, unlike in the line above, so a parser that
    // took the name from the wrong quoted field would return "Make Model" and fail. Passing both
    // values to one arg() call keeps a percent sign in the first from being taken for a place
    // marker.
    auto line = [](const QString& info, const QString& deviceId) {
        return QStringLiteral(R"(direct vusb://X/Y "Make Model" "%1" "%2" "")").arg(info, deviceId);
    };

    QTest::newRow("one printer") << std::optional(hpLine) << QList{hp};
    QTest::newRow("debug line and final line feed")
        << std::optional(QStringLiteral("DEBUG: scanning\n") + hpLine + QStringLiteral("\n")) << QList{hp};
    // The info "Unknown" counts as no name, so manufacturer and model from the device id are
    // joined with a blank. The hyphen stays in the shown name and is dropped from the queue name.
    QTest::newRow("unknown name from the device id")
        << std::optional(line("Unknown", "MFG:Brother;MDL:HL-1110 series;"))
        << QList{ListedDevice{"Brother HL-1110 series", "vusb://X/Y", "BrotherHL1110seriesTar"}};
    // Full stops go from the shown name too when it is put together from the device id: "Bro.ther"
    // and "HL.1110" give "Brother HL1110".
    QTest::newRow("full stops dropped from the device id")
        << std::optional(line("Unknown", "MFG:Bro.ther;MDL:HL.1110;"))
        << QList{ListedDevice{"Brother HL1110", "vusb://X/Y", "BrotherHL1110Tar"}};
    // A device with nothing to name it is still listed, with an empty name and the queue name
    // "Tar". Callers can't take an entry in the list as proof of a name.
    QTest::newRow("empty name and no device id")
        << std::optional(line("", "")) << QList{ListedDevice{"", "vusb://X/Y", "Tar"}};
    // Without a model, the blank that would join the two parts must not be left behind: "Canon",
    // not "Canon ".
    QTest::newRow("manufacturer alone is trimmed")
        << std::optional(line("", "MFG:Canon;CLS:PRINTER;")) << QList{ListedDevice{"Canon", "vusb://X/Y", "CanonTar"}};
    // This line breaks off inside the device id, with neither a semicolon nor a closing quote
    // after P1. The parser has to accept the unclosed field instead of dropping the device.
    QTest::newRow("model without a closing semicolon runs to the line's end")
        << std::optional(QStringLiteral(R"(direct vusb://X/Y "M" "Unknown" "MFG:Acme;MDL:P1)"))
        << QList{ListedDevice{"Acme P1", "vusb://X/Y", "AcmeP1Tar"}};
    // A name the device gives itself is taken as it is, outer blanks included, and the usable
    // device id is ignored. Cleaning affects the queue name alone.
    QTest::newRow("own name keeps its blanks")
        << std::optional(line(" Office Printer ", "MFG:A;MDL:B;"))
        << QList{ListedDevice{" Office Printer ", "vusb://X/Y", "OfficePrinterTar"}};
    // The comparison with "Unknown" is exact, so the lower-case word is a name of its own and the
    // device id is not consulted.
    QTest::newRow("name in lower case is not unknown")
        << std::optional(line("unknown", "MFG:A;MDL:B;")) << QList{ListedDevice{"unknown", "vusb://X/Y", "unknownTar"}};
    // The parser does not merge equal devices; a caller that wants each one once has to see to
    // that itself.
    QTest::newRow("duplicates stay, in order")
        << std::optional(hpLine + QStringLiteral("\n") + hpLine) << QList{hp, hp};
    // Splitting is at the line feed alone. The carriage return ends up behind the last quote,
    // outside the fields that are read, so the device comes out as usual.
    QTest::newRow("carriage return stays part of the line")
        << std::optional(hpLine + QStringLiteral("\r\n"))
        << QList{ListedDevice{"HP LaserJet 1020", "vusb://HP/LaserJet%201020?serial=1", "HPLaserJet1020Tar"}};
    // The first line has a URI but too few quoted fields, the second has quotes but no blank to
    // set off a URI. Each is skipped by itself, and parsing goes on to the good line.
    QTest::newRow("short lines are skipped, the next one counts")
        << std::optional(QStringLiteral("direct vusb://A \"x\"\nnospacehere\"a\"b\"c\"\n") + hpLine) << QList{hp};
    // A lower-case prefix does not mark a debug line. It is read as the first word of a device
    // line, and the URI after it is used.
    QTest::newRow("debug prefix is case-sensitive")
        << std::optional(QStringLiteral(R"(debug: vusb://D "M" "Dbg" "" "")"))
        << QList{ListedDevice{"Dbg", "vusb://D", "DbgTar"}};
    QTest::newRow("only debug lines") << std::optional(QStringLiteral("DEBUG: a\nDEBUG: b\n")) << QList<ListedDevice>();
    QTest::newRow("empty output") << std::optional(QString()) << QList<ListedDevice>();
    QTest::newRow("no output") << std::optional<QString>() << QList<ListedDevice>();
}

void PrintersTest::deviceListingGivesOnePrinterPerDeviceLine()
{
    QFETCH(std::optional<QString>, output);
    QFETCH(QList<ListedDevice>, devices);
    const QList<ListedDevice> parsed = printers::parseDeviceListing(output);
    // The sizes are compared first because QCOMPARE leaves the function on failure, which keeps
    // devices[i] in range below. Comparing field by field also names the field that differs.
    QCOMPARE(parsed.size(), devices.size());
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        QCOMPARE(parsed[i].name, devices[i].name);
        QCOMPARE(parsed[i].uri, devices[i].uri);
        QCOMPARE(parsed[i].internalName, devices[i].internalName);
    }
}

void PrintersTest::statusWordFollowsTheFirstMatchingRule_data()
{
    QTest::addColumn<std::optional<QString>>("output");
    QTest::addColumn<QString>("word");
    QTest::newRow("no output") << std::optional<QString>() << "Unknown";
    // An empty answer is not the same as none: it matches no rule and falls through to "Printing",
    // the word for whatever is left over, while a missing answer gives "Unknown".
    QTest::newRow("empty output") << std::optional(QString()) << "Printing";
    QTest::newRow("idle") << std::optional(QStringLiteral("printer Q is idle.  enabled since now\n")) << "Idle";
    // The text holds "idle" as well as "disabled" and "Paused", so the rule for a pause has to be
    // tried before the one for idle.
    QTest::newRow("disabled and idle") << std::optional(
                                              QStringLiteral("printer Q is idle.  disabled since now -\n\tPaused\n"))
                                       << "Paused";
    QTest::newRow("reason Paused alone") << std::optional(QStringLiteral("\tPaused")) << "Paused";
    // With both words present idle wins, which fixes the order of these two rules.
    QTest::newRow("idle and offline") << std::optional(QStringLiteral("idle offline")) << "Idle";
    QTest::newRow("offline") << std::optional(QStringLiteral("printer Q is offline")) << "Offline";
    QTest::newRow("job in progress") << std::optional(QStringLiteral("printer Q now printing Q-30.  enabled since now"))
                                     << "Printing";
    // The words are matched by case. "Idle" and "Offline" match nothing and end as "Printing", as
    // does "paused" below, for which the capital is the one that counts.
    QTest::newRow("capital Idle") << std::optional(QStringLiteral("Idle")) << "Printing";
    QTest::newRow("capital Offline") << std::optional(QStringLiteral("Offline")) << "Printing";
    QTest::newRow("lower-case paused") << std::optional(QStringLiteral("paused")) << "Printing";
}

void PrintersTest::statusWordFollowsTheFirstMatchingRule()
{
    QFETCH(std::optional<QString>, output);
    QFETCH(QString, word);
    QCOMPARE(printers::statusWord(output), word);
}

void PrintersTest::disabledQueueIsPausedOnlyForAPause_data()
{
    QTest::addColumn<std::optional<QString>>("output");
    QTest::addColumn<QString>("shown");
    // As CUPS 2.4 prints them with LC_ALL=C.
    QTest::newRow("paused") << std::optional(QStringLiteral("printer Q disabled since Fri Dec 18 22:17:35 2026 -\n"
                                                            "\tPaused\n"))
                            << "Paused";
    // The indented line after the "disabled since" line carries the reason, which is shown after
    // "Stopped: " without its tab and line feed.
    QTest::newRow("disabled with a reason")
        << std::optional(QStringLiteral("printer Q disabled since Fri Dec 18 22:17:35 2026 -\n\tOut of paper\n"))
        << "Stopped: Out of paper";
    // With no reason to show, a disabled queue counts as paused.
    QTest::newRow("disabled without a reason line")
        << std::optional(QStringLiteral("printer Q disabled since Fri Dec 18 22:17:35 2026 -\n")) << "Paused";
    // The reason must equal "Paused" as a whole. A prefix test would hide the request for toner
    // behind a plain pause.
    QTest::newRow("a reason that only begins with Paused is a reason")
        << std::optional(QStringLiteral("printer Q disabled since now -\n\tPaused for toner\n"))
        << "Stopped: Paused for toner";
    // The backend's message under an enabled queue is not a stop: whether its jobs are held is asked separately.
    QTest::newRow("enabled with a backend message")
        << std::optional(QStringLiteral("printer Q is idle.  enabled since now\n\tthe device is on fire\n")) << "Idle";
    QTest::newRow("no answer") << std::optional<QString>() << "Unknown";
}

void PrintersTest::disabledQueueIsPausedOnlyForAPause()
{
    QFETCH(std::optional<QString>, output);
    QFETCH(QString, shown);
    // Two steps are checked as one: queueStatus() reads the text and statusText() words the result
    // for display. A failing row may have its cause in either.
    QCOMPARE(printers::statusText(printers::queueStatus(output)), shown);
}

void PrintersTest::heldJobsAreFoundByTheirAlerts_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<std::optional<QString>>("reason");
    // Each row puts its own job number into this first line. The indented lines added after it
    // belong to that job, up to the next line that starts at the margin.
    const QString job = QStringLiteral("Q-%1                root              1024   Fri Dec 18 22:17:35 2026\n");
    QTest::newRow("held by its sender") << job.arg(1) + "\tAlerts: job-hold-until-specified\n\tqueued for Q\n"
                                        << std::optional(QStringLiteral("on hold until released"));
    // The alert decides that the job is held, and the Status line supplies the words. The next row
    // has the same alert without a Status line and gets a fixed phrase instead.
    QTest::newRow("held for a retry, with the backend's message")
        << job.arg(2) + "\tStatus: the device is on fire\n\tAlerts: resources-are-not-ready\n\tqueued for Q\n"
        << std::optional(QStringLiteral("the device is on fire"));
    QTest::newRow("held for a retry, without a message")
        << job.arg(2) + "\tAlerts: resources-are-not-ready\n\tqueued for Q\n"
        << std::optional(QStringLiteral("waiting to be retried"));
    // The search must not end at the first job, which has a message but no holding alert. In the
    // second job the hold counts although printer-stopped stands beside it.
    QTest::newRow("the second job is held")
        << job.arg(3) + "\tStatus: Sending data\n\tAlerts: job-printing\n\tqueued for Q\n" + job.arg(4) +
               "\tAlerts: job-hold-until-specified printer-stopped\n\tqueued for Q\n"
        << std::optional(QStringLiteral("on hold until released"));
    // A job kept back by a stopped queue is the queue's doing, shown as the queue's state.
    QTest::newRow("waiting for a stopped queue")
        << job.arg(5) + "\tStatus: the device is on fire\n\tAlerts: printer-stopped\n\tqueued for Q\n"
        << std::optional<QString>();
    // The keyword stands in the Status line here. Searching the job's whole text instead of its
    // Alerts line would report a hold that isn't there.
    QTest::newRow("a keyword in a job's message is no alert")
        << job.arg(6) + "\tStatus: job-hold-until-specified\n\tAlerts: none\n\tqueued for Q\n"
        << std::optional<QString>();
    QTest::newRow("no jobs") << QString() << std::optional<QString>();
}

void PrintersTest::heldJobsAreFoundByTheirAlerts()
{
    QFETCH(QString, listing);
    QFETCH(std::optional<QString>, reason);
    QCOMPARE(printers::heldJobReason(listing), reason);
}

void PrintersTest::heldJobsAreFoundByTheirReasonsAsTheSchedulerListsThem_data()
{
    using printers::CupsJob;
    QTest::addColumn<QList<CupsJob>>("jobs");
    QTest::addColumn<std::optional<QString>>("reason");
    // Every job made here has the state Held, including those expected to give no reason. The
    // result therefore has to come from the reasons, not from the state.
    const auto job = [](const QStringList& reasons, const QString& message = {}) {
        CupsJob listed;
        listed.id = 7;
        listed.queue = QStringLiteral("Q");
        listed.state = printers::CupsJobState::Held;
        listed.reasons = reasons;
        listed.printerMessage = message;
        return listed;
    };
    QTest::newRow("held by its sender") << QList<CupsJob>{job({QStringLiteral("job-hold-until-specified")})}
                                        << std::optional(QStringLiteral("on hold until released"));
    QTest::newRow("held for a retry, with the backend's message")
        << QList<CupsJob>{job({QStringLiteral("resources-are-not-ready")}, QStringLiteral("the device is on fire"))}
        << std::optional(QStringLiteral("the device is on fire"));
    QTest::newRow("the second job is held")
        << QList<CupsJob>{job({QStringLiteral("job-printing")}, QStringLiteral("Sending data")),
                          job({QStringLiteral("job-hold-until-specified"), QStringLiteral("printer-stopped")})}
        << std::optional(QStringLiteral("on hold until released"));
    // The same job state with printer-stopped alone gives no reason, and the message is not
    // reported either. This keeps the overload for records in step with the one for text.
    QTest::newRow("waiting for a stopped queue")
        << QList<CupsJob>{job({QStringLiteral("printer-stopped")}, QStringLiteral("the device is on fire"))}
        << std::optional<QString>();
    QTest::newRow("a keyword in a job's message is no reason")
        << QList<CupsJob>{job({}, QStringLiteral("job-hold-until-specified"))} << std::optional<QString>();
    QTest::newRow("no jobs") << QList<CupsJob>{} << std::optional<QString>();
}

void PrintersTest::heldJobsAreFoundByTheirReasonsAsTheSchedulerListsThem()
{
    QFETCH(QList<printers::CupsJob>, jobs);
    QFETCH(std::optional<QString>, reason);
    QCOMPARE(printers::heldJobReason(jobs), reason);
}

void PrintersTest::jobListingGivesFirstWordOfEachLine_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QStringList>("jobs");
    QTest::newRow("three jobs in order") << "Q-3 me 10 now\nQ-1 me 10 now\nQ-2 me 10 now"
                                         << QStringList{"Q-3", "Q-1", "Q-2"};
    QTest::newRow("final line feed") << "Q-3 me 10 now\n" << QStringList{"Q-3"};
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("line without a blank") << "Q-7" << QStringList{"Q-7"};
    // The first word is what stands before the first blank, so a leading blank leaves an empty
    // word. Such a line is dropped and adds no empty identifier to the list.
    QTest::newRow("line beginning with a blank names no job") << " Q-8 me\nQ-9 me" << QStringList{"Q-9"};
}

void PrintersTest::jobListingGivesFirstWordOfEachLine()
{
    QFETCH(QString, listing);
    QFETCH(QStringList, jobs);
    QCOMPARE(printers::jobIdentifiers(listing), jobs);
}

void PrintersTest::pauseResumeToolFollowsTheTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tool");
    QTest::newRow("pause") << "Pause Printer"
                           << "/usr/sbin/cupsdisable";
    QTest::newRow("resume") << "Resume Printer"
                            << "/usr/sbin/cupsenable";
    // Just the exact title "Resume Printer" chooses cupsenable. Everything else, an empty title
    // included, disables the queue, so a reworded or translated title would change what the
    // command does.
    QTest::newRow("resume in other case") << "resume printer"
                                          << "/usr/sbin/cupsdisable";
    QTest::newRow("any other title") << ""
                                     << "/usr/sbin/cupsdisable";
}

void PrintersTest::pauseResumeToolFollowsTheTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, tool);
    QCOMPARE(printers::pauseResumeTool(title), tool);
}

void PrintersTest::discoveryRunsTheVendorBackendAlone()
{
    Harness h;
    h.useRealCommands();
    // The path is set before restart(), and the delegate used for the test is the one restart()
    // returns.
    h.services.paths.vendorBackend = examples;
    AppDelegate& d = h.restart();
    // The delegate answers through a callback, which await() turns into an optional. Without an
    // answer the list is empty, and the size check below fails before found[0] is reached.
    const QList<PrinterRef> found =
        await<QList<PrinterRef>>([&](auto done) { d.getConnectedPrinters(done); }).value_or(QList<PrinterRef>());
    // One call in all, with no arguments: CUPS backends list their devices when started that way,
    // and no other command may be run for discovery.
    QCOMPARE(h.runner.calls.size(), 1);
    QCOMPARE(h.runner.calls[0].program, examples);
    QVERIFY(h.runner.calls[0].arguments.isEmpty());
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0]->name, QStringLiteral("HP LaserJet 1020"));
    // The URI keeps its %20 while the name has a real blank, since the two come from different
    // fields of the line.
    QCOMPARE(found[0]->backend, QStringLiteral("vusb://HP/LaserJet%201020?serial=00CNBW123456"));
    QCOMPARE(found[0]->internalName, QStringLiteral("HPLaserJet1020Tar"));
    QCOMPARE(found[1]->name, QStringLiteral("Brother HL-1110 series"));
    QCOMPARE(found[1]->internalName, QStringLiteral("BrotherHL1110seriesTar"));
}

void PrintersTest::missingOrFailingBackendFindsNothing_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/vusb");
    QTest::newRow("fails with debug output only") << none;
}

void PrintersTest::missingOrFailingBackendFindsNothing()
{
    QFETCH(QString, backend);
    Harness h;
    h.useRealCommands();
    h.services.paths.vendorBackend = backend;
    AppDelegate& d = h.restart();
    const auto found = await<QList<PrinterRef>>([&](auto done) { d.getConnectedPrinters(done); });
    // An answer is required as well as an empty list. A delegate that never called back for a
    // missing program would fail here instead of passing as "nothing found".
    QVERIFY(found && found->isEmpty());
}

void PrintersTest::connectedMeansListedByExactQueueName_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("internalName");
    QTest::addColumn<bool>("connected");
    QTest::newRow("listed") << examples << "BrotherHL1110seriesTar" << true;
    // Queue names are compared by case, so a name that differs in its first letters' case counts
    // as not connected.
    QTest::newRow("other case") << examples << "brotherhl1110seriesTar" << false;
    QTest::newRow("not listed") << examples << "CanonTar" << false;
    QTest::newRow("no printer attached") << none << "HPLaserJet1020Tar" << false;
}

void PrintersTest::connectedMeansListedByExactQueueName()
{
    QFETCH(QString, backend);
    QFETCH(QString, internalName);
    QFETCH(bool, connected);
    Harness h;
    h.useRealCommands();
    h.services.paths.vendorBackend = backend;
    AppDelegate& d = h.restart();
    // Comparing optionals makes a missing answer differ from false, so the rows that expect false
    // can't pass by silence.
    QCOMPARE(await<bool>([&](auto done) { d.printerConnected(internalName, done); }), std::optional(connected));
    // Each question costs exactly one run of the backend, whether or not the printer is found.
    QCOMPARE(h.runner.callsOf(backend).size(), 1);
}

// Unlike the guiless variant, this main creates a GUI or widgets application when those modules
// are linked, so a Qt platform plugin has to be available. The moc include has to follow because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(PrintersTest)
#include "test_printers.moc"
