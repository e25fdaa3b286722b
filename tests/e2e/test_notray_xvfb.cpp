// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AppProcess.h"
#include "support/Harness.h"
#include "support/TestProcess.h"
#include "support/XSession.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QtTest>

namespace {

const QString examples = QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-examples");
const QString idleAnswer = QStringLiteral("printer HPLaserJet1020Tar is idle.  enabled since now\n");

} // namespace

// A desktop with a window manager but, at first, no system tray: the app keeps looking for one, as at a login where
// the panel comes up after the app, and when none comes its windows stand in for the icon: shown, with a line saying
// why, and minimised rather than hidden when the person closes them. The controller runs in the test's process on
// the real X session; the print tools are canned.
class NoTrayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void withoutATrayTheMainWindowStandsIn();
    void onAFirstRunTheWizardStandsInWhereItWasLeft();
    void withNoTrayMenuTheWizardOffersQuit();
    void finishingTheWizardBringsTheMainWindow();
    void aTrayThatComesLateTakesTheIcon();

private:
    // A controller started as the app starts, waiting `trayWait` for a tray.
    AppDelegate& startApp(std::chrono::milliseconds trayWait, bool setupComplete);
    bool xdotool(const QStringList& arguments);
    bool click(QWidget* widget);
    QString reasonLine(QWidget* window) const;
    int noTrayLines() const;

    std::unique_ptr<Harness> m_h;
    QProcess m_tray;
};

void NoTrayTest::initTestCase()
{
    if (!XSession::unavailable().isEmpty())
        QSKIP(qPrintable(XSession::unavailable()));
    QVERIFY2(XSession::failed().isEmpty(), qPrintable(XSession::failed()));
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
}

void NoTrayTest::cleanup()
{
    // What the screen showed when a step failed, for whoever reads the failure.
    if (QTest::currentTestFailed())
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QStringLiteral(TARNOVA_BUILD_DIR "/screenshots/no-tray-failed.png"));
    m_h.reset();
    stopProcess(m_tray);
}

AppDelegate& NoTrayTest::startApp(std::chrono::milliseconds trayWait, bool setupComplete)
{
    m_h = std::make_unique<Harness>();
    m_h->useRealCommands();
    m_h->services.paths.vendorBackend = examples;
    m_h->services.trayWait = trayWait;
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(idleAnswer);
    if (setupComplete) {
        writeFinishedSetup(m_h->services.paths.settingsFile, QStringLiteral("HP LaserJet 1020"),
                           QStringLiteral("vusb://HP/LaserJet%201020?serial=00CNBW123456"),
                           QStringLiteral("HPLaserJet1020Tar"));
    }
    AppDelegate& d = m_h->restart();
    d.loadInterface();
    d.awakeFromNib();
    return d;
}

bool NoTrayTest::xdotool(const QStringList& arguments)
{
    // What xdotool does arrives through the X server; keep handling events while it runs.
    return runProcess(QStringLiteral("xdotool"), arguments, ProcessOptions().timeout(10000).handlingEvents()).ok();
}

bool NoTrayTest::click(QWidget* widget)
{
    // Relative to its window, wherever the window manager has put that by now.
    QWidget* window = widget->window();
    const QPoint inWindow = widget->mapTo(window, widget->rect().center());
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window->winId()),
                    QString::number(inWindow.x()), QString::number(inWindow.y()), QStringLiteral("click"),
                    QStringLiteral("1")});
}

QString NoTrayTest::reasonLine(QWidget* window) const
{
    const auto* line = window->findChild<QLabel*>(QStringLiteral("noTrayLine"));
    return line && line->isVisible() ? line->text() : QString();
}

int NoTrayTest::noTrayLines() const
{
    int count = 0;
    for (const QString& line : m_h->diagnostics)
        count += line.startsWith(QLatin1String("no system tray")) ? 1 : 0;
    return count;
}

void NoTrayTest::withoutATrayTheMainWindowStandsIn()
{
    startApp(std::chrono::seconds(2), true);
    QWidget* window = m_h->find(QStringLiteral("window"));
    QVERIFY(window);
    // Start-up goes on waiting; only when the wait is over does the window show.
    QVERIFY(!window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("no system tray")),
             QStringList{QStringLiteral("no system tray after 2 s: Tarnova stays in its window, which closing "
                                        "minimises")});
    QVERIFY2(reasonLine(window).contains(QStringLiteral("no system tray")), qPrintable(reasonLine(window)));
    QVERIFY2(reasonLine(window).contains(QStringLiteral("closing it minimises it")), qPrintable(reasonLine(window)));
    QTest::qWait(200); // let the window manager draw the frame
    const QRect frame = window->frameGeometry();
    QVERIFY(QGuiApplication::primaryScreen()
                ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                .save(QStringLiteral(TARNOVA_BUILD_DIR "/screenshots/no-tray-window.png")));

    // Closed by the person, it stays within reach: minimised, not hidden.
    QVERIFY(XSession::closeWindow(window->winId()));
    QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), 10000);
    QVERIFY(window->isVisible());
    QCOMPARE(m_h->exitStatus, -1);
}

void NoTrayTest::onAFirstRunTheWizardStandsInWhereItWasLeft()
{
    // Long enough for the person's first steps to come before it.
    startApp(std::chrono::seconds(10), false);
    QWidget* wizard = m_h->find(QStringLiteral("IntroWindow"));
    QWidget* window = m_h->find(QStringLiteral("window"));
    QVERIFY(wizard && window);
    auto* pages = wizard->findChild<QStackedWidget*>(QStringLiteral("TarnovaIntroBaseView"));

    // Page 2, then the person closes the wizard before the wait is over: it goes, as it would with a tray.
    QVERIFY(QTest::qWaitForWindowExposed(wizard));
    QVERIFY(click(wizard->findChild<QPushButton*>(QStringLiteral("startButton"))));
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentWidget()->objectName(), QStringLiteral("TarnovaIntroView1"), 10000);
    QVERIFY(XSession::closeWindow(wizard->winId()));
    QTRY_VERIFY_WITH_TIMEOUT(!wizard->isVisible(), 10000);
    QCOMPARE(noTrayLines(), 0);

    // No tray came: the wizard is back on the page where it was left, saying why, and a close only minimises it.
    QTRY_VERIFY_WITH_TIMEOUT(wizard->isVisible(), 30000);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TarnovaIntroView1"));
    QVERIFY2(reasonLine(wizard).contains(QStringLiteral("no system tray")), qPrintable(reasonLine(wizard)));
    QCOMPARE(noTrayLines(), 1);
    QVERIFY(!window->isVisible());
    QVERIFY(XSession::closeWindow(wizard->winId()));
    QTRY_VERIFY_WITH_TIMEOUT(wizard->isMinimized(), 10000);
    QVERIFY(wizard->isVisible());
}

void NoTrayTest::withNoTrayMenuTheWizardOffersQuit()
{
    startApp(std::chrono::seconds(2), false);
    QWidget* wizard = m_h->find(QStringLiteral("IntroWindow"));
    QVERIFY(wizard);
    QTRY_COMPARE_WITH_TIMEOUT(noTrayLines(), 1, 30000);
    QVERIFY(QTest::qWaitForWindowExposed(wizard));
    auto* quit = wizard->findChild<QPushButton*>(QStringLiteral("noTrayQuitButton"));
    QVERIFY(quit);
    // A widget added to the layout of a shown window is shown from the event loop, a moment after the line.
    QTRY_VERIFY(quit->isVisible());
    QVERIFY(click(quit));
    QTRY_COMPARE_WITH_TIMEOUT(m_h->exitStatus, 0, 10000);
}

void NoTrayTest::finishingTheWizardBringsTheMainWindow()
{
    startApp(std::chrono::seconds(2), false);
    QWidget* wizard = m_h->find(QStringLiteral("IntroWindow"));
    QWidget* window = m_h->find(QStringLiteral("window"));
    QVERIFY(wizard && window);
    QTRY_COMPARE_WITH_TIMEOUT(noTrayLines(), 1, 30000);
    QVERIFY(QTest::qWaitForWindowExposed(wizard));

    // The person goes through the pages; the wizard's last button closes it, and the main window takes its place.
    for (const char* next : {"startButton", "NextBtn1", "NextBtn2", "okBtn"}) {
        auto* button = wizard->findChild<QPushButton*>(QLatin1String(next));
        QTRY_VERIFY2_WITH_TIMEOUT(button->isVisible() && button->isEnabled(), next, 10000);
        QVERIFY(click(button));
        QTRY_VERIFY2_WITH_TIMEOUT(!button->isVisible(), next, 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
    QVERIFY(!wizard->isVisible());
    QVERIFY2(reasonLine(window).contains(QStringLiteral("no system tray")), qPrintable(reasonLine(window)));
    QCOMPARE(m_h->stored(QStringLiteral("setupComplete")).toBool(), true);
}

void NoTrayTest::aTrayThatComesLateTakesTheIcon()
{
    AppDelegate& d = startApp(std::chrono::seconds(60), true);
    auto* item = d.findChild<QSystemTrayIcon*>(QStringLiteral("item"));
    QWidget* window = m_h->find(QStringLiteral("window"));
    QVERIFY(item && window);

    // The panel comes up after the app: the icon docks in it, and no window stands in.
    QString why;
    QVERIFY2(XSession::startTray(m_tray, &why), qPrintable(why));
    auto docked = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (QLatin1String(widget->metaObject()->className()) == QLatin1String("QSystemTrayIconSys"))
                return widget->isVisible();
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(docked(), 30000);
    QVERIFY(item->geometry().isValid());
    QVERIFY(!window->isVisible());
    QCOMPARE(noTrayLines(), 0);
}

int main(int argc, char* argv[])
{
    return XSession::exec<NoTrayTest>(argc, argv, QStringLiteral("1024x640x24"),
                                      {QStringLiteral("xdotool"), QStringLiteral("wmctrl")}, {},
                                      XSession::Tray::Absent);
}

#include "test_notray_xvfb.moc"
