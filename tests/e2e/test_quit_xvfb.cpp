// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"
#include "support/TestProcess.h"
#include "support/XSession.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QScreen>
#include <QtTest>

#include <csignal>
#include <optional>

namespace {

// Runs a helper program to its end and returns its standard output; empty when it fails.
QString run(const QString& program, const QStringList& arguments)
{
    const ProcessResult result = runProcess(program, arguments, ProcessOptions().timeout(30000).forwardingErrors());
    return result.ok() ? result.output() : QString();
}

} // namespace

// The Quit button of the built app, or Quit Tarnova in its tray menu, chosen with the pointer in an X session while a
// job is being received: the app ends through its normal termination, so the partial job is discarded and the next
// start finds nothing of it.
class QuitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void quitDuringAJobEndsThroughTheNormalTermination_data();
    void quitDuringAJobEndsThroughTheNormalTermination();
    void withoutAPrivateFolderAnAlertSaysSo();

private:
    // The app's windows on the screen, by their place on it.
    QList<QRect> appWindows();
    bool click(const QPoint& global, int button = 1);
    void saveShot(const QString& name);

    CupsFixture m_cups;
    std::optional<AppProcess> m_app;
};

void QuitTest::initTestCase()
{
    if (!XSession::unavailable().isEmpty())
        QSKIP(qPrintable(XSession::unavailable()));
    QVERIFY2(XSession::failed().isEmpty(), qPrintable(XSession::failed()));
    QString why;
    QVERIFY2(attachCapturePrinter(m_cups, &why), qPrintable(why));
}

void QuitTest::init()
{
    AppProcess& app = m_app.emplace();
    QVERIFY(app.isValid());
    app.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    writeFinishedSetup(app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
}

void QuitTest::cleanup()
{
    if (QTest::currentTestFailed())
        saveShot(QStringLiteral("quit-failed.png"));
    m_app.reset();
}

void QuitTest::cleanupTestCase()
{
    m_cups.stop();
}

QList<QRect> QuitTest::appWindows()
{
    QList<QRect> windows;
    const QStringList ids =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--pid"), QString::number(m_app->processId())})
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

bool QuitTest::click(const QPoint& global, int button)
{
    return !run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                 QStringLiteral("click"), QString::number(button), QStringLiteral("getmouselocation")})
                .isEmpty();
}

void QuitTest::saveShot(const QString& name)
{
    const QString dir = QStringLiteral(TARNOVA_BUILD_DIR "/screenshots");
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name);
}

void QuitTest::quitDuringAJobEndsThroughTheNormalTermination_data()
{
    QTest::addColumn<bool>("fromTheTray");
    QTest::newRow("Quit button in Settings") << false;
    QTest::newRow("Quit Tarnova in the tray menu") << true;
}

void QuitTest::quitDuringAJobEndsThroughTheNormalTermination()
{
    QFETCH(bool, fromTheTray);
    QVERIFY(m_app->startAndAwait());

    // The tray icon is the app's one small window; a click on it brings the main window. Each click waits for its
    // answer, since a second one would hide the window again.
    QRect icon;
    QRect window;
    auto look = [&] {
        for (const QRect& place : appWindows()) {
            if (place.width() >= 300)
                window = place;
            else if (place.width() <= 64 && place.height() <= 64)
                icon = place;
        }
        return fromTheTray ? icon.isValid() : window.isValid();
    };
    QDeadlineTimer deadline(60000);
    while (!look() && !deadline.hasExpired()) {
        if (icon.isValid() && click(icon.center()))
            (void)QTest::qWaitFor(look, 5000);
        else
            QTest::qWait(200);
    }
    QVERIFY2(look(), fromTheTray ? "the tray icon did not show" : "the main window did not show");

    // A job on its way when the person quits.
    const QByteArray job = testPattern(120000, 1);
    JobClient client(6632, job);
    client.holdOpen();
    client.start();
    QVERIFY(m_app->waitForPartialJob(job.size()));

    // The settings button sits at the top right of the window, inside its margins of 16 and 14; the popover it opens
    // has the Quit button at its bottom left, inside margins of 14 and 12. The tray menu opens on a right-click on
    // the icon and ends with Quit Tarnova.
    QRect popover;
    auto opened = [&] {
        for (const QRect& place : appWindows()) {
            if (place != window && place != icon && place.width() > 64)
                popover = place;
        }
        return popover.isValid();
    };
    if (fromTheTray) {
        QVERIFY(click(icon.center(), 3));
        QVERIFY2(QTest::qWaitFor(opened, 30000), "the tray menu did not open");
        QVERIFY(click(QPoint(popover.left() + 30, popover.bottom() - 12)));
    } else {
        QVERIFY(click(QPoint(window.right() - 16 - 20, window.top() + 14 + 10)));
        QVERIFY2(QTest::qWaitFor(opened, 30000), "the settings popover did not open");
        QVERIFY(click(QPoint(popover.left() + 14 + 24, popover.bottom() - 12 - 10)));
    }

    QVERIFY2(m_app->waitForFinished(60000), "the app did not end");
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 0);
    const QString lines = m_app->output();
    QVERIFY2(lines.contains(
                 QStringLiteral("127.0.0.1: connection closed, partial job of %1 bytes discarded\n").arg(job.size())),
             qPrintable(lines));
    QTRY_VERIFY(client.closedByServer());
    QCOMPARE(m_app->partialJobs(), QStringList());
    QCOMPARE(m_cups.capturedJobs().size(), 0);

    // The next start finds nothing to clear up.
    QVERIFY(m_app->startAndAwait());
    QVERIFY(m_app->sendSignal(SIGTERM));
    QVERIFY(m_app->waitForFinished(60000));
    QCOMPARE(m_app->exitCode(), 0);
    QVERIFY2(!m_app->output().contains(QStringLiteral("earlier run")), qPrintable(m_app->output()));
    QCOMPARE(m_app->partialJobs(), QStringList());
}

void QuitTest::withoutAPrivateFolderAnAlertSaysSo()
{
    const QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QVERIFY(QFile::link(elsewhere.path(), m_app->spoolDir().chopped(1)));
    QVERIFY(QFile::link(elsewhere.path(), m_app->runtimeDir() + QStringLiteral("/tarnova")));
    QVERIFY(m_app->startAndAwait());

    // The remembered printer is attached, so no other window of the app but the tray icon shows: the alert.
    auto alerted = [&] {
        const QList<QRect> windows = appWindows();
        return std::any_of(windows.begin(), windows.end(), [](const QRect& place) { return place.width() > 100; });
    };
    QVERIFY2(QTest::qWaitFor(alerted, 30000), "no alert");
    saveShot(QStringLiteral("no-spool-alert.png"));
    QTRY_VERIFY2(m_app->output().startsWith(QStringLiteral(
                     "TCP port 6632 not opened: no private spool folder, print jobs will not be received\n")),
                 qPrintable(m_app->output()));

    QVERIFY(m_app->sendSignal(SIGTERM));
    QVERIFY(m_app->waitForFinished(60000));
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 0);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

int main(int argc, char* argv[])
{
    // The namespaces come before any thread starts, so that every process the test starts lives in them too.
    return XSession::exec<QuitTest>(argc, argv, QStringLiteral("1024x768x24"),
                                    {QStringLiteral("xdotool"), QStringLiteral("xwininfo")}, enterPrivateNamespaces);
}

#include "test_quit_xvfb.moc"
