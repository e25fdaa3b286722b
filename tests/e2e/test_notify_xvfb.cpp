// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Factory.h"
#include "support/Harness.h"
#include "support/NotificationRecorder.h"
#include "support/PrivateBus.h"
#include "support/XSession.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// The texts of the message bubbles the tray icon shows now.
QStringList trayMessages()
{
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The bubble's class is private to Qt and can only be recognised by its name. A bubble
        // that is no longer visible may still be among the top-level widgets.
        if (QLatin1String(widget->metaObject()->className()) != QLatin1String("QBalloonTip") || !widget->isVisible())
            continue;
        QStringList labels;
        // Title and text are separate labels; joined, they read "Print jobs cannot be received |
        // Port …".
        for (const QLabel* label : widget->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                labels.append(label->text());
        }
        texts.append(labels.join(QLatin1String(" | ")));
    }
    return texts;
}

} // namespace

// A real X session with a tray, and a session bus on which no notification server runs at first: the app's notices
// appear as the tray icon's messages, and go to the server once one has taken its name.
class NotifyTrayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void withoutAServerTheTrayIconShowsTheNoticeAndLaterTheServerDoes();

private:
    PrivateBus m_bus;
};

void NotifyTrayTest::initTestCase()
{
    // A machine that cannot offer an X session skips the test, while a session that should have
    // come up and did not fails it.
    if (!XSession::unavailable().isEmpty())
        QSKIP(qPrintable(XSession::unavailable()));
    QVERIFY2(XSession::failed().isEmpty(), qPrintable(XSession::failed()));
    QVERIFY2(QSystemTrayIcon::supportsMessages(), "the tray shows no messages");
    QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
}

void NotifyTrayTest::cleanupTestCase()
{
    m_bus.stop();
}

void NotifyTrayTest::withoutAServerTheTrayIconShowsTheNoticeAndLaterTheServerDoes()
{
    // Declared before the harness, whose services hold only a plain pointer to it, so that it is
    // destroyed after the harness.
    const auto notifications = platform::makeNotifications(m_bus.address());
    Harness h;
    h.services.notifications = notifications.get();
    h.runner.canned[QStringLiteral("/usr/bin/lpr")] = FakeRunner::output(QString());
    h.rememberPrinter(QStringLiteral("HP LaserJet 1020"), QStringLiteral("vusb://HP/LaserJet%201020?serial=7"),
                      QStringLiteral("HPLaserJet1020Tar"));
    // Another program has the job port.
    QTcpServer other;
    // Port 0 lets the system pick a free port, which the app is then told to use and finds taken.
    QVERIFY(other.listen(QHostAddress::Any, 0));
    h.services.port = other.serverPort();
    AppDelegate& app = h.restart();
    app.loadInterface();
    app.getSettings();
    app.runServer();
    QTRY_COMPARE_WITH_TIMEOUT(
        trayMessages(),
        QStringList{QStringLiteral("Print jobs cannot be received | Port %1 cannot be opened: the "
                                   "bound address is already in use.")
                        .arg(other.serverPort())},
        10000);

    // A server starts; the next notice goes to it.
    NotificationRecorder recorder(m_bus.address());
    QVERIFY(recorder.own());
    // The app's side learns of the new owner through the bus, a moment after own() returns. A
    // notice sent before that would still go to the tray.
    QTRY_VERIFY(notifications->serverPresent());
    // With 0 the system picks a free port this time, and jobPort() tells which.
    h.services.port = 0;
    // Written before the restart, because the new controller takes its settings from this file.
    QSettings(h.services.paths.settingsFile, QSettings::IniFormat).setValue(QStringLiteral("notifyEveryJob"), true);
    AppDelegate& again = h.restart();
    again.loadInterface();
    again.getSettings();
    again.runServer();
    JobClient job(again.jobPort(), QByteArray(100, 'x'));
    job.start();
    job.join();
    QTRY_COMPARE(recorder.summaries(), QStringList{QStringLiteral("Print job received")});
    QCOMPARE(recorder.received.first().body, QStringLiteral("100 bytes for HP LaserJet 1020."));
    // The bubble about the taken port may still be up, so the check is not for an empty tray but
    // for the absence of the new notice.
    for (const QString& shown : trayMessages())
        QVERIFY2(!shown.contains(QLatin1String("Print job received")), qPrintable(shown));
}

int main(int argc, char* argv[])
{
    return XSession::exec<NotifyTrayTest>(argc, argv, QStringLiteral("1024x640x24"), {QStringLiteral("dbus-daemon")});
}

#include "test_notify_xvfb.moc"
