// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Formats.h"
#include "jobs/RecentJobs.h"
#include "platform/Factory.h"
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/Harness.h"
#include "support/JobClient.h"
#include "support/Sizes.h"
#include "support/TestProcess.h"
#include "support/XSession.h"
#include "ui/ToggleSwitch.h"
#include "ui/TrayIcons.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTreeView>
#include <QtTest>

namespace {

const QString examples = QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-examples");
const QString queue = QStringLiteral("HPLaserJet1020Tar");

// A dark colour scheme as a KDE desktop keeps it. Qt reads it itself on such a desktop, so the app comes up dark as
// it does for a user there.
const char* const darkScheme = R"([Colors:Window]
BackgroundNormal=38,41,46
ForegroundNormal=226,228,231
ForegroundInactive=150,155,162
[Colors:View]
BackgroundNormal=28,30,34
BackgroundAlternate=34,37,41
ForegroundNormal=226,228,231
ForegroundInactive=150,155,162
[Colors:Button]
BackgroundNormal=52,56,62
ForegroundNormal=226,228,231
ForegroundInactive=150,155,162
[Colors:Selection]
BackgroundNormal=47,104,170
ForegroundNormal=255,255,255
[Colors:Tooltip]
BackgroundNormal=44,47,52
ForegroundNormal=226,228,231
)";

// Run with TARNOVA_TEST_DESKTOP=dark, the session is that of a desktop with a dark colour scheme.
bool darkDesktop()
{
    return qEnvironmentVariable("TARNOVA_TEST_DESKTOP") == QLatin1String("dark");
}

bool prepareDesktop(QString* why)
{
    if (!darkDesktop())
        return true;
    static QTemporaryDir config;
    if (!config.isValid() || !writeFile(config.filePath(QStringLiteral("kdeglobals")), darkScheme)) {
        *why = QStringLiteral("cannot write the desktop's colour scheme");
        return false;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("KDE_SESSION_VERSION", "5");
    return true;
}

// The screenshot's file name, for the desktop the test runs on.
QString shotName(const QString& name)
{
    return darkDesktop() ? QString(name).replace(QLatin1String(".png"), QLatin1String("-dark.png")) : name;
}

} // namespace

// A real X session with a window manager and a tray: a click on the tray icon shows the main window, a second
// one hides it; a right-click opens the tray's menu. Jobs from a client on this computer print through a private
// cupsd and fill the window's list of recent jobs. Saves screenshots of the main window, the settings popover and the
// tray menu under the build folder.
class TrayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void clicksOnTheTrayIconShowAndHideTheWindow();
    void trayMenuSaysWhatThePrinterDoesAndPausesIt();
    void startAtLoginInTheMenuAgreesWithTheSwitches();
    void beforeSetupTheIconBringsTheWizardBackWhereItWasLeft();

private:
    // A new controller on the settings as they are, started as the app starts.
    void startApp();
    bool xdotool(const QStringList& arguments);
    bool pointTo(const QPoint& global);
    bool click(const QPoint& global, int button = 1);
    // Waits until the tray has embedded the icon and the pointer reaches it; its centre on the screen, or null.
    QPoint dockedIcon();
    // Opens the tray menu with a right-click on the icon; null when it did not open.
    QMenu* openMenu(const QPoint& icon);
    bool choose(QMenu* menu, const char* action);
    QAction* action(const char* name) const;
    QString queueState() const { return runTool(QStringLiteral("lpstat"), {QStringLiteral("-p"), queue}); }
    void saveScreenshot(const QRect& area, const QString& name);
    // A client on this computer sends a job of `size` bytes to the app's port.
    void send(qsizetype size, quint32 seed);
    // The user's click on a row of the list of recent jobs.
    bool clickRow(QTreeView* list, int row);

    CupsFixture m_cups;
    std::unique_ptr<Harness> m_h;
    std::unique_ptr<platform::LoginItems> m_loginItems;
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

bool TrayTest::click(const QPoint& global, int button)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                    QStringLiteral("click"), QString::number(button)});
}

QPoint TrayTest::dockedIcon()
{
    auto* item = m_h->delegate->findChild<QSystemTrayIcon*>(QStringLiteral("item"));
    if (!item)
        return {};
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
    if (!docked) {
        qWarning("tray icon at %d,%d %dx%d, icon window %s", item->geometry().x(), item->geometry().y(),
                 item->geometry().width(), item->geometry().height(), iconWindow() ? "present" : "absent");
        return {};
    }
    return item->geometry().center();
}

QMenu* TrayTest::openMenu(const QPoint& icon)
{
    auto* menu = m_h->find<QMenu>(QStringLiteral("trayMenu"));
    if (!menu || !click(icon, 3))
        return nullptr;
    if (!QTest::qWaitFor([&] { return menu->isVisible() && QTest::qWaitForWindowExposed(menu, 100); }, 10000))
        return nullptr;
    return menu;
}

// Clicks the entry with the pointer, as a person picks it.
bool TrayTest::choose(QMenu* menu, const char* name)
{
    QAction* entry = action(name);
    if (!entry || !menu->actions().contains(entry))
        return false;
    const QPoint where = menu->mapToGlobal(menu->actionGeometry(entry).center());
    return pointTo(where) && QTest::qWaitFor([&] { return menu->activeAction() == entry; }, 5000) && click(where) &&
           QTest::qWaitFor([&] { return !menu->isVisible(); }, 10000);
}

QAction* TrayTest::action(const char* name) const
{
    auto* menu = m_h->find<QMenu>(QStringLiteral("trayMenu"));
    return menu ? menu->findChild<QAction*>(QLatin1String(name)) : nullptr;
}

void TrayTest::saveScreenshot(const QRect& area, const QString& name)
{
    QTest::qWait(200); // let the window manager draw the frame
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QVERIFY(!shot.isNull());
    const QString dir = QStringLiteral(TARNOVA_BUILD_DIR "/screenshots");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(shot.save(dir + QLatin1Char('/') + shotName(name)));
}

void TrayTest::send(qsizetype size, quint32 seed)
{
    const QByteArray header("\x1b%-12345X@PJL ENTER LANGUAGE=PCL\r\n");
    JobClient client(m_h->delegate->jobPort(), header + testPattern(size - header.size(), seed));
    client.start();
    client.join();
    QVERIFY(client.sent());
}

bool TrayTest::clickRow(QTreeView* list, int row)
{
    const QRect where = list->visualRect(list->model()->index(row, 0));
    return where.isValid() && click(list->viewport()->mapToGlobal(where.center()));
}

void TrayTest::initTestCase()
{
    if (!XSession::unavailable().isEmpty())
        QSKIP(qPrintable(XSession::unavailable()));
    QVERIFY2(XSession::failed().isEmpty(), qPrintable(XSession::failed()));

    // The shared printer's queue, in a print system of the test's own.
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(queue));

    m_h = std::make_unique<Harness>();
    m_h->useRealCommands();
    m_h->services.paths.vendorBackend = examples;
    // The login item as the app keeps it, in the harness's own autostart folder.
    m_loginItems = platform::makeLoginItems(m_h->services.paths.autostartDir);
    m_h->services.loginItems = m_loginItems.get();
    writeFinishedSetup(m_h->services.paths.settingsFile, QStringLiteral("HP LaserJet 1020"),
                       QStringLiteral("vusb://HP/LaserJet%201020?serial=00CNBW123456"), queue);
    startApp();
    QVERIFY(m_h->alerts.shown.isEmpty());
}

void TrayTest::cleanupTestCase()
{
    m_h.reset();
    m_cups.stop();
}

void TrayTest::startApp()
{
    AppDelegate& d = m_h->restart();
    d.loadInterface();
    d.awakeFromNib();
}

void TrayTest::clicksOnTheTrayIconShowAndHideTheWindow()
{
    QWidget* window = m_h->find(QStringLiteral("window"));
    QWidget* popover = m_h->find(QStringLiteral("popover"));
    QVERIFY(window && popover);
    const QPoint icon = dockedIcon();
    QVERIFY2(!icon.isNull(), "the tray did not embed the icon");

    QVERIFY(click(icon));
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The app filled the list itself before showing the window, with the shared printer chosen.
    auto* list = window->findChild<QComboBox*>(QStringLiteral("printersPopup"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentText(), QStringLiteral("HP LaserJet 1020"));

    // A while of printing from a client on this computer: two jobs print; one is kept while the scheduler is
    // stopped and prints after "Retry now"; the last is kept now, and selected.
    auto* jobs = window->findChild<QTreeView*>(QStringLiteral("recentJobsList"));
    auto* retry = window->findChild<QPushButton*>(QStringLiteral("retryJobButton"));
    auto* remove = window->findChild<QPushButton*>(QStringLiteral("deleteJobButton"));
    QVERIFY(jobs && retry && remove);
    const auto stateOf = [&](int row) { return jobs->model()->index(row, 3).data().toString(); };
    // Kept, with its next try as the row gives it.
    const auto kept = [&] {
        const QDateTime next = jobs->model()->index(0, 3).data(jobs::RecentJobs::NextTryRole).toDateTime();
        return QStringLiteral("kept: the print scheduler is not running \u00b7 next try at ") + jobs::timeText(next);
    };
    send(48 * KiB + 310, 1);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(0), QStringLiteral("printed"), 20000);
    send(215000, 2);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(0), QStringLiteral("printed"), 20000);
    m_cups.stop();
    send(9200, 3);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(0), kept(), 20000);
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(clickRow(jobs, 0));
    QTRY_VERIFY(retry->isEnabled());
    QVERIFY(click(retry->mapToGlobal(retry->rect().center())));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(0), QStringLiteral("printed"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 3, 20000);
    m_cups.stop();
    send(131000, 4);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(0), kept(), 20000);
    QVERIFY(clickRow(jobs, 0));
    QTRY_VERIFY(retry->isEnabled() && remove->isEnabled());
    QTRY_COMPARE(jobs->model()->index(0, 1).data().toString(), QStringLiteral("localhost (127.0.0.1)"));
    QCOMPARE(jobs->model()->rowCount(), 4);
    saveScreenshot(window->frameGeometry(), QStringLiteral("main-window.png"));
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));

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

namespace {

bool showsIcon(const QSystemTrayIcon* item, ui::TrayVariant variant)
{
    return item->icon().pixmap(22, 22).toImage() == ui::trayIcon(variant).pixmap(22, 22).toImage();
}

QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* entry : menu->actions())
        texts.append(entry->isSeparator() ? QStringLiteral("--") : entry->text());
    return texts;
}

} // namespace

void TrayTest::trayMenuSaysWhatThePrinterDoesAndPausesIt()
{
    auto* item = m_h->delegate->findChild<QSystemTrayIcon*>(QStringLiteral("item"));
    const QPoint icon = dockedIcon();
    QVERIFY2(!icon.isNull(), "the tray did not embed the icon");
    // What start-up read: the printer is attached and its queue idle.
    QTRY_COMPARE(item->toolTip(), QStringLiteral("Tarnova\nHP LaserJet 1020: Idle"));
    QVERIFY(showsIcon(item, ui::TrayVariant::Shared));
    saveScreenshot(QRect(icon.x() - 60, icon.y() - 16, 90, 32), QStringLiteral("tray-icon.png"));

    // The entry offers what a press does: the window is left shown or not by the test before.
    const QString showEntry = m_h->find(QStringLiteral("window"))->isVisible() ? QStringLiteral("Hide Tarnova")
                                                                               : QStringLiteral("Show Tarnova");
    QMenu* menu = openMenu(icon);
    QVERIFY2(menu, "the tray menu did not open");
    QCOMPARE(entries(menu), (QStringList{"HP LaserJet 1020: Idle", "--", showEntry, "Copy Printer Address",
                                         "Pause Printer", "Start at Login", "--", "Quit Tarnova"}));
    QVERIFY(!action("trayStatusAction")->isEnabled());
    QVERIFY(action("pauseResumeAction")->isEnabled());
    saveScreenshot(menu->frameGeometry().united(QRect(icon, QSize(1, 1))).adjusted(-24, -24, 24, 24),
                   QStringLiteral("tray-menu.png"));

    // The print system pauses the queue, and the tray says so.
    QVERIFY(choose(menu, "pauseResumeAction"));
    QTRY_VERIFY_WITH_TIMEOUT(queueState().contains(QStringLiteral("disabled")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(item->toolTip(), QStringLiteral("Tarnova\nHP LaserJet 1020: Paused"), 10000);
    QVERIFY(showsIcon(item, ui::TrayVariant::Waiting));
    menu = openMenu(icon);
    QVERIFY2(menu, "the tray menu did not open again");
    QCOMPARE(action("trayStatusAction")->text(), QStringLiteral("HP LaserJet 1020: Paused"));
    QCOMPARE(action("pauseResumeAction")->text(), QStringLiteral("Resume Printer"));
    QVERIFY(choose(menu, "pauseResumeAction"));
    QTRY_VERIFY_WITH_TIMEOUT(queueState().contains(QStringLiteral("is idle")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(item->toolTip(), QStringLiteral("Tarnova\nHP LaserJet 1020: Idle"), 10000);
    QVERIFY(showsIcon(item, ui::TrayVariant::Shared));
}

void TrayTest::startAtLoginInTheMenuAgreesWithTheSwitches()
{
    const QString entry = QDir(m_h->services.paths.autostartDir).filePath(QStringLiteral("Tarnova.desktop"));
    auto* launch = m_h->find<ui::ToggleSwitch>(QStringLiteral("launchSwitch"));
    auto* intro = m_h->find<ui::ToggleSwitch>(QStringLiteral("TarnovaIntroLaunchSwitch"));
    QWidget* window = m_h->find(QStringLiteral("window"));
    QWidget* popover = m_h->find(QStringLiteral("popover"));
    QVERIFY(launch && intro && window && popover);
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!launch->isChecked() && !intro->isChecked());
    const QPoint icon = dockedIcon();
    QVERIFY2(!icon.isNull(), "the tray did not embed the icon");

    // Turned on in the menu: the login item is there, and both switches say so.
    QMenu* menu = openMenu(icon);
    QVERIFY2(menu, "the tray menu did not open");
    QVERIFY(!action("startAtLoginAction")->isChecked());
    QVERIFY(choose(menu, "startAtLoginAction"));
    QTRY_VERIFY(QFile::exists(entry));
    QVERIFY(launch->isChecked());
    QVERIFY(intro->isChecked());

    // Turned off with the settings' switch, in the window the menu shows: the menu says so.
    menu = openMenu(icon);
    QVERIFY2(menu, "the tray menu did not open again");
    QVERIFY(action("startAtLoginAction")->isChecked());
    // A window left shown is hidden by the entry first, which then offers to show it.
    if (window->isVisible()) {
        QCOMPARE(action("showTarnovaAction")->text(), QStringLiteral("Hide Tarnova"));
        QVERIFY(choose(menu, "showTarnovaAction"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        menu = openMenu(icon);
        QVERIFY2(menu, "the tray menu did not open again");
    }
    QCOMPARE(action("showTarnovaAction")->text(), QStringLiteral("Show Tarnova"));
    QVERIFY(choose(menu, "showTarnovaAction"));
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible() && window->isActiveWindow(), 10000);
    auto* settingsButton = window->findChild<QPushButton*>(QStringLiteral("settingsButton"));
    QVERIFY(click(settingsButton->mapToGlobal(settingsButton->rect().center())));
    QTRY_VERIFY_WITH_TIMEOUT(popover->isVisible(), 10000);
    QVERIFY(QTest::qWaitForWindowExposed(popover));
    QVERIFY(click(launch->mapToGlobal(launch->rect().center())));
    QTRY_VERIFY(!QFile::exists(entry));
    QVERIFY(!launch->isChecked());
    QVERIFY(!intro->isChecked());
    QVERIFY(!action("startAtLoginAction")->isChecked());
    auto* closeButton = popover->findChild<QPushButton*>(QStringLiteral("closePopoverButton"));
    QVERIFY(click(closeButton->mapToGlobal(closeButton->rect().center())));
    QTRY_VERIFY_WITH_TIMEOUT(!popover->isVisible(), 10000);
}

void TrayTest::beforeSetupTheIconBringsTheWizardBackWhereItWasLeft()
{
    // A first run: the settings hold nothing yet.
    QVERIFY(QFile::remove(m_h->services.paths.settingsFile));
    startApp();
    QWidget* wizard = m_h->find(QStringLiteral("IntroWindow"));
    QWidget* window = m_h->find(QStringLiteral("window"));
    QVERIFY(wizard && window);
    QVERIFY(QTest::qWaitForWindowActive(wizard));
    auto* item = m_h->delegate->findChild<QSystemTrayIcon*>(QStringLiteral("item"));
    QCOMPARE(item->toolTip(), QStringLiteral("Tarnova\nSetup not finished"));
    const QPoint icon = dockedIcon();
    QVERIFY2(!icon.isNull(), "the tray did not embed the icon");

    // On to page 2, which lists the printers, and then the person closes the window with the window manager's key.
    auto* pages = wizard->findChild<QStackedWidget*>(QStringLiteral("TarnovaIntroBaseView"));
    auto* list = wizard->findChild<QComboBox*>(QStringLiteral("printersPopup2"));
    auto* start = wizard->findChild<QPushButton*>(QStringLiteral("startButton"));
    QVERIFY(click(start->mapToGlobal(start->rect().center())));
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentWidget()->objectName(), QStringLiteral("TarnovaIntroView1"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 2, 10000);
    QVERIFY(XSession::closeWindow(wizard->winId()));
    QTRY_VERIFY_WITH_TIMEOUT(!wizard->isVisible(), 10000);

    // The icon brings it back on page 2, with the printers it listed; the main window stays hidden.
    QVERIFY(click(icon));
    QTRY_VERIFY_WITH_TIMEOUT(wizard->isVisible(), 10000);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TarnovaIntroView1"));
    QCOMPARE(list->count(), 2);
    QVERIFY(!window->isVisible());

    // So does the menu's Show Tarnova.
    QVERIFY(XSession::closeWindow(wizard->winId()));
    QTRY_VERIFY_WITH_TIMEOUT(!wizard->isVisible(), 10000);
    QMenu* menu = openMenu(icon);
    QVERIFY2(menu, "the tray menu did not open");
    QCOMPARE(action("trayStatusAction")->text(), QStringLiteral("Setup not finished"));
    QVERIFY(choose(menu, "showTarnovaAction"));
    QTRY_VERIFY_WITH_TIMEOUT(wizard->isVisible(), 10000);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TarnovaIntroView1"));
    QVERIFY(!window->isVisible());
}

int main(int argc, char* argv[])
{
    return XSession::exec<TrayTest>(argc, argv, QStringLiteral("1024x640x24"),
                                    {QStringLiteral("xdotool"), QStringLiteral("wmctrl")}, prepareDesktop);
}

#include "test_tray_xvfb.moc"
