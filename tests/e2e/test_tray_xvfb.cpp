// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AppProcess.h"
#include "support/Harness.h"
#include "support/TestProcess.h"
#include "support/XSession.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QtTest>

namespace {

const QString examples = QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-examples");

} // namespace

// A real X session with a window manager and a tray: a click on the tray icon shows the main window, a second
// one hides it. Saves screenshots of the main window and the settings popover under the build folder.
class TrayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void clicksOnTheTrayIconShowAndHideTheWindow();

private:
    bool xdotool(const QStringList& arguments);
    bool pointTo(const QPoint& global);
    bool click(const QPoint& global);
    void saveScreenshot(const QRect& area, const QString& name);

    std::unique_ptr<Harness> m_h;
};

bool TrayTest::xdotool(const QStringList& arguments)
{
    // The click arrives through the X server; keep handling events while xdotool runs.
    return runProcess(QStringLiteral("xdotool"), arguments, ProcessOptions().timeout(10000).handlingEvents()).ok();
}

bool TrayTest::pointTo(const QPoint& global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

bool TrayTest::click(const QPoint& global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

void TrayTest::saveScreenshot(const QRect& area, const QString& name)
{
    QTest::qWait(200); // let the window manager draw the frame
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QVERIFY(!shot.isNull());
    const QString dir = QStringLiteral(TARNOVA_BUILD_DIR "/screenshots");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(shot.save(dir + QLatin1Char('/') + name));
}

void TrayTest::initTestCase()
{
    if (!XSession::unavailable().isEmpty())
        QSKIP(qPrintable(XSession::unavailable()));
    QVERIFY2(XSession::failed().isEmpty(), qPrintable(XSession::failed()));

    m_h = std::make_unique<Harness>();
    m_h->useRealCommands();
    m_h->services.paths.vendorBackend = examples;
    m_h->runner.canned[QStringLiteral("lpstat")] =
        FakeRunner::output(QStringLiteral("printer HPLaserJet1020Tar is idle.  enabled since now\n"));
    writeFinishedSetup(m_h->services.paths.settingsFile, QStringLiteral("HP LaserJet 1020"),
                       QStringLiteral("vusb://HP/LaserJet%201020?serial=00CNBW123456"),
                       QStringLiteral("HPLaserJet1020Tar"));
    AppDelegate& d = m_h->restart();
    d.loadInterface();
    d.awakeFromNib();
    QVERIFY(m_h->alerts.shown.isEmpty());
}

void TrayTest::cleanupTestCase()
{
    m_h.reset();
}

void TrayTest::clicksOnTheTrayIconShowAndHideTheWindow()
{
    QSystemTrayIcon* item = m_h->delegate->findChild<QSystemTrayIcon*>(QStringLiteral("item"));
    QVERIFY(item);
    QWidget* window = m_h->find(QStringLiteral("window"));
    QWidget* popover = m_h->find(QStringLiteral("popover"));
    QVERIFY(window && popover);
    // The icon is usable once the tray has embedded (and so mapped) it and the pointer over it reaches it. Qt
    // makes a new icon window whenever a tray appears, so it is looked up afresh each time.
    auto iconWindow = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (QLatin1String(widget->metaObject()->className()) == QLatin1String("QSystemTrayIconSys"))
                return QPointer<QWidget>(widget);
        }
        return QPointer<QWidget>();
    };
    auto embedded = [&] {
        const QRect where = item->geometry();
        if (!where.isValid() || !pointTo(where.center()))
            return false;
        return QTest::qWaitFor(
            [&] {
                const QPointer<QWidget> iconSys = iconWindow();
                return iconSys && iconSys->underMouse();
            },
            500);
    };
    // A deadline rather than QTRY: each try takes a pointer move and half a second, which QTRY does not count.
    // Should the tray not take the icon in time, the icon docks afresh once.
    QDeadlineTimer deadline(60000);
    QDeadlineTimer redock(20000);
    bool docked = false;
    while (!(docked = embedded()) && !deadline.hasExpired()) {
        if (redock.hasExpired()) {
            item->hide();
            item->show();
            redock = QDeadlineTimer::Forever;
        }
        QTest::qWait(50);
    }
    QVERIFY2(docked, qPrintable(QStringLiteral("tray icon at %1,%2 %3x%4, icon window %5")
                                    .arg(item->geometry().x())
                                    .arg(item->geometry().y())
                                    .arg(item->geometry().width())
                                    .arg(item->geometry().height())
                                    .arg(iconWindow() ? "present" : "absent")));
    const QPoint icon = item->geometry().center();

    QVERIFY(click(icon));
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The app filled the list itself before showing the window, with the shared printer chosen.
    auto* list = window->findChild<QComboBox*>(QStringLiteral("printersPopup"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentText(), QStringLiteral("HP LaserJet 1020"));
    saveScreenshot(window->frameGeometry(), QStringLiteral("main-window.png"));

    auto* settingsButton = window->findChild<QPushButton*>(QStringLiteral("settingsButton"));
    QVERIFY(click(settingsButton->mapToGlobal(settingsButton->rect().center())));
    QTRY_VERIFY_WITH_TIMEOUT(popover->isVisible(), 10000);
    QVERIFY(QTest::qWaitForWindowExposed(popover));
    saveScreenshot(window->frameGeometry().united(popover->frameGeometry()).adjusted(-8, -8, 8, 8),
                   QStringLiteral("popover.png"));
    auto* closeButton = popover->findChild<QPushButton*>(QStringLiteral("closePopoverButton"));
    QVERIFY(click(closeButton->mapToGlobal(closeButton->rect().center())));
    QTRY_VERIFY_WITH_TIMEOUT(!popover->isVisible(), 10000);

    // The icon remembers that it showed the window: the second click hides it, and a third shows it again.
    QVERIFY(click(icon));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
    // Sooner, the tray would report a double click rather than a click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QVERIFY(click(icon));
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
}

int main(int argc, char* argv[])
{
    return XSession::exec<TrayTest>(argc, argv, QStringLiteral("1024x640x24"), {QStringLiteral("xdotool")});
}

#include "test_tray_xvfb.moc"
