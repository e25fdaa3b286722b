// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/Namespaces.h"
#include "support/TestProcess.h"
#include "support/XSession.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <csignal>
#include <optional>

namespace {

const QString handedOver = QStringLiteral("Tarnova is already running: it shows its window, this one ends\n");

bool xdotool(const QStringList& arguments)
{
    return runProcess(QStringLiteral("xdotool"), arguments, ProcessOptions().timeout(30000).forwardingErrors()).ok();
}

// The window of `pid` titled `title` that is on the screen, as the window manager shows it; the tray icon is too
// small to count.
std::optional<QString> shownWindow(qint64 pid, const QString& title)
{
    const QStringList ids = outputOf(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--all"),
                                      QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                                      QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString info = outputOf(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        for (const QString& line : info.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.trimmed().startsWith(QLatin1String("Width:")) && line.section(QLatin1Char(':'), 1).toInt() > 100)
                return id;
        }
    }
    return std::nullopt;
}

} // namespace

// The built app in an X session with a window manager and a tray, started a second time by the same user: the
// second start brings the first one's window to the front and ends, and a first one killed outright leaves nothing
// that stops the next start.
class InstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void secondStartShowsTheRunningOne_data();
    void secondStartShowsTheRunningOne();
    void aKilledOnesSocketDoesNotBlockTheNextStart();

private:
    void startFirst(bool setUp);
    // Starts the app again as the same user and expects it to hand over and end.
    void startAgainAndExpectHandOver();

    CupsFixture m_cups;
    std::optional<AppProcess> m_first;
};

void InstanceTest::initTestCase()
{
    if (!XSession::unavailable().isEmpty())
        QSKIP(qPrintable(XSession::unavailable()));
    QVERIFY2(XSession::failed().isEmpty(), qPrintable(XSession::failed()));
    QString why;
    QVERIFY2(attachCapturePrinter(m_cups, &why), qPrintable(why));
}

void InstanceTest::cleanup()
{
    if (QTest::currentTestFailed()) {
        const QString dir = QStringLiteral(TARNOVA_BUILD_DIR "/screenshots");
        QDir().mkpath(dir);
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/instance-failed.png"));
    }
    m_first.reset();
}

void InstanceTest::cleanupTestCase()
{
    m_cups.stop();
}

void InstanceTest::startFirst(bool setUp)
{
    AppProcess& app = m_first.emplace();
    QVERIFY(app.isValid());
    app.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (setUp) {
        writeFinishedSetup(app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                           QStringLiteral("CaptureTar"));
    }
    QVERIFY(app.start());
}

void InstanceTest::startAgainAndExpectHandOver()
{
    const ProcessResult second = runProcess(QStringLiteral(TARNOVA_BINARY), {},
                                            ProcessOptions().environment(m_first->environment()).timeout(60000));
    QVERIFY2(second.finished, "the second start did not end");
    QCOMPARE(second.exitCode, 0);
    // Its one line: it never reached the ports, the print system or the tray.
    QCOMPARE(second.output(), handedOver);
}

void InstanceTest::secondStartShowsTheRunningOne_data()
{
    QTest::addColumn<bool>("setUp");
    QTest::addColumn<QString>("title");
    QTest::newRow("after setup: the main window") << true << QStringLiteral("Tarnova");
    QTest::newRow("before setup: the wizard") << false << QStringLiteral("Tarnova Setup");
}

void InstanceTest::secondStartShowsTheRunningOne()
{
    QFETCH(bool, setUp);
    QFETCH(QString, title);
    startFirst(setUp);
    const qint64 first = m_first->processId();
    auto shown = [&] { return shownWindow(first, title).has_value(); };

    if (setUp) {
        // The app starts to the tray: it answers on its port with no window shown.
        QVERIFY(m_first->askDiscovery().startsWith("tarnova:Capture Printer@"));
        QVERIFY(!shown());
    } else {
        // The wizard opens at the start; the person closes it with its title bar's button.
        QVERIFY2(QTest::qWaitFor(shown, 60000), "the wizard did not show");
        QVERIFY(XSession::closeWindow(shownWindow(first, title)->toULongLong()));
        QVERIFY2(QTest::qWaitFor([&] { return !shown(); }, 10000), "the wizard did not close");
    }

    startAgainAndExpectHandOver();
    QVERIFY2(QTest::qWaitFor(shown, 30000), "the first one's window did not show");

    // Shown already but minimized: a further start brings it back rather than hiding it.
    QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), *shownWindow(first, title)}));
    QVERIFY(!shown());
    startAgainAndExpectHandOver();
    QVERIFY2(QTest::qWaitFor(shown, 30000), "the minimized window did not come back");

    QCOMPARE(m_first->state(), QProcess::Running);
    QVERIFY2(!m_first->output().contains(QLatin1String("no hand-over")), qPrintable(m_first->output()));
}

void InstanceTest::aKilledOnesSocketDoesNotBlockTheNextStart()
{
    startFirst(true);
    QVERIFY(m_first->askDiscovery().startsWith("tarnova:Capture Printer@"));
    const QString socket = m_first->runtimeDir() + QStringLiteral("/tarnova/instance.socket");
    QVERIFY(QFileInfo::exists(socket));

    // Killed outright: nothing of it removes its socket or its locks.
    QVERIFY(m_first->sendSignal(SIGKILL));
    QVERIFY(m_first->waitForFinished(30000));
    QVERIFY(QFileInfo::exists(socket));

    QVERIFY(m_first->start());
    QVERIFY(m_first->askDiscovery().startsWith("tarnova:Capture Printer@"));
    QVERIFY2(!m_first->output().contains(QLatin1String("already running")), qPrintable(m_first->output()));
    QVERIFY2(!m_first->output().contains(QLatin1String("no hand-over")), qPrintable(m_first->output()));

    // It took the socket over: a later start hands over to it.
    startAgainAndExpectHandOver();
    QVERIFY2(QTest::qWaitFor([&] { return shownWindow(m_first->processId(), QStringLiteral("Tarnova")).has_value(); },
                             30000),
             "the window of the new start did not show");
}

int main(int argc, char* argv[])
{
    // The namespaces come before any thread starts, so that every process the test starts lives in them too.
    return XSession::exec<InstanceTest>(
        argc, argv, QStringLiteral("1024x768x24"),
        {QStringLiteral("xdotool"), QStringLiteral("xwininfo"), QStringLiteral("wmctrl")}, enterPrivateNamespaces);
}

#include "test_instance_xvfb.moc"
