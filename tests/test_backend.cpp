// SPDX-License-Identifier: GPL-3.0-or-later
#include "Vusb.h"
#include "support/CupsFixture.h"
#include "support/FakeUsb.h"
#include "support/Files.h"
#include "support/Harness.h"
#include "support/Sizes.h"
#include "support/TestProcess.h"

#include <QtTest>

#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The variables cupsd gives the backend, with the fake tree as its root.
QProcessEnvironment backendEnvironment(const QString& root, const QString& uri = {})
{
    // The environment starts empty instead of as a copy of the test's own, so the backend sees
    // just the variables put in here.
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(vusbRootVariable), root);
    // An empty URI leaves DEVICE_URI unset instead of setting it to an empty string; the "no URI
    // at all" row and the listing calls depend on that.
    if (!uri.isEmpty())
        env.insert(u"DEVICE_URI"_s, uri);
    return env;
}

// Runs the built backend as cupsd would.
ProcessResult runBackend(const QString& root, const QStringList& arguments, const QString& uri = {},
                         const QByteArray& input = {})
{
    return runProcess(QStringLiteral(TARNOVA_BUILD_DIR "/vusb"), arguments,
                      ProcessOptions().environment(backendEnvironment(root, uri)).input(input));
}

// The printer's end of a FIFO device node: reads in small pieces, pausing between them, until the writer closes,
// until it has `limit` bytes, or until the deadline.
class SlowPrinter
{
public:
    // Close-on-exec, or the backend started meanwhile would hold a reader of its own and never see the end.
    SlowPrinter(const QString& path, qsizetype limit = -1)
    {
        // The thread starts in the constructor body, after all members have been initialized,
        // because the lambda uses them through this from its first moment.
        m_thread = std::thread([this, path, limit] {
            // With O_NONBLOCK, opening a FIFO for reading returns at once even when no writer
            // exists. A blocking open would wait for the backend, and the destructor's join would
            // hang if the backend never opened the node.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            // One deadline covers both the reading and the holding loop, so the thread ends after
            // about 60 seconds whatever the backend does.
            QDeadlineTimer deadline(60000);
            std::array<char, 4096> buffer{};
            // A failed open skips the loop and leaves the data empty. The limit is checked before
            // a read, not during it, so the data may overshoot: at 262143 of 262144 bytes one more
            // read can still add 4096.
            while (fd >= 0 && !deadline.hasExpired() && !m_stop && (limit < 0 || m_data.size() < limit)) {
                pollfd waiting{fd, POLLIN, 0};
                // The 50 ms timeout lets the loop look at m_stop and the deadline while no data
                // comes; an interrupted poll just goes round again.
                if (::poll(&waiting, 1, 50) <= 0)
                    continue;
                const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                // A read of 0 means that nobody has the FIFO open for writing. That counts as the
                // end only after some data has arrived, since before that the backend may simply
                // not have opened the node yet.
                if (n == 0 && m_opened)
                    break;
                // The pause after each piece of at most 4096 bytes keeps the reader behind a fast
                // writer, so the FIFO fills up and the backend has to cope with a node that takes
                // no more for a while. A negative result adds nothing and the loop polls again.
                if (n > 0) {
                    m_opened = true;
                    m_data.append(buffer.data(), n);
                    ::usleep(100);
                }
            }
            // Cleared before the holding loop, so that a test can see that reading has ended while
            // the node is still open.
            m_reading = false;
            // Holding the node open without reading is a printer that stopped taking data.
            while (m_hold && !m_stop && !deadline.hasExpired())
                ::usleep(1000);
            // Closing the last reading end is what a writer notices as a broken pipe.
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~SlowPrinter()
    {
        // The flag ends either loop early, so a test that returns on a failed check does not wait
        // for the deadline. The join must follow, because destroying a joinable std::thread
        // terminates the program; after finish() there is nothing left to join.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Call this before the reading loop can end, in practice before the backend starts. Once the
    // thread has passed the holding loop, the node is closed and the flag has no effect.
    void holdOpen() { m_hold = true; }
    // True from construction on, even before the node is opened, and false once the reading loop
    // has ended for whatever reason.
    bool reading() const { return m_reading; }
    // Waits for the reading to end by itself and does not set m_stop, so data still in the FIFO is
    // collected. After holdOpen() this lasts until the deadline.
    QByteArray finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_data;
    }

private:
    // Has no lock: the thread alone touches it while running, and finish() reads it only after the
    // join.
    QByteArray m_data;
    // Set by the first data, not by the opening of the node.
    std::atomic<bool> m_opened{false};
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_reading{true};
    std::thread m_thread;
};

// Carries no serial number, so the one handed to addPrinter is the one that the URIs have to
// match.
const QByteArray testPrinterId = "MFG:Test;CMD:PJL,PCL;MDL:Printer;CLS:PRINTER;";

} // namespace

// Tests the backend in three layers: the vusb functions called directly, the built program run
// against a fake device tree, and the program run by a private cupsd. Qt Test calls each slot
// ending in _data first and then runs the slot of the same name once per row. Tests that need
// printers build their own FakeUsb, so no test relies on what another left behind.
class BackendTest : public QObject
{
    Q_OBJECT

private slots:
    void deviceIdFields_data();
    void deviceIdFields();
    void printerDescription_data();
    void printerDescription();
    void uriComposing_data();
    void uriComposing();
    void uriParsing_data();
    void uriParsing();
    void listingLineStaysParseable();
    void listingShowsEveryUsblpPrinter();
    void listingWithoutUsbDevicesIsEmpty();
    void printing_data();
    void printing();
    void absentPrinterIsRetriedLater_data();
    void absentPrinterIsRetriedLater();
    void badInvocationFails_data();
    void badInvocationFails();
    void slowPrinterGetsEveryByte();
    void disappearingPrinterEndsTheJob_data();
    void disappearingPrinterEndsTheJob();
    void queueOnPrivateCupsdPrintsByteIdentically();
};

void BackendTest::deviceIdFields_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");
    const QString brother = u"MFG:Brother;CMD:PJL,PCL;MDL:HL-1110 series;CLS:PRINTER;"_s;
    QTest::newRow("manufacturer") << brother << "MFG" << true << "Brother";
    QTest::newRow("model with a blank") << brother << "MDL" << true << "HL-1110 series";
    QTest::newRow("missing key") << brother << "SN" << false << "";
    QTest::newRow("keys in any case") << u"mfg:Velmora;Model:X 1;"_s << "MFG" << true << "Velmora";
    // Only the first colon separates key from value, so "DES:Ink: black" gives "Ink: black".
    QTest::newRow("colon inside a value") << u"MFG:A;DES:Ink: black;MDL:B;"_s << "DES" << true << "Ink: black";
    // A piece without a colon is not a new field but continues the value before it: "Quiet" has
    // none, so MDL becomes "Fast;Quiet", while "CLS:PRINTER" starts the next field.
    QTest::newRow("semicolon inside a value")
        << u"MFG:A;MDL:Fast;Quiet;CLS:PRINTER;"_s << "MDL" << true << "Fast;Quiet";
    QTest::newRow("blanks around keys and values") << u" MFG : Velmora ;  MDL:X ;"_s << "MFG" << true << "Velmora";
    QTest::newRow("no final semicolon") << u"MFG:A;MDL:B"_s << "MDL" << true << "B";
    // A key with an empty value is present, unlike the missing key above, and the two must stay
    // distinguishable.
    QTest::newRow("empty value") << u"MFG:;MDL:B;"_s << "MFG" << true << "";
    QTest::newRow("first of two wins") << u"MDL:One;MDL:Two;"_s << "MDL" << true << "One";
    QTest::newRow("empty id") << u""_s << "MFG" << false << "";
}

void BackendTest::deviceIdFields()
{
    QFETCH(QString, id);
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(QString, value);
    const std::string keyText = key.toStdString();
    const auto found = vusb::deviceIdValue(vusb::parseDeviceId(id.toStdString()), {keyText});
    // Presence is compared first. A mismatch leaves the function here, so the value below is read
    // only when there is one.
    QCOMPARE(found.has_value(), present);
    if (present)
        QCOMPARE(QString::fromStdString(*found), value);
}

void BackendTest::printerDescription_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("usbManufacturer");
    QTest::addColumn<QString>("usbProduct");
    QTest::addColumn<QString>("usbSerial");
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("serial");
    // The sources rank differently by field: make and model come from the device ID before the USB
    // strings, but the USB serial "1" beats the ID's "ID9". The line end after the serial has to
    // be stripped.
    QTest::newRow("all from the device ID, serial from USB") << "MFG:Test;MDL:Printer;SN:ID9;"
                                                             << "Maker"
                                                             << "Product"
                                                             << "1\n"
                                                             << "Test"
                                                             << "Printer"
                                                             << "1";
    QTest::newRow("serial from the device ID") << "MFG:Test;MDL:Printer;SERN:ID9;"
                                               << ""
                                               << ""
                                               << ""
                                               << "Test"
                                               << "Printer"
                                               << "ID9";
    QTest::newRow("no serial anywhere") << "MFG:Test;MDL:Printer;"
                                        << ""
                                        << ""
                                        << ""
                                        << "Test"
                                        << "Printer"
                                        << "";
    QTest::newRow("USB strings when the ID lacks them") << "CLS:PRINTER;"
                                                        << "Velmora\n"
                                                        << "Model X\n"
                                                        << ""
                                                        << "Velmora"
                                                        << "Model X"
                                                        << "";
    QTest::newRow("long keys") << "MANUFACTURER:Velmora;MODEL:X 1;SERIALNUMBER:5;"
                               << ""
                               << ""
                               << ""
                               << "Velmora"
                               << "X 1"
                               << "5";
    // Make and model fall back to "Unknown", whereas a missing serial stays empty, because an
    // empty serial is what keeps the query out of the composed URI.
    QTest::newRow("nothing known") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "Unknown"
                                   << "Unknown"
                                   << "";
}

void BackendTest::printerDescription()
{
    QFETCH(QString, id);
    QFETCH(QString, usbManufacturer);
    QFETCH(QString, usbProduct);
    QFETCH(QString, usbSerial);
    const vusb::Printer printer = vusb::describePrinter(id.toStdString(), usbManufacturer.toStdString(),
                                                        usbProduct.toStdString(), usbSerial.toStdString());
    // QTEST compares with the current row's column of that name, which is why the expected columns
    // are not fetched above.
    QTEST(QString::fromStdString(printer.make), "make");
    QTEST(QString::fromStdString(printer.model), "model");
    QTEST(QString::fromStdString(printer.serial), "serial");
}

void BackendTest::uriComposing_data()
{
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("uri");
    QTest::newRow("plain") << "Test"
                           << "Printer"
                           << "1"
                           << "vusb://Test/Printer?serial=1";
    QTest::newRow("blank in the model") << "Brother"
                                        << "HL-1110 series"
                                        << "E7N123456"
                                        << "vusb://Brother/HL-1110%20series?serial=E7N123456";
    QTest::newRow("no serial, no query") << "Velmora"
                                         << "X"
                                         << ""
                                         << "vusb://Velmora/X";
    // Characters that separate parts of the URI must be escaped inside values. The percent sign
    // too: "1%2#3" becomes "1%252%233", as a bare "%2#" would later be read as a broken escape.
    QTest::newRow("URI syntax inside values") << "A/B"
                                              << "C?D&E=F"
                                              << "1%2#3"
                                              << "vusb://A%2FB/C%3FD%26E%3DF?serial=1%252%233";
    QTest::newRow("quotes, backslash, non-ASCII") << "Qu\"o'te" << u"Caf\u00e9\\1"_s << "~x_y.z-"
                                                  << "vusb://Qu%22o%27te/Caf%C3%A9%5C1?serial=~x_y.z-";
}

void BackendTest::uriComposing()
{
    QFETCH(QString, make);
    QFETCH(QString, model);
    QFETCH(QString, serial);
    QFETCH(QString, uri);
    // The last field, the device ID, stays empty because the URI does not carry it.
    const vusb::Printer printer{make.toStdString(), model.toStdString(), serial.toStdString(), {}};
    const std::string composed = vusb::composeUri(printer);
    QCOMPARE(QString::fromStdString(composed), uri);
    // What the listing gives, with the queue's options appended, finds the same printer again.
    const auto target = vusb::parseUri(composed + "&Opt=BXVG");
    QVERIFY(target);
    QVERIFY(vusb::matches(*target, printer));
    QCOMPARE(QString::fromStdString(target->model), model);
}

void BackendTest::uriParsing_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("hasSerial");
    QTest::addColumn<QString>("serial");
    QTest::newRow("queue options ignored") << "vusb://Test/Printer?serial=1&Opt=BXVG" << true << "Test"
                                           << "Printer" << true << "1";
    QTest::newRow("options before the serial") << "vusb://Test/Printer?Opt=BXVG&serial=1" << true << "Test"
                                               << "Printer" << true << "1";
    // Here the & follows the path directly, so it has to end the model just as a question mark
    // would.
    QTest::newRow("options appended without a query") << "vusb://Velmora/Model%20X&Opt=BXVG" << true << "Velmora"
                                                      << "Model X" << false << "";
    QTest::newRow("no query") << "vusb://Velmora/Model%20X" << true << "Velmora"
                              << "Model X" << false << "";
    // An empty serial in the URI is still a serial that was given, so hasSerial is true, in
    // contrast to the row above.
    QTest::newRow("empty serial") << "vusb://A/B?serial=" << true << "A"
                                  << "B" << true << "";
    QTest::newRow("lower-case escapes") << "vusb://A%2fB/C%3f?serial=%7e" << true << "A/B"
                                        << "C?" << true << "~";
    QTest::newRow("other scheme") << "usb://Test/Printer" << false << ""
                                  << "" << false << "";
    QTest::newRow("no model") << "vusb://Test" << false << ""
                              << "" << false << "";
    QTest::newRow("empty model") << "vusb://Test/?serial=1" << false << ""
                                 << "" << false << "";
    QTest::newRow("empty make") << "vusb:///Printer" << false << ""
                                << "" << false << "";
    // One malformed escape rejects the whole URI instead of being taken literally: here G is no
    // hex digit, below "%4" lacks its second digit, and the last row shows that the serial is held
    // to the same rule.
    QTest::newRow("bad escape") << "vusb://Test/Pr%G1nter" << false << ""
                                << "" << false << "";
    QTest::newRow("cut escape") << "vusb://Test/Printer%4" << false << ""
                                << "" << false << "";
    QTest::newRow("bad escape in the serial") << "vusb://Test/Printer?serial=%" << false << ""
                                              << "" << false << "";
}

void BackendTest::uriParsing()
{
    QFETCH(QString, uri);
    QFETCH(bool, valid);
    const auto target = vusb::parseUri(uri.toStdString());
    QCOMPARE(target.has_value(), valid);
    // A rejected URI yields no target, so nothing below may be dereferenced.
    if (!valid)
        return;
    QTEST(QString::fromStdString(target->make), "make");
    QTEST(QString::fromStdString(target->model), "model");
    QTEST(target->serial.has_value(), "hasSerial");
    QTEST(QString::fromStdString(target->serial.value_or(std::string())), "serial");
}

void BackendTest::listingLineStaysParseable()
{
    // Holds the characters that would break a listing line: a double quote would end a field
    // early, and control characters could split the line.
    const vusb::Printer printer{"Vel\"mora", "X\t1", "", "MFG:Vel\"mora;MDL:X\t1;\r"};
    // The URI keeps these characters as escapes, %22 and %09, so that it still leads back to the
    // printer. The quoted fields are for display and get a replacement: a double quote turns into
    // a single one, the tab and the final carriage return into a blank.
    QCOMPARE(QString::fromStdString(vusb::listingLine(printer)),
             u"direct vusb://Vel%22mora/X%091 \"Vel'mora X 1\" \"Vel'mora X 1\" \"MFG:Vel'mora;MDL:X 1; \" \"\""_s);
}

void BackendTest::listingShowsEveryUsblpPrinter()
{
    FakeUsb usb;
    // Added in the order 10, 0, 2, but expected as 0, 2, 10. Sorting the node names as text would
    // put 10 before 2.
    QVERIFY(usb.addPrinter(10, "MFG:Velmora;MDL:Model X;"));
    QVERIFY(usb.addPrinter(0, "MFG:Brother;CMD:PJL,PCL;MDL:HL-1110 series;CLS:PRINTER;", "E7N123456"));
    QVERIFY(usb.addPrinter(2, "MFG:Test;MDL:Printer;SN:77;"));
    QVERIFY(usb.addOtherDevice(u"hiddev0"_s));
    // Running the backend without arguments asks for the list of devices.
    const ProcessResult run = runBackend(usb.root(), {});
    QCOMPARE(run.exitCode, 0);
    // The three lines also cover the three origins of a serial: given by USB, taken from SN in the
    // device ID, and none, which leaves the query out.
    QCOMPARE(run.out, QByteArray("direct vusb://Brother/HL-1110%20series?serial=E7N123456 \"Brother HL-1110 series\" "
                                 "\"Brother HL-1110 series\" \"MFG:Brother;CMD:PJL,PCL;MDL:HL-1110 series;"
                                 "CLS:PRINTER;\" \"\"\n"
                                 "direct vusb://Test/Printer?serial=77 \"Test Printer\" \"Test Printer\" "
                                 "\"MFG:Test;MDL:Printer;SN:77;\" \"\"\n"
                                 "direct vusb://Velmora/Model%20X \"Velmora Model X\" \"Velmora Model X\" "
                                 "\"MFG:Velmora;MDL:Model X;\" \"\"\n"));
}

void BackendTest::listingWithoutUsbDevicesIsEmpty()
{
    QTemporaryDir empty;
    const ProcessResult run = runBackend(empty.path(), {});
    // Finding no USB tree at all is a normal result, not an error.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray());
}

void BackendTest::printing_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("copies");
    QTest::addColumn<bool>("fromStdin");
    QTest::addColumn<int>("times");
    QTest::newRow("file, one copy") << "vusb://Test/Printer?serial=1&Opt=BXVG"
                                    << "1" << false << 1;
    // With a job file the backend itself repeats the data for each copy.
    QTest::newRow("file, three copies") << "vusb://Test/Printer?serial=1&Opt=BXVG"
                                        << "3" << false << 3;
    // Data from standard input is sent once although the argument says 3, because the copies are
    // already in it.
    QTest::newRow("standard input, copies made before us") << "vusb://Test/Printer?serial=1"
                                                           << "3" << true << 1;
    QTest::newRow("no serial asked for") << "vusb://Test/Printer&Opt=BXVG"
                                         << "1" << false << 1;
    // A count that cannot be read as a number still prints the job once.
    QTest::newRow("copies not a number") << "vusb://Test/Printer?serial=1"
                                         << "x" << false << 1;
}

void BackendTest::printing()
{
    QFETCH(QString, uri);
    QFETCH(QString, copies);
    QFETCH(bool, fromStdin);
    QFETCH(int, times);
    FakeUsb usb;
    // Each neighbour differs from the wanted printer in one respect: lp0 shares model and serial
    // but not the make, lp1 shares make and model but has serial 2. A match that skips one of
    // these checks sends the job to the wrong node.
    QVERIFY(usb.addPrinter(0, "MFG:Other;MDL:Printer;", "1"));
    QVERIFY(usb.addPrinter(1, "MFG:Test;MDL:Printer;", "2"));
    QVERIFY(usb.addPrinter(3, testPrinterId, "1"));
    // The 3 extra bytes leave a short last piece for any copying in blocks of a round size.
    const QByteArray job = testPattern(MiB + 3, 7);
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(job);
    // The backend opens the file by name, so the data must have left this process's buffer first.
    file.flush();

    // The order CUPS prescribes: job number, user, title, copies, options, and a file name only if
    // the job is not on standard input.
    QStringList arguments{u"12"_s, u"anna"_s, u"report"_s, copies, {}};
    if (!fromStdin)
        arguments.append(file.fileName());
    const ProcessResult run = runBackend(usb.root(), arguments, uri, fromStdin ? job : QByteArray());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(run.out.isEmpty());
    // The minus sign takes the offline reason off the queue, which an earlier failed attempt may
    // have set.
    QVERIFY(run.err.contains("STATE: -offline-report\n"));
    // "no serial asked for" takes the first Test Printer, lp1; every other row names lp3.
    const int number = uri.contains("serial=1"_L1) ? 3 : 1;
    QVERIFY(usb.printed(number) == job.repeated(times));
    QCOMPARE(usb.printed(0), QByteArray());
}

void BackendTest::absentPrinterIsRetriedLater_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("removeNode");
    QTest::newRow("another serial") << "vusb://Test/Printer?serial=2&Opt=BXVG" << false;
    QTest::newRow("another model") << "vusb://Test/Printer%202?serial=1" << false;
    // Here the printer's description still matches the URI, and only the node to write to is
    // missing.
    QTest::newRow("device node gone") << "vusb://Test/Printer?serial=1" << true;
}

void BackendTest::absentPrinterIsRetriedLater()
{
    QFETCH(QString, uri);
    QFETCH(bool, removeNode);
    FakeUsb usb;
    QVERIFY(usb.addPrinter(0, testPrinterId, "1"));
    if (removeNode)
        QVERIFY(QFile::remove(usb.node(0)));
    const ProcessResult run = runBackend(usb.root(), {u"1"_s, u"anna"_s, u"t"_s, u"1"_s, {}}, uri, "job");
    // Exit code 6 is CUPS_BACKEND_RETRY: cupsd keeps the job and tries again later, whereas 1
    // would count as a failure.
    QCOMPARE(run.exitCode, 6);
    QVERIFY2(run.err.contains("STATE: +offline-report\n"), run.err.constData());
    QVERIFY(run.err.contains("INFO: "));
    QCOMPARE(usb.printed(0), QByteArray());
}

void BackendTest::badInvocationFails_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("uri");
    // Two arguments fit neither the listing, which takes none, nor a print job, which takes five
    // or six.
    QTest::newRow("too few arguments") << QStringList{u"1"_s, u"anna"_s} << "vusb://Test/Printer?serial=1";
    QTest::newRow("not a vusb URI") << QStringList{u"1"_s, u"anna"_s, u"t"_s, u"1"_s, u""_s} << "usb://Test/Printer";
    QTest::newRow("no URI at all") << QStringList{u"1"_s, u"anna"_s, u"t"_s, u"1"_s, u""_s} << "";
    QTest::newRow("job file missing") << QStringList{u"1"_s, u"anna"_s, u"t"_s, u"1"_s, u""_s, u"/nonexistent/job"_s}
                                      << "vusb://Test/Printer?serial=1";
}

void BackendTest::badInvocationFails()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, uri);
    FakeUsb usb;
    // The printer is present and would match a correct call, so the failure comes from the
    // invocation alone.
    QVERIFY(usb.addPrinter(0, testPrinterId, "1"));
    const ProcessResult run = runBackend(usb.root(), arguments, uri, "job");
    // Exit code 1 is CUPS_BACKEND_FAILED, not the retry code, since trying again would not cure a
    // bad call.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(usb.printed(0), QByteArray());
}

void BackendTest::slowPrinterGetsEveryByte()
{
    FakeUsb usb;
    // The last argument makes the node a FIFO, which can fill up and lose its reader, as the
    // ordinary node of the other tests cannot.
    QVERIFY(usb.addPrinter(0, testPrinterId, "1", true));
    // Two copies come to 4194326 bytes, far more than a pipe holds by default, so the backend
    // meets a full node many times.
    const QByteArray job = testPattern(2 * MiB + 11, 3);
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(job);
    file.flush();
    SlowPrinter printer(usb.node(0));
    const ProcessResult run = runBackend(usb.root(), {u"1"_s, u"anna"_s, u"t"_s, u"2"_s, {}, file.fileName()},
                                         u"vusb://Test/Printer?serial=1"_s);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The backend has exited by now, so its writing end is closed and the reader stops after the
    // last byte. Between the copies the node has to stay open, as a gap there could look like the
    // end of the job.
    QVERIFY(printer.finish() == job.repeated(2));
}

void BackendTest::disappearingPrinterEndsTheJob_data()
{
    QTest::addColumn<bool>("unplugWhileStalled");
    // The reader closes the node once it has its limit, so the next write finds no reader.
    QTest::newRow("printer closes its end") << false;
    // The node stays open but full, so no write fails, and the backend has to notice by other
    // means that the device is gone.
    QTest::newRow("printer unplugged while it takes nothing") << true;
}

void BackendTest::disappearingPrinterEndsTheJob()
{
    QFETCH(bool, unplugWhileStalled);
    FakeUsb usb;
    QVERIFY(usb.addPrinter(0, testPrinterId, "1", true));
    QTemporaryFile file;
    QVERIFY(file.open());
    // 8 MiB is far beyond the 256 KiB the printer takes plus what the pipe holds, so the backend
    // is still in the middle of the job when the printer stops.
    file.write(testPattern(8 * MiB, 5));
    file.flush();
    SlowPrinter printer(usb.node(0), 256 * KiB);
    if (unplugWhileStalled)
        printer.holdOpen();

    // Started by hand, not through runBackend, which returns only after the backend has ended;
    // this test has to act while it runs.
    QProcess backend;
    backend.setProcessEnvironment(backendEnvironment(usb.root(), u"vusb://Test/Printer?serial=1"_s));
    backend.start(QStringLiteral(TARNOVA_BUILD_DIR "/vusb"), {u"1"_s, u"anna"_s, u"t"_s, u"1"_s, {}, file.fileName()});
    QVERIFY(backend.waitForStarted(10000));
    if (unplugWhileStalled) {
        // Unplugging before the printer stops reading would test a running transfer instead of a
        // stalled one.
        QTRY_VERIFY_WITH_TIMEOUT(!printer.reading(), 30000);
        QVERIFY(usb.unplug(0));
    }
    // The printer holds its node for 60 seconds at most. As long as it reached its limit soon,
    // this wait ends earlier, so a backend that missed the unplugging is not rescued by the node
    // being closed.
    QVERIFY2(backend.waitForFinished(30000), "the backend hangs on a printer that went away");
    QCOMPARE(backend.exitCode(), 1);
    // The message shows that the backend handled the loss itself; one killed by SIGPIPE would not
    // get to print it.
    QVERIFY(backend.readAllStandardError().contains("ERROR: The printer was disconnected\n"));
}

void BackendTest::queueOnPrivateCupsdPrintsByteIdentically()
{
    FakeUsb usb;
    QVERIFY(usb.addPrinter(0, testPrinterId, "1"));
    CupsFixture cups;
    // Set before start(), so that the scheduler has the fake tree's root from the beginning to
    // pass on to the backend.
    cups.setBackendEnvironment(QString::fromLatin1(vusbRootVariable), usb.root());
    QVERIFY2(cups.start(), qPrintable(cups.error()));
    // cupsd picks the backend by the scheme of the device URI, so the installed name has to be
    // exactly "vusb".
    QVERIFY(cups.installBackend(u"vusb"_s, QStringLiteral(TARNOVA_BUILD_DIR "/vusb")));

    int status = -1;
    // No driver is named, so the queue is raw and the data reaches the backend unfiltered. The -E
    // has to come after -p to enable the queue; before it, the option would ask for encryption.
    runTool(u"/usr/sbin/lpadmin"_s,
            {u"-p"_s, u"TestPrinterTar"_s, u"-v"_s, u"vusb://Test/Printer?serial=1&Opt=BXVG"_s, u"-E"_s}, &status);
    QCOMPARE(status, 0);

    QTemporaryDir jobs;
    // The tail would expose any handling of the job as text: a zero byte, a line end and an escape
    // sequence. The length 12 is needed because the leading zero byte would otherwise end the
    // literal at once.
    const QByteArray job = testPattern(3 * MiB + 1, 11) + QByteArray("\0\r\n\x1b%-12345X", 12);
    const QString jobPath = jobs.filePath(u"job.bin"_s);
    QVERIFY(writeFile(jobPath, job));
    for (int copies : {1, 2}) {
        // Emptied each round, or the second comparison would also see the first round's output.
        QVERIFY(usb.clear(0));
        runTool(u"lpr"_s, {u"-P"_s, u"TestPrinterTar"_s, u"-#"_s, QString::number(copies), jobPath}, &status);
        QCOMPARE(status, 0);
        // lpr returns as soon as the job is queued, so the test waits until lpstat lists no more
        // jobs for the queue before it looks at the node.
        QTRY_VERIFY_WITH_TIMEOUT(runTool(u"lpstat"_s, {u"-o"_s, u"TestPrinterTar"_s}).isEmpty(), 60000);
        QVERIFY2(usb.printed(0) == job.repeated(copies), qPrintable(cups.errorLog()));
    }
}

int main(int argc, char* argv[])
{
    // The application object has to exist before the tests run, as they use QProcess and waits
    // that process events.
    QCoreApplication app(argc, argv);
    BackendTest test;
    // The result is the number of failed tests, so 0 tells the caller that everything passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_backend.moc"
