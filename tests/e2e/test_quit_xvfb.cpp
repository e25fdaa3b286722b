// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CupsFixture.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"
#include "support/XSession.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QNetworkDatagram>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs a helper program to its end and returns its standard output; empty when it fails.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return QString();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
               ? QString::fromUtf8(process.readAllStandardOutput())
               : QString();
}

QStringList partialJobs(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral(".job-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// The Quit button of the built app, pressed with the pointer in an X session while a job is being received: the app
// ends through its normal termination, so the partial job is discarded and the next start finds nothing of it.
class QuitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void quitDuringAJobEndsThroughTheNormalTermination();
    void withoutAPrivateFolderAnAlertSaysSo();

private:
    void startApp(QProcess& app);
    bool ready(QProcess& app);
    // The app's windows on the screen, by their place on it.
    QList<QRect> appWindows(const QProcess& app);
    bool click(const QPoint& global);
    QString output(QProcess& app);
    void saveShot(const QString& name);
    QString spoolDir() const { return m_run->filePath(QStringLiteral("tmp/tarnova-%1/").arg(::getuid())); }

    CupsFixture m_cups;
    std::unique_ptr<QTemporaryDir> m_run;
    QProcess m_app;
    QHash<const QProcess*, QByteArray> m_output;
};

void QuitTest::initTestCase()
{
    if (!XSession::unavailable().isEmpty())
        QSKIP(qPrintable(XSession::unavailable()));
    QVERIFY2(XSession::failed().isEmpty(), qPrintable(XSession::failed()));
    // As in the other end-to-end tests: the backend is installed and the vendor backend lists the capture printer.
    QVERIFY(::mount("tmpfs", "/usr/lib/cups/backend", "tmpfs", 0, "mode=0755") == 0);
    QVERIFY(QFile::copy(QFileInfo(QStringLiteral(TARNOVA_BINARY)).dir().filePath(QStringLiteral("vusb")),
                        QStringLiteral("/usr/lib/cups/backend/vusb")));
    QVERIFY2(::mount("tmpfs", "/opt", "tmpfs", 0, "mode=0755") == 0, "cannot mount a tmpfs over /opt");
    QVERIFY(QDir().mkpath(QStringLiteral("/opt/velmora/backend")));
    QVERIFY(QFile::copy(QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-capture"),
                        QStringLiteral("/opt/velmora/backend/vusb")));
    QVERIFY(QFile::setPermissions(QStringLiteral("/opt/velmora/backend/vusb"), programMode));
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(QStringLiteral("CaptureTar")));
}

void QuitTest::init()
{
    m_run = std::make_unique<QTemporaryDir>();
    for (const char* sub : {"home", "tmp", "run", "state"})
        QVERIFY(QDir().mkpath(m_run->filePath(QLatin1String(sub))));
    QVERIFY(::chmod(QFile::encodeName(m_run->filePath(QStringLiteral("run"))).constData(), 0700) == 0);
    QSettings store(m_run->filePath(QStringLiteral("home/.config/Tarnova/Tarnova.conf")), QSettings::IniFormat);
    store.setValue(QStringLiteral("selectedPrinterName"), QStringLiteral("Capture Printer"));
    store.setValue(QStringLiteral("selectedPrinterBackend"), QStringLiteral("capture:/"));
    store.setValue(QStringLiteral("selectedPrinterIntName"), QStringLiteral("CaptureTar"));
    store.setValue(QStringLiteral("setupComplete"), true);
}

void QuitTest::cleanup()
{
    if (QTest::currentTestFailed())
        saveShot(QStringLiteral("quit-failed.png"));
    if (m_app.state() != QProcess::NotRunning) {
        m_app.terminate();
        if (!m_app.waitForFinished(60000)) {
            m_app.kill();
            m_app.waitForFinished(5000);
        }
    }
    m_output.clear();
}

void QuitTest::cleanupTestCase()
{
    m_cups.stop();
}

void QuitTest::startApp(QProcess& app)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_run->filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("TMPDIR"), m_run->filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_run->filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_run->filePath(QStringLiteral("state")));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(QStringLiteral(TARNOVA_BINARY), {});
    QVERIFY(app.waitForStarted(10000));
}

// Asks until the app answers: it opens its UDP socket once start-up is through.
bool QuitTest::ready(QProcess& app)
{
    QUdpSocket client;
    client.bind(QHostAddress::LocalHost, 0);
    for (int attempt = 0; attempt < 100 && app.state() == QProcess::Running; ++attempt) {
        client.writeDatagram("tarnova:list", QHostAddress::LocalHost, 6632);
        if (client.waitForReadyRead(200)) {
            const QNetworkDatagram reply = client.receiveDatagram();
            if (reply.senderPort() == 6632)
                return reply.data().startsWith("tarnova:Capture Printer@");
        }
    }
    return false;
}

QList<QRect> QuitTest::appWindows(const QProcess& app)
{
    QList<QRect> windows;
    const QStringList ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                            QStringLiteral("--pid"), QString::number(app.processId())})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        QMap<QString, int> values;
        for (const QString& line : run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.contains(QLatin1Char(':')))
                values.insert(line.section(QLatin1Char(':'), 0, 0).trimmed(),
                              line.section(QLatin1Char(':'), 1).toInt());
        }
        const QRect place(values.value(QStringLiteral("Absolute upper-left X")),
                          values.value(QStringLiteral("Absolute upper-left Y")), values.value(QStringLiteral("Width")),
                          values.value(QStringLiteral("Height")));
        if (place.width() > 1 && place.height() > 1)
            windows.append(place);
    }
    return windows;
}

bool QuitTest::click(const QPoint& global)
{
    return !run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                 QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("getmouselocation")})
                .isEmpty();
}

QString QuitTest::output(QProcess& app)
{
    m_output[&app] += app.readAllStandardOutput();
    return QString::fromUtf8(m_output.value(&app));
}

void QuitTest::saveShot(const QString& name)
{
    const QString dir = QStringLiteral(TARNOVA_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name);
}

void QuitTest::quitDuringAJobEndsThroughTheNormalTermination()
{
    startApp(m_app);
    QVERIFY(ready(m_app));

    // The tray icon is the app's one small window; a click on it brings the main window. Each click waits for its
    // answer, since a second one would hide the window again.
    QRect icon;
    QRect window;
    auto look = [&] {
        for (const QRect& place : appWindows(m_app)) {
            if (place.width() >= 300)
                window = place;
            else if (place.width() <= 64 && place.height() <= 64)
                icon = place;
        }
        return window.isValid();
    };
    QDeadlineTimer deadline(60000);
    while (!look() && !deadline.hasExpired()) {
        if (icon.isValid() && click(icon.center()))
            (void)QTest::qWaitFor(look, 5000);
        else
            QTest::qWait(200);
    }
    QVERIFY2(window.isValid(), "the main window did not show");

    // A job on its way when the person quits.
    const QByteArray job = testPattern(120000, 1);
    JobClient client(6632, job);
    client.holdOpen();
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(partialJobs(spoolDir()).size(), 1, 10000);
    QTRY_COMPARE(QFileInfo(spoolDir() + partialJobs(spoolDir()).first()).size(), qint64(job.size()));

    // The settings button sits at the top right of the window, inside its margins of 16 and 14; the popover it opens
    // has the Quit button at its bottom left, inside margins of 14 and 12.
    QRect popover;
    auto openedPopover = [&] {
        for (const QRect& place : appWindows(m_app)) {
            if (place != window && place != icon && place.width() > 64)
                popover = place;
        }
        return popover.isValid();
    };
    QVERIFY(click(QPoint(window.right() - 16 - 20, window.top() + 14 + 10)));
    QVERIFY2(QTest::qWaitFor(openedPopover, 30000), "the settings popover did not open");
    QVERIFY(click(QPoint(popover.left() + 14 + 24, popover.bottom() - 12 - 10)));

    QVERIFY2(m_app.waitForFinished(60000), "the app did not end");
    QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app.exitCode(), 0);
    const QString lines = output(m_app);
    QVERIFY2(lines.contains(
                 QStringLiteral("127.0.0.1: connection closed, partial job of %1 bytes discarded\n").arg(job.size())),
             qPrintable(lines));
    QTRY_VERIFY(client.closedByServer());
    QCOMPARE(partialJobs(spoolDir()), QStringList());
    QCOMPARE(m_cups.capturedJobs().size(), 0);

    // The next start finds nothing to clear up.
    QProcess next;
    startApp(next);
    QVERIFY(ready(next));
    ::kill(pid_t(next.processId()), SIGTERM);
    QVERIFY(next.waitForFinished(60000));
    QCOMPARE(next.exitCode(), 0);
    QVERIFY2(!output(next).contains(QStringLiteral("earlier run")), qPrintable(output(next)));
    QCOMPARE(partialJobs(spoolDir()), QStringList());
}

void QuitTest::withoutAPrivateFolderAnAlertSaysSo()
{
    const QString elsewhere = m_run->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::link(elsewhere, spoolDir().chopped(1)));
    QVERIFY(QFile::link(elsewhere, m_run->filePath(QStringLiteral("run/tarnova"))));
    startApp(m_app);
    QVERIFY(ready(m_app));

    // The remembered printer is attached, so no other window of the app but the tray icon shows: the alert.
    auto alerted = [&] {
        const QList<QRect> windows = appWindows(m_app);
        return std::any_of(windows.begin(), windows.end(), [](const QRect& place) { return place.width() > 100; });
    };
    QVERIFY2(QTest::qWaitFor(alerted, 30000), "no alert");
    saveShot(QStringLiteral("no-spool-alert.png"));
    QTRY_VERIFY2(output(m_app).startsWith(QStringLiteral(
                     "TCP port 6632 not opened: no private spool folder, print jobs will not be received\n")),
                 qPrintable(output(m_app)));

    ::kill(pid_t(m_app.processId()), SIGTERM);
    QVERIFY(m_app.waitForFinished(60000));
    QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app.exitCode(), 0);
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

int main(int argc, char* argv[])
{
    // The namespaces come before any thread starts, so that every process the test starts lives in them too.
    return XSession::exec<QuitTest>(argc, argv, QStringLiteral("1024x768x24"),
                                    {QStringLiteral("xdotool"), QStringLiteral("xwininfo")}, enterPrivateNamespaces);
}

#include "test_quit_xvfb.moc"
