// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ComputerName.h"
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"
#include "support/Sizes.h"
#include "support/TestProcess.h"
#include "support/XSession.h"
#include "zeroconf/ServiceRecord.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QtTest>

#include <sys/mount.h>

namespace {

// The wizard's button titles are drawn in this colour, which tells the page's button apart from everything else.
const QColor buttonTitle(126, 73, 195);
// An address of the test's own, on an interface of the test's network namespace.
const QString hostAddress = QStringLiteral("198.18.7.1");

// Runs a helper program to its end, its errors shown in the test's output.
ProcessResult run(const QString& program, const QStringList& arguments)
{
    return runProcess(program, arguments, ProcessOptions().timeout(30000).forwardingErrors());
}

// Where the wizard's button title is on the screen: the bounding box of the pixels in its colour.
QRect buttonTitleArea(const QImage& shot)
{
    QRect area;
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            if (qAbs(pixel.red() - buttonTitle.red()) <= 20 && qAbs(pixel.green() - buttonTitle.green()) <= 20 &&
                qAbs(pixel.blue() - buttonTitle.blue()) <= 20) {
                area |= QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    return count >= 4 ? area : QRect();
}

// Pixels that differ in the upper part of two shots of the same window, where each page has its own title and text.
int textDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int differing = 0;
    for (int y = 0; y < a.height() * 2 / 5; ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                ++differing;
        }
    }
    return differing;
}

// The printer pop-up of page 2: the first wide band of the page that is lighter than the window (lines such as the
// separator's light edge are thinner).
QRect whiteField(const QImage& shot)
{
    const int background = qGray(shot.pixel(2, 2));
    QRect field;
    for (int y = 0; y < shot.height(); ++y) {
        QRect row;
        int start = -1;
        for (int x = 0; x <= shot.width(); ++x) {
            const bool white = x < shot.width() && qGray(shot.pixel(x, y)) >= background + 5;
            if (white && start < 0)
                start = x;
            if (!white && start >= 0) {
                if (x - start >= shot.width() / 3)
                    row = QRect(start, y, x - start, 1);
                start = -1;
            }
        }
        if (row.isValid()) {
            field |= row;
        } else {
            if (field.height() >= 6)
                return field;
            field = QRect();
        }
    }
    return {};
}

// Whether the left part of a field, away from the drop-down arrow, holds text.
bool showsText(const QImage& shot, const QRect& field)
{
    int dark = 0;
    for (int y = field.top(); y <= field.bottom(); ++y) {
        for (int x = field.left(); x < field.left() + field.width() * 3 / 5; ++x)
            dark += qGray(shot.pixel(x, y)) < 110 ? 1 : 0;
    }
    return dark >= 10;
}

// The lines of dark text above `bottom`, top to bottom.
QList<QRect> textLines(const QImage& shot, int bottom)
{
    QList<QRect> lines;
    QRect line;
    for (int y = 0; y < bottom; ++y) {
        QRect row;
        for (int x = 0; x < shot.width(); ++x) {
            if (qGray(shot.pixel(x, y)) < 110)
                row |= QRect(x, y, 1, 1);
        }
        if (row.isValid()) {
            line |= row;
        } else if (line.isValid()) {
            lines.append(line);
            line = QRect();
        }
    }
    return lines;
}

} // namespace

// The whole first run as a person does it: the built app started from a fresh home folder in an X session with a
// window manager and a tray, against a private print system and a vendor backend that lists one printer. The test
// walks the wizard with the pointer, then a client sends a job to the address the wizard named.
class FirstRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void wizardSharesThePrinter_data();
    void wizardSharesThePrinter();
    void returnAloneCompletesTheWizard();

private:
    struct Window
    {
        QString id;
        QRect client; // on the screen
        QRect frame;  // the client with the window manager's decoration
    };

    std::optional<Window> findWizard();
    QImage stableShot(const QRect& area);
    bool click(const QPoint& global);
    bool key(const QString& name);
    int visibleAppWindows();
    void saveShot(const QImage& shot, const QString& name);

    CupsFixture m_cups;
    std::optional<AppProcess> m_app;
};

void FirstRunTest::initTestCase()
{
    if (!XSession::unavailable().isEmpty())
        QSKIP(qPrintable(XSession::unavailable()));

    // The backend check at start-up finds the backend in a folder of this namespace's own.
    QVERIFY(::mount("tmpfs", "/usr/lib/cups/backend", "tmpfs", 0, "mode=0755") == 0);
    QVERIFY(QFile::copy(QFileInfo(QStringLiteral(TARNOVA_BINARY)).dir().filePath(QStringLiteral("vusb")),
                        QStringLiteral("/usr/lib/cups/backend/vusb")));

    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.installBackend(QStringLiteral("vusb"),
                                  QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-cups-capture")));

    // The vendor backend, on a tmpfs over /opt of this namespace, lists one printer whose queue sends its jobs
    // into the scheduler's capture folder.
    QVERIFY2(::mount("tmpfs", "/opt", "tmpfs", 0, "mode=0755") == 0, "cannot mount a tmpfs over /opt");
    QVERIFY(QDir().mkpath(QStringLiteral("/opt/velmora/backend")));
    QVERIFY(writeFile(QStringLiteral("/opt/velmora/backend/vusb"),
                      QStringLiteral("#!/bin/sh\n"
                                     "echo 'DEBUG: looking for USB printers'\n"
                                     "echo 'direct vusb:%1 \"Fixture Make\" \"Fixture Printer\" "
                                     "\"MFG:Fixture;MDL:Printer;\" \"\"'\n")
                          .arg(m_cups.captureDir())
                          .toUtf8(),
                      programMode));

    // A network of the namespace's own, so that the wizard has an address to name; nothing leaves the namespace.
    QVERIFY2(run(QStringLiteral("ip"),
                 {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("fr0"), QStringLiteral("type"),
                  QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("fr1")})
                 .ok(),
             "cannot add a veth pair");
    QVERIFY(
        run(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("add"), hostAddress + QStringLiteral("/24"),
                                   QStringLiteral("dev"), QStringLiteral("fr0")})
            .ok());
    for (const char* end : {"fr0", "fr1"}) {
        QVERIFY(run(QStringLiteral("ip"),
                    {QStringLiteral("link"), QStringLiteral("set"), QLatin1String(end), QStringLiteral("up")})
                    .ok());
    }

    QVERIFY2(XSession::failed().isEmpty(), qPrintable(XSession::failed()));
}

void FirstRunTest::cleanup()
{
    // What the screen showed when a step failed, for whoever reads the failure.
    if (QTest::currentTestFailed())
        saveShot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("first-run-failed.png"));
    if (m_app)
        m_app->stop();
}

void FirstRunTest::cleanupTestCase()
{
    m_cups.stop();
}

std::optional<FirstRunTest::Window> FirstRunTest::findWizard()
{
    const QStringList ids =
        outputOf(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral("^Tarnova Setup$")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (ids.size() != 1)
        return std::nullopt;
    Window window;
    window.id = ids.first();
    // xwininfo reports the client's own place on the screen, inside the window manager's frame.
    QMap<QString, int> values;
    const QString info = outputOf(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window.id});
    for (const QString& line : info.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.contains(QLatin1Char(':')))
            values.insert(line.section(QLatin1Char(':'), 0, 0).trimmed(), line.section(QLatin1Char(':'), 1).toInt());
    }
    window.client = QRect(values.value(QStringLiteral("Absolute upper-left X")),
                          values.value(QStringLiteral("Absolute upper-left Y")), values.value(QStringLiteral("Width")),
                          values.value(QStringLiteral("Height")));
    if (window.client.width() < 50 || window.client.height() < 50)
        return std::nullopt;
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    const QString extents =
        outputOf(QStringLiteral("xprop"), {QStringLiteral("-id"), window.id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QStringList sides = extents.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    window.frame = window.client;
    if (sides.size() == 4) {
        window.frame.adjust(-sides.at(0).trimmed().toInt(), -sides.at(2).trimmed().toInt(),
                            sides.at(1).trimmed().toInt(), sides.at(3).trimmed().toInt());
    }
    return window;
}

// A shot of the area once two grabs a moment apart agree, so that a page's fade has ended.
QImage FirstRunTest::stableShot(const QRect& area)
{
    QImage previous;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QImage shot = QGuiApplication::primaryScreen()
                          ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
        if (!previous.isNull() && shot == previous)
            return shot;
        previous = shot;
        QTest::qWait(150);
    }
    return {};
}

bool FirstRunTest::click(const QPoint& global)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                           QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")})
        .ok();
}

bool FirstRunTest::key(const QString& name)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("key"), name}).ok();
}

// The app's windows on the screen: the wizard, the tray icon and, while it is open, a pop-up list.
int FirstRunTest::visibleAppWindows()
{
    return int(outputOf(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                    QStringLiteral("--pid"), QString::number(m_app->processId())})
                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   .size());
}

void FirstRunTest::saveShot(const QImage& shot, const QString& name)
{
    const QString dir = QStringLiteral(TARNOVA_BUILD_DIR "/screenshots");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(shot.save(dir + QLatin1Char('/') + name));
}

void FirstRunTest::wizardSharesThePrinter_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("100 %") << QStringLiteral("1") << QString();
    QTest::newRow("200 %") << QStringLiteral("2") << QStringLiteral("-200");
}

void FirstRunTest::wizardSharesThePrinter()
{
    QFETCH(QString, scale);
    QFETCH(QString, suffix);

    // Each run starts from a print system without the queue, as on a machine that never ran the app.
    const QString queue = QStringLiteral("FixturePrinterTar");
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), queue});
    QVERIFY(!runTool(QStringLiteral("lpstat"), {QStringLiteral("-v")}).contains(queue));

    AppProcess& app = m_app.emplace();
    QVERIFY(app.isValid());
    app.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app.setVariable(QStringLiteral("QT_SCALE_FACTOR"), scale);
    QVERIFY(app.start());

    // Page 1 once the window manager has placed the window and its button is drawn.
    std::optional<Window> wizard;
    QImage shot;
    QRect button;
    auto settled = [&] {
        wizard = findWizard();
        if (!wizard)
            return false;
        shot = stableShot(wizard->client);
        const std::optional<Window> again = findWizard();
        if (shot.isNull() || !again || again->client != wizard->client)
            return false;
        button = buttonTitleArea(shot);
        return button.isValid();
    };
    QVERIFY2(QTest::qWaitFor(settled, 60000), "the wizard did not show up with a coloured button");
    saveShot(stableShot(wizard->frame), QStringLiteral("wizard-page1%1.png").arg(suffix));

    // Presses the page's button and waits until the next page is in and `done` holds.
    auto next = [&](const std::function<bool()>& done, int timeout) {
        const QImage before = shot;
        if (!click(wizard->client.topLeft() + button.center()))
            return false;
        return QTest::qWaitFor([&] { return done() && settled() && textDifference(before, shot) > 100; }, timeout);
    };
    auto anyway = [] { return true; };

    QVERIFY2(next(anyway, 60000), "page 2 did not show");

    // The person opens the pop-up and takes the one printer it lists.
    const QRect field = whiteField(shot);
    QVERIFY2(field.isValid(), "no printer pop-up on page 2");
    const int windows = visibleAppWindows();
    QVERIFY(click(wizard->client.topLeft() + field.center()));
    QVERIFY2(QTest::qWaitFor([&] { return visibleAppWindows() > windows; }, 30000), "the printer list did not open");
    QVERIFY(key(QStringLiteral("Down")));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(
        QTest::qWaitFor([&] { return visibleAppWindows() == windows && settled() && showsText(shot, field); }, 30000),
        "the printer was not chosen");
    saveShot(stableShot(wizard->frame), QStringLiteral("wizard-page2%1.png").arg(suffix));

    // The queue is made with administrator rights (the process is root) while page 2 waits.
    auto queueMade = [&] {
        return runTool(QStringLiteral("lpstat"), {QStringLiteral("-v")})
            .contains(QStringLiteral("device for %1: vusb:%2&Opt=BXVG").arg(queue, m_cups.captureDir()));
    };
    QVERIFY2(next(queueMade, 90000), qPrintable(runTool(QStringLiteral("lpstat"), {QStringLiteral("-v")})));
    saveShot(stableShot(wizard->frame), QStringLiteral("wizard-page3%1.png").arg(suffix));

    // The address goes to standard output before page 4 shows it followed by :6632.
    auto addressWritten = [&] { return app.output().split(QLatin1Char('\n')).contains(hostAddress); };
    QVERIFY2(next(addressWritten, 60000), qPrintable(app.output()));
    saveShot(stableShot(wizard->frame), QStringLiteral("wizard-page4%1.png").arg(suffix));

    // The text is there to be copied: a click on the address line and the usual keys put all of it on the clipboard.
    const QList<QRect> lines = textLines(shot, button.top());
    QVERIFY2(lines.size() >= 3, "page 4 shows no instructions");
    QVERIFY(click(wizard->client.topLeft() + QPoint(lines.at(2).left() + 4, lines.at(2).center().y())));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(key(QStringLiteral("ctrl+c")));
    const QString instructions = QStringLiteral("When adding the printer select IP connected printer and enter\n\n"
                                                "%1:6632\n\nas the address.\nEnsure that the protocol is set to HP "
                                                "Jetdirect - Socket and select the appropriate driver to use.\n\n")
                                     .arg(hostAddress);
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().startsWith(instructions), 10000);
    // The name only where the printer is announced; without Avahi on a system bus, the page says it is not.
    const QString named = QStringLiteral("Computers on this network can also find the printer in their "
                                         "printer dialog as \"%1\".")
                              .arg(zeroconf::instanceName(QStringLiteral("Fixture Printer"),
                                                          platform::computerName(QStringLiteral("/etc/machine-info"))));
    const QString announcement = QGuiApplication::clipboard()->text().mid(instructions.size());
    QVERIFY2(announcement == named ||
                 (announcement.startsWith(QLatin1String("The printer is not announced on this network (")) &&
                  !QFile::exists(QStringLiteral("/run/avahi-daemon/pid"))),
             qPrintable(announcement));

    // The last button finishes: the window goes and the settings hold the printer and the finished setup.
    QVERIFY(click(wizard->client.topLeft() + button.center()));
    QVERIFY2(QTest::qWaitFor([&] { return !findWizard(); }, 30000), "the wizard window stayed");
    QSettings store(app.settingsFile(), QSettings::IniFormat);
    QTRY_VERIFY_WITH_TIMEOUT((store.sync(), store.value(QStringLiteral("setupComplete")).toBool()), 10000);
    QCOMPARE(store.value(QStringLiteral("selectedPrinterName")).toString(), QStringLiteral("Fixture Printer"));
    QCOMPARE(store.value(QStringLiteral("selectedPrinterBackend")).toString(),
             QStringLiteral("vusb:") + m_cups.captureDir());
    QCOMPARE(store.value(QStringLiteral("selectedPrinterIntName")).toString(), queue);
    QCOMPARE(app.state(), QProcess::Running);

    // A client on the network sends a job to the address and port the wizard named.
    const int jobsBefore = int(m_cups.capturedJobs().size());
    const QByteArray job = testPattern(256 * KiB + 3, quint32(7 + jobsBefore));
    const ProcessResult sent = sendJob(job, hostAddress);
    QVERIFY(sent.finished);
    QCOMPARE(sent.exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), jobsBefore + 1, 60000);
    QVERIFY(m_cups.capturedJobs().last() == job);
}

// The same first run with the keyboard alone: Return on each page, the printer the choice page offers, and the
// login switch never touched by a key meant for a button.
void FirstRunTest::returnAloneCompletesTheWizard()
{
    const QString queue = QStringLiteral("FixturePrinterTar");
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), queue});
    QVERIFY(!runTool(QStringLiteral("lpstat"), {QStringLiteral("-v")}).contains(queue));

    AppProcess& app = m_app.emplace();
    QVERIFY(app.isValid());
    app.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QVERIFY(app.start());

    std::optional<Window> wizard;
    QImage shot;
    auto settled = [&] {
        wizard = findWizard();
        if (!wizard)
            return false;
        shot = stableShot(wizard->client);
        const std::optional<Window> again = findWizard();
        return !shot.isNull() && again && again->client == wizard->client && buttonTitleArea(shot).isValid();
    };
    QVERIFY2(QTest::qWaitFor(settled, 60000), "the wizard did not show up with a coloured button");
    auto pressReturn = [&](const std::function<bool()>& done, int timeout) {
        const QImage before = shot;
        if (!key(QStringLiteral("Return")))
            return false;
        return QTest::qWaitFor([&] { return done() && settled() && textDifference(before, shot) > 100; }, timeout);
    };
    auto anyway = [] { return true; };

    QVERIFY2(pressReturn(anyway, 60000), "Return on page 1 did not show page 2");
    // The choice page offers the one printer listed; Return in the list shares it.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QRect field = settled() ? whiteField(shot) : QRect();
                     return field.isValid() && showsText(shot, field);
                 },
                 30000),
             "page 2 offers no printer");
    saveShot(stableShot(wizard->frame), QStringLiteral("wizard-keyboard-page2.png"));
    auto queueMade = [&] {
        return runTool(QStringLiteral("lpstat"), {QStringLiteral("-v")})
            .contains(QStringLiteral("device for %1: vusb:%2&Opt=BXVG").arg(queue, m_cups.captureDir()));
    };
    QVERIFY2(pressReturn(queueMade, 90000), qPrintable(runTool(QStringLiteral("lpstat"), {QStringLiteral("-v")})));
    auto addressWritten = [&] { return app.output().split(QLatin1Char('\n')).contains(hostAddress); };
    QVERIFY2(pressReturn(addressWritten, 60000), qPrintable(app.output()));
    saveShot(stableShot(wizard->frame), QStringLiteral("wizard-keyboard-page4.png"));

    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(QTest::qWaitFor([&] { return !findWizard(); }, 30000), "Return on page 4 left the wizard open");
    QSettings store(app.settingsFile(), QSettings::IniFormat);
    QTRY_VERIFY_WITH_TIMEOUT((store.sync(), store.value(QStringLiteral("setupComplete")).toBool()), 10000);
    QCOMPARE(store.value(QStringLiteral("selectedPrinterIntName")).toString(), queue);
    QVERIFY(!QFileInfo::exists(app.home() + QStringLiteral("/.config/autostart/Tarnova.desktop")));
    QVERIFY(!QDir(app.home() + QStringLiteral("/.config/autostart")).exists() ||
            QDir(app.home() + QStringLiteral("/.config/autostart")).isEmpty());
    QCOMPARE(app.state(), QProcess::Running);
}

int main(int argc, char* argv[])
{
    // The namespaces come before any thread starts, so that every process the test starts lives in them too.
    return XSession::exec<FirstRunTest>(argc, argv, QStringLiteral("1600x1200x24"),
                                        {QStringLiteral("xdotool"), QStringLiteral("xprop"), QStringLiteral("xwininfo"),
                                         QStringLiteral("socat"), QStringLiteral("ip")},
                                        enterPrivateNamespaces);
}

#include "test_first_run_xvfb.moc"
