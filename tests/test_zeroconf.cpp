// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/DeviceListing.h"
#include "support/TestProcess.h"
#include "zeroconf/Announcer.h"
#include "zeroconf/PrinterAnnouncement.h"
#include "zeroconf/ServiceRecord.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using zeroconf::DeviceId;

namespace {

// A device ID in the "key:value;" form of IEEE 1284. MFG, MDL and CMD are read from it in the
// tests below; the commas belong to the CMD value and do not end it.
const QString hpId = QStringLiteral("MFG:Hewlett-Packard;MDL:HP LaserJet 1020;CMD:ZJS,PCL,PJL;CLS:PRINTER;");

// Builds texts of a known byte length: a piece of two UTF-8 bytes repeated 200 times gives 400.
// Zero times gives an empty text.
QString repeated(const QString& piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

// The first tests check pure text functions. The later ones hand the announcer a bus address of
// their own, so they do not depend on the Avahi service of the machine they run on.
class ZeroconfTest : public QObject
{
    Q_OBJECT

private slots:
    void instanceNameFitsOneLabel_data();
    void instanceNameFitsOneLabel();
    void cutsFallBetweenCharacters_data();
    void cutsFallBetweenCharacters();
    void deviceIdValuesAreFound_data();
    void deviceIdValuesAreFound();
    void knownLanguagesBecomeMimeTypes_data();
    void knownLanguagesBecomeMimeTypes();
    void txtRecordDescribesThePrinter_data();
    void txtRecordDescribesThePrinter();
    void txtStringsStayWithinTheirLimit();
    void listingGivesEachDevicesId();
    void noBusAtAllStaysQuiet();
    void missingAvahiWritesOneLineAndBlocksNothing();
    void anUnreachableBusIsTheReasonForNotAnnouncing();
    void thePrinterIsAnnouncedOnlyWhenSharedWantedAndListening_data();
    void thePrinterIsAnnouncedOnlyWhenSharedWantedAndListening();
    void aFailingAnnouncementSaysWhyRatherThanAName();
};

// The name is "printer @ computer" in at most 63 bytes, the length of one DNS label. The rows
// cover what gives way first when it is too long, and what remains when a part is missing.
void ZeroconfTest::instanceNameFitsOneLabel_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("computer");
    QTest::addColumn<QString>("name");

    QTest::newRow("both fit") << "HP LaserJet 1020"
                              << "Office PC"
                              << "HP LaserJet 1020 @ Office PC";
    // With one part missing the separator goes too, so no name ends or begins with " @ ".
    QTest::newRow("no computer name") << "HP LaserJet 1020"
                                      << ""
                                      << "HP LaserJet 1020";
    const QString longPrinter = repeated(QStringLiteral("Printer "), 10).trimmed(); // 79 bytes
    // 63 - 3 - 9 = 51 bytes of the printer's name, without the blank the cut leaves at its end.
    QTest::newRow("printer cut first") << longPrinter << "Office PC"
                                       << QString(longPrinter.left(51).trimmed() + QStringLiteral(" @ Office PC"));
    // The printer's name shrinks first, but keeps at least one character. "H" and " @ " take 4
    // bytes, which leaves 59 of the 70 for the computer: 1 + 3 + 59 = 63.
    const QString longComputer = repeated(QStringLiteral("c"), 70);
    QTest::newRow("then the computer") << "HP" << longComputer
                                       << QString(QStringLiteral("H @ ") + longComputer.left(59));
    // 50 + 3 + 10 = 63 bytes, so the limit itself still fits and nothing is cut.
    QTest::newRow("exactly 63 bytes") << repeated(QStringLiteral("p"), 50) << "Office PC0"
                                      << QString(repeated(QStringLiteral("p"), 50) + QStringLiteral(" @ Office PC0"));
    QTest::newRow("surrounding blanks dropped") << " HP "
                                                << " Office PC "
                                                << "HP @ Office PC";
    // Control characters are dropped, not turned into blanks: the tab between "HP" and "Laser"
    // leaves "HPLaser", while the ordinary blank before 1020 stays.
    QTest::newRow("control characters left out") << QString::fromUtf8("HP\tLaser\x1bJet\x7f 1020\n")
                                                 << QString::fromUtf8("Office\rPC\x01") << "HPLaserJet 1020 @ OfficePC";
    QTest::newRow("empty printer name") << ""
                                        << "Office PC"
                                        << "Office PC";
    QTest::newRow("blank printer name") << "   "
                                        << "Office PC"
                                        << "Office PC";
    // Whether a name is empty is decided after cleaning: without its control characters this one
    // is a single blank, and trimming removes that as well.
    QTest::newRow("printer name of controls and blanks") << QString::fromUtf8("\x01 \t\x1f") << "Office PC"
                                                         << "Office PC";
    // Without a printer name there is no separator to make room for, so the computer's name may
    // use all 63 bytes.
    QTest::newRow("no printer name, long computer name")
        << "" << repeated(QStringLiteral("c"), 70) << repeated(QStringLiteral("c"), 63);
}

void ZeroconfTest::instanceNameFitsOneLabel()
{
    QFETCH(QString, printer);
    QFETCH(QString, computer);
    QFETCH(QString, name);
    const QString made = zeroconf::instanceName(printer, computer);
    QCOMPARE(made, name);
    // The limit counts UTF-8 bytes, not characters, hence the conversion before size(). It must
    // hold in every row, whatever name is expected.
    QVERIFY(made.toUtf8().size() <= zeroconf::instanceNameLimit);
}

// The limit is in bytes, but a cut may only fall where a whole character ends, so the result can
// be shorter than the limit allows.
void ZeroconfTest::cutsFallBetweenCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("kept");

    QTest::newRow("short enough") << "abc" << 3 << "abc";
    QTest::newRow("plain letters") << "abcdef" << 4 << "abcd";
    // "é" is two bytes: a limit in its middle keeps the letters before it.
    QTest::newRow("two-byte letter") << QString::fromUtf8("ab\xC3\xA9") << 3 << "ab";
    // "a" and the emoji take 5 bytes. A limit of 4 falls inside the emoji, which is left out
    // whole. In a QString it is also a surrogate pair, two units that must stay together.
    QTest::newRow("four-byte emoji") << QString::fromUtf8("a\xF0\x9F\x96\xA8") << 4 << "a";
    // "e" and a combining acute accent make one character.
    QTest::newRow("combining mark") << QString::fromUtf8("ae\xCC\x81") << 2 << "a";
    // When even the first character is too long the result is empty, not half a character.
    QTest::newRow("nothing fits") << QString::fromUtf8("\xC3\xA9") << 1 << "";
}

void ZeroconfTest::cutsFallBetweenCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, kept);
    const QByteArray cut = zeroconf::utf8Prefix(text, limit);
    // fromUtf8 turns a broken sequence into a replacement character, so a cut through the middle
    // of a letter would fail this comparison.
    QCOMPARE(QString::fromUtf8(cut), kept);
    QVERIFY(cut.size() <= limit);
}

// Each value can appear under a short or a long key, and a key that is absent gives an empty text.
void ZeroconfTest::deviceIdValuesAreFound_data()
{
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("commandSet");

    QTest::newRow("short keys") << hpId << "Hewlett-Packard"
                                << "HP LaserJet 1020"
                                << "ZJS,PCL,PJL";
    QTest::newRow("long keys") << "MANUFACTURER:Brother;MODEL:HL-1110 series;COMMAND SET:PJL,PCL,POSTSCRIPT;"
                               << "Brother"
                               << "HL-1110 series"
                               << "PJL,PCL,POSTSCRIPT";
    // MFG and MANUFACTURER count as the same key, so the first of them wins even though the
    // spellings differ.
    QTest::newRow("first of a key counts") << "MFG:A;MANUFACTURER:B;MDL:M;"
                                           << "A"
                                           << "M"
                                           << "";
    // Keys may come in any order, and the last value is read to the end of the text when no
    // semicolon closes it.
    QTest::newRow("no final semicolon") << "MDL:P1;MFG:Acme"
                                        << "Acme"
                                        << "P1"
                                        << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
}

void ZeroconfTest::deviceIdValuesAreFound()
{
    QFETCH(QString, deviceId);
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    QFETCH(QString, commandSet);
    // DeviceId is filled by position: manufacturer, model, command set. All three are strings, so
    // a swapped pair would still compile and show up only here.
    QCOMPARE(zeroconf::parseDeviceId(deviceId), (DeviceId{manufacturer, model, commandSet}));
}

// Languages without a known MIME type are passed over, and if none is known the list is empty.
void ZeroconfTest::knownLanguagesBecomeMimeTypes_data()
{
    QTest::addColumn<QString>("commandSet");
    QTest::addColumn<QString>("pdl");

    QTest::newRow("pcl among others") << "ZJS,PCL,PJL"
                                      << "application/vnd.hp-PCL";
    // Blanks after a comma and mixed case do not keep a language from being recognised.
    QTest::newRow("all three") << "PDF, PostScript,PCL"
                               << "application/pdf,application/postscript,application/vnd.hp-PCL";
    // Both spellings stand for the same type, which must not be listed twice.
    QTest::newRow("ps once") << "PS,POSTSCRIPT"
                             << "application/postscript";
    QTest::newRow("none known") << "ZJS,PJL"
                                << "";
}

void ZeroconfTest::knownLanguagesBecomeMimeTypes()
{
    QFETCH(QString, commandSet);
    QFETCH(QString, pdl);
    QCOMPARE(zeroconf::pdlList(commandSet), pdl);
}

// The records are compared as lists, so the order of the strings counts as well as their content.
void ZeroconfTest::txtRecordDescribesThePrinter_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QList<QByteArray>>("record");

    QTest::newRow("device ID known") << "HP LaserJet 1020" << hpId
                                     << QList<QByteArray>{"txtvers=1",
                                                          "qtotal=1",
                                                          "ty=Hewlett-Packard HP LaserJet 1020",
                                                          "product=(HP LaserJet 1020)",
                                                          "usb_MFG=Hewlett-Packard",
                                                          "usb_MDL=HP LaserJet 1020",
                                                          "usb_CMD=ZJS,PCL,PJL",
                                                          "pdl=application/vnd.hp-PCL",
                                                          "note=Office PC",
                                                          "priority=50"};
    // The model already begins with its maker, so "ty" does not repeat it; compare the row above,
    // where the maker is put in front. PJL has no MIME type, and the "pdl" string is left out
    // rather than sent empty.
    QTest::newRow("model names its maker") << "Brother"
                                           << "MFG:Brother;MDL:Brother HL-1110;CMD:PJL;"
                                           << QList<QByteArray>{"txtvers=1",          "qtotal=1",
                                                                "ty=Brother HL-1110", "product=(Brother HL-1110)",
                                                                "usb_MFG=Brother",    "usb_MDL=Brother HL-1110",
                                                                "usb_CMD=PJL",        "note=Office PC",
                                                                "priority=50"};
    // Without a device ID the printer's own name fills "ty" and "product", and the strings that
    // could only come from the ID are missing.
    QTest::newRow("device ID not known") << "Office Printer"
                                         << "" << QList<QByteArray>{"txtvers=1",         "qtotal=1",
                                                                    "ty=Office Printer", "product=(Office Printer)",
                                                                    "note=Office PC",    "priority=50"};
}

void ZeroconfTest::txtRecordDescribesThePrinter()
{
    QFETCH(QString, printer);
    QFETCH(QString, deviceId);
    QFETCH(QList<QByteArray>, record);
    // The computer's name is the same for all rows and comes back as the "note" string.
    QCOMPARE(zeroconf::txtRecord(printer, deviceId, QStringLiteral("Office PC")), record);
}

void ZeroconfTest::txtStringsStayWithinTheirLimit()
{
    const QString model = repeated(QString::fromUtf8("\xC3\xA9"), 200); // 400 bytes
    const QList<QByteArray> record =
        zeroconf::txtRecord(QStringLiteral("P"), QStringLiteral("MFG:X;MDL:") + model + u';', QStringLiteral("PC"));
    // The long model goes into several strings of the record, so each is checked. The size alone
    // would not reveal a letter cut in half, hence the UTF-8 check.
    for (const QByteArray& string : record) {
        QVERIFY2(string.size() <= zeroconf::txtStringLimit, string.constData());
        QVERIFY(string.isValidUtf8());
    }
    // Index 5 is usb_MDL, after txtvers, qtotal, ty, product and usb_MFG. "usb_MDL=" takes 8 bytes
    // and 123 two-byte letters take 246. One more letter would make 256, beyond the 255 that the
    // length byte of a TXT string can express.
    QCOMPARE(record.at(5), ("usb_MDL=" + model.toUtf8()).left(254)); // 8 + 246: the last letter would not fit
}

// Of three lines only the first yields an entry. The second holds a device line, but behind
// "DEBUG:", and the third has an empty ID, which is left out instead of stored as an empty value.
void ZeroconfTest::listingGivesEachDevicesId()
{
    const QString listing =
        QStringLiteral("direct vusb://HP/LaserJet%201020?serial=7 \"HP LaserJet 1020\" \"HP LaserJet 1020\" \"") +
        hpId +
        QStringLiteral("\" \"\"\n"
                       "DEBUG: direct vusb://D \"D\" \"D\" \"MFG:D;\" \"\"\n"
                       "direct vusb://A/B \"Other\" \"Other\" \"\" \"\"\n");
    const QHash<QString, QString> ids = printers::deviceIdsOfListing(listing);
    // The key is the device address exactly as listed, with %20 not decoded, so lookups have to
    // use that same form.
    QCOMPARE(ids, (QHash<QString, QString>{{QStringLiteral("vusb://HP/LaserJet%201020?serial=7"), hpId}}));
    // No listing at all gives an empty result, the same as a listing without devices.
    QVERIFY(printers::deviceIdsOfListing(std::nullopt).isEmpty());
}

void ZeroconfTest::noBusAtAllStaysQuiet()
{
    // Declared before the announcer, whose callback refers to it: locals are destroyed in reverse
    // order, so the list outlives the callback.
    QStringList lines;
    zeroconf::Announcer announcer(QString(), [&](const QString& line) { lines.append(line); });
    announcer.setService(zeroconf::printerService(QStringLiteral("HP"), hpId, QStringLiteral("PC"), 6632));
    // There is nothing to poll for when a line must not appear. The wait keeps the event loop
    // running, so a late line would still arrive before the checks.
    QTest::qWait(100);
    QVERIFY(lines.isEmpty());
    QVERIFY(announcer.announcedName().isEmpty());
}

void ZeroconfTest::missingAvahiWritesOneLineAndBlocksNothing()
{
    // A private bus of the test's own, on which nobody owns Avahi's name.
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("bus"));
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The configuration makes the daemon listen on the test's own socket and lets any user
    // connect, send and own names.
    file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>")
                   .arg(socket)
                   .toUtf8());
    // Closing writes the buffered text to disk; the daemon reads the file as soon as it starts.
    file.close();
    QProcess bus;
    // With --nofork the daemon stays the direct child of this QProcess, so stopProcess() at the
    // end reaches the right process.
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config});
    QVERIFY(bus.waitForStarted());
    // waitForStarted() only says that the process runs. Its socket appears somewhat later, and
    // connecting before that would test an unreachable bus instead of a missing Avahi.
    QTRY_VERIFY(QFile::exists(socket));

    QStringList lines;
    // Kept in a unique_ptr so that it can be destroyed at a chosen point, before the bus is
    // stopped.
    auto announcer = std::make_unique<zeroconf::Announcer>(QStringLiteral("unix:path=") + socket,
                                                           [&](const QString& line) { lines.append(line); });
    announcer->setService(zeroconf::printerService(QStringLiteral("HP"), hpId, QStringLiteral("PC"), 6632));
    QTRY_COMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QLatin1String("Avahi is not reachable")), qPrintable(lines.first()));
    QCOMPARE(announcer->notAnnouncedReason(), QStringLiteral("Avahi is not running"));
    // Changes while Avahi is away are kept for later, without another line.
    announcer->setService(zeroconf::printerService(QStringLiteral("HP 2"), hpId, QStringLiteral("PC"), 6632));
    announcer->setService(std::nullopt);
    announcer->setService(zeroconf::printerService(QStringLiteral("HP 3"), hpId, QStringLiteral("PC"), 6632));
    // Gives the three changes above time to write a second line, which must not come.
    QTest::qWait(300);
    QCOMPARE(lines.size(), 1);
    QVERIFY(announcer->announcedName().isEmpty());
    // Nothing wanted, nothing missed.
    announcer->setService(std::nullopt);
    // The reason depends on what is wanted: Avahi is still away, but without a service to announce
    // there is nothing to explain.
    QCOMPARE(announcer->notAnnouncedReason(), QString());
    // The announcer goes first. Stopping the bus under it would make it notice a lost connection
    // during the test's cleanup.
    announcer.reset();
    stopProcess(bus);
}

// The bus address points into a new temporary directory where no socket exists, so connecting
// fails. The reason differs from the one given when the bus answers but Avahi is absent.
void ZeroconfTest::anUnreachableBusIsTheReasonForNotAnnouncing()
{
    QTemporaryDir dir;
    QStringList lines;
    zeroconf::Announcer announcer(QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")),
                                  [&](const QString& line) { lines.append(line); });
    // The spy is connected before the service is set, so that no early change of the reason is
    // missed.
    QSignalSpy changed(&announcer, &zeroconf::Announcer::reasonChanged);
    announcer.setService(zeroconf::printerService(QStringLiteral("HP"), hpId, QStringLiteral("PC"), 6632));
    QTRY_COMPARE(announcer.notAnnouncedReason(), QStringLiteral("there is no system bus"));
    // One change is enough; the test does not fix how often the signal is sent on the way.
    QVERIFY(changed.count() >= 1);
    QVERIFY(announcer.announcedName().isEmpty());
    QTRY_COMPARE(lines.size(), 1);
    // Only the part up to the colon is compared, since the rest of the line is not fixed by this
    // test.
    QVERIFY2(lines.first().startsWith(QLatin1String("no system bus, the printer is not announced:")),
             qPrintable(lines.first()));
}

// Announcing needs all three conditions, the name only the first two: in the "not listening" row
// nothing is announced, yet the name is there. The casts to quint16 are needed because a cell's
// type has to match its column exactly.
void ZeroconfTest::thePrinterIsAnnouncedOnlyWhenSharedWantedAndListening_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<quint16>("port");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QString>("name");
    QTest::newRow("all three") << true << true << quint16(6632) << true << QStringLiteral("HP @ PC");
    QTest::newRow("not listening") << true << true << quint16(0) << false << QStringLiteral("HP @ PC");
    QTest::newRow("not wanted") << true << false << quint16(6632) << false << QString();
    QTest::newRow("nothing shared") << false << true << quint16(6632) << false << QString();
}

void ZeroconfTest::thePrinterIsAnnouncedOnlyWhenSharedWantedAndListening()
{
    QFETCH(bool, shared);
    QFETCH(bool, wanted);
    QFETCH(quint16, port);
    QFETCH(bool, announced);
    QFETCH(QString, name);
    QTemporaryDir dir;
    using Announcement = zeroconf::PrinterAnnouncement;
    // The callbacks supply, in this order, the shared printer, whether announcing is wanted, the
    // port and the computer's name. They take the row's values by copy, so each row sees a fixed
    // state.
    Announcement announcement(
        QString(), [](const QString&) {},
        {[shared] {
             // std::optional is spelled out because the conditional operator needs a type that
             // std::nullopt can convert to; a bare Printer would not do.
             return shared ? std::optional(Announcement::Printer{QStringLiteral("HP"), hpId}) : std::nullopt;
         },
         [wanted] { return wanted; }, [port] { return port; }, [] { return QStringLiteral("PC"); }},
        dir.filePath(QStringLiteral("machine-info")));
    announcement.update();
    if (announced) {
        // service() is what the announcer has been asked to announce, so it can be compared
        // without any Avahi at hand.
        QCOMPARE(announcement.announcer().service(),
                 zeroconf::printerService(QStringLiteral("HP"), hpId, QStringLiteral("PC"), port));
    } else {
        QVERIFY(!announcement.announcer().service());
    }
    // The name a dialog would find, asked for even while the socket does not listen.
    QCOMPARE(announcement.instanceName(), name);
    const QString instructions = QStringLiteral("Enter the address.");
    // Without a name the instructions come back unchanged. With one, a blank line and the sentence
    // about the printer dialog follow.
    QCOMPARE(announcement.withDialogInstructions(instructions),
             name.isEmpty() ? instructions
                            : instructions + QStringLiteral("\n\n") + zeroconf::dialogInstructions(name));
    // No row is a failure, so there is no state to report, even where nothing is announced.
    QCOMPARE(announcement.stateText(), QString());
}

// A printer is shared, announcing is wanted and the port is set, so the missing bus is the only
// thing in the way.
void ZeroconfTest::aFailingAnnouncementSaysWhyRatherThanAName()
{
    QTemporaryDir dir;
    zeroconf::PrinterAnnouncement announcement(
        QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")), [](const QString&) {},
        {[] {
             return std::optional(zeroconf::PrinterAnnouncement::Printer{QStringLiteral("HP"), hpId});
         },
         [] { return true; }, [] { return quint16(6632); }, [] { return QStringLiteral("PC"); }},
        dir.filePath(QStringLiteral("machine-info")));
    QSignalSpy reason(&announcement, &zeroconf::PrinterAnnouncement::reasonChanged);
    announcement.update();
    // The connection's failure arrives later than update() returns, so the text is polled. It is
    // the announcer's reason with "Not announced: " in front.
    QTRY_COMPARE(announcement.stateText(), QStringLiteral("Not announced: there is no system bus"));
    QVERIFY(!reason.isEmpty());
    const QString text = announcement.withDialogInstructions(QStringLiteral("Enter the address."));
    QVERIFY2(text.startsWith(QStringLiteral("Enter the address.\n\nThe printer is not announced on this network "
                                            "(there is no system bus)")),
             qPrintable(text));
    // The name must not be given here: users would look for it in their printer dialog and not
    // find it.
    QVERIFY(!text.contains(QStringLiteral("HP @ PC")));
}

// No widgets are used, so a QCoreApplication is enough and the tests run without a display. Its
// event loop still serves the waits and polls above.
QTEST_GUILESS_MAIN(ZeroconfTest)

#include "test_zeroconf.moc"
