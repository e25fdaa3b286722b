// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Factory.h"
#include "printers/Names.h"
#include "support/Harness.h"
#include "ui/StatusImages.h"
#include "ui/ToggleSwitch.h"
#include "ui/TrayIcons.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QtTest>

namespace {

// The form in which a CUPS backend lists a device: its class, its URI, make and model, a readable
// name, and two fields left empty here.
const QString hpLine = QStringLiteral(R"(direct vusb://HP/1020 "HP LaserJet 1020" "HP LaserJet 1020" "" "")");
const QString idleAnswer = QStringLiteral("printer HPLaserJet1020Tar is idle.  enabled since now\n");
const QString pausedAnswer = QStringLiteral("printer HPLaserJet1020Tar disabled since now -\n\tPaused\n");

} // namespace

// QtTest keeps column values in variants, so the types used in the data tables have to be known to
// the meta-type system.
Q_DECLARE_METATYPE(ui::TrayVariant)
Q_DECLARE_METATYPE(std::optional<QString>)

// What the tray icon says (its look, tooltip and menu) as the printer's state changes, and the menu's Start at Login
// beside the two switches; real widgets offscreen, fakes at the seams. The tray under a real desktop is
// tests/e2e/test_tray_xvfb.
class TrayStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void trayFollowsThePrinterState_data();
    void trayFollowsThePrinterState();
    void trayBeforeAnyStatus_data();
    void trayBeforeAnyStatus();
    void startAtLoginAgreesEverywhere_data();
    void startAtLoginAgreesEverywhere();
    void aFailedChangeLeavesEveryControlAsTheItemIs();
    void aHeadlessRunShowsNoWindowForTheMissingTray();
    void eachStateIsDrawnOnceHoweverOftenItIsRead();

private:
    AppDelegate& startApp();
    // Looked up anew at each call, so it belongs to the app last started. It needs a running app:
    // startApp comes first.
    QSystemTrayIcon* item() const { return m_h->delegate->findChild<QSystemTrayIcon*>(QStringLiteral("item")); }
    QAction* action(const char* name) const
    {
        auto* menu = m_h->find<QMenu>(QStringLiteral("trayMenu"));
        return menu ? menu->findChild<QAction*>(QLatin1String(name)) : nullptr;
    }
    bool showsIcon(ui::TrayVariant variant) const
    {
        // The icons are compared as drawn, pixel by pixel at 22 by 22, so two separately made
        // icons of the same look count as equal.
        return item()->icon().pixmap(22, 22).toImage() == ui::trayIcon(variant).pixmap(22, 22).toImage();
    }
    void settle() { QVERIFY(m_h->settle()); }

    std::unique_ptr<Harness> m_h;
    // The harness holds a bare pointer to this object once a test has set it, so the object has to
    // outlive the harness.
    std::unique_ptr<platform::LoginItems> m_items;
};

void TrayStatusTest::init()
{
    // A fresh harness for each row, since QtTest calls this before every one. By default the
    // backend lists one attached printer, and tests that need another answer replace it before
    // starting the app.
    m_h = std::make_unique<Harness>();
    m_h->runner.canned[m_h->services.paths.vendorBackend] = FakeRunner::output(hpLine + QLatin1Char('\n'));
}

void TrayStatusTest::cleanup()
{
    // The harness goes first because its services may still point at the login items. Left to the
    // destructor, the members would go in the opposite order.
    m_h.reset();
    m_items.reset();
}

AppDelegate& TrayStatusTest::startApp()
{
    // Remembered settings, canned answers and services have to be in place before this, as the app
    // is made and takes up its state here.
    AppDelegate& app = m_h->restart();
    app.loadInterface();
    app.awakeFromNib();
    return app;
}

void TrayStatusTest::trayFollowsThePrinterState_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<bool>("attached");
    QTest::addColumn<QString>("line");
    QTest::addColumn<ui::TrayVariant>("variant");
    QTest::addColumn<QString>("pauseTitle");
    QTest::addColumn<bool>("pauseEnabled");
    const QString hp = QStringLiteral("HP LaserJet 1020");
    // Shared stands for a printer ready for jobs. The paused row below differs in look and title,
    // but its menu entry stays usable, since a paused queue can be resumed.
    QTest::newRow("idle") << hp << std::optional(idleAnswer) << true << "HP LaserJet 1020: Idle"
                          << ui::TrayVariant::Shared << "Pause Printer" << true;
    QTest::newRow("paused") << hp << std::optional(pausedAnswer) << true << "HP LaserJet 1020: Paused"
                            << ui::TrayVariant::Waiting << "Resume Printer" << true;
    // The title is left over from the paused display at start-up. Offline says nothing about
    // pausing, so the entry keeps its text and is greyed out.
    QTest::newRow("offline") << hp << std::optional(QStringLiteral("printer is offline")) << true
                             << "HP LaserJet 1020: Offline" << ui::TrayVariant::Error << "Resume Printer" << false;
    // The queue says idle while the backend no longer lists the device. The missing device decides
    // the line and the icon, the queue's answer decides the title.
    QTest::newRow("idle but unplugged") << hp << std::optional(idleAnswer) << false << "HP LaserJet 1020: Offline"
                                        << ui::TrayVariant::Error << "Pause Printer" << false;
    // Printing, the panel keeps what it showed, and so does the tray.
    QTest::newRow("printing") << hp << std::optional(QStringLiteral("now printing HPLaserJet1020Tar-3")) << true
                              << "HP LaserJet 1020: Paused" << ui::TrayVariant::Waiting << "Resume Printer" << true;
    // The answer still names the HP queue and the expected state is Idle all the same: the line
    // takes its name from the remembered printer. The ampersand has to survive in the tool tip.
    QTest::newRow("an ampersand in the name")
        << QStringLiteral("Smith & Jones") << std::optional(idleAnswer) << true << "Smith & Jones: Idle"
        << ui::TrayVariant::Shared << "Pause Printer" << true;
}

void TrayStatusTest::trayFollowsThePrinterState()
{
    QFETCH(QString, printer);
    QFETCH(std::optional<QString>, answer);
    QFETCH(bool, attached);
    QFETCH(QString, line);
    QFETCH(ui::TrayVariant, variant);
    QFETCH(QString, pauseTitle);
    QFETCH(bool, pauseEnabled);
    // The queue the app names for the printer, as on the wizard's page.
    const QString queue = printers::internalNameFor(printer);
    m_h->rememberPrinter(printer, QStringLiteral("vusb://HP/1020"), queue);
    m_h->rememberSetupComplete(true);
    // Both %1 places take the name, so the attached device carries the name the app remembers.
    const QString listed = QStringLiteral(R"(direct vusb://HP/1020 "%1" "%1" "" "")").arg(printer);
    m_h->runner.canned[m_h->services.paths.vendorBackend] = FakeRunner::output(listed + QLatin1Char('\n'));
    // Each row starts from the paused display that start-up shows.
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(pausedAnswer);
    AppDelegate& app = startApp();
    settle();
    // Confirms the starting point. Without it, a row that expects "Paused" could not be told from
    // a tray showing something else at first.
    QCOMPARE(item()->toolTip(), QStringLiteral("Tarnova\n%1: Paused").arg(printer));

    // The answer changes while the app runs, as a queue would change behind its back. The app
    // learns of it with the refresh below. An absent answer goes with exit status -1.
    exec::CommandResult result;
    result.output = answer;
    result.exitStatus = answer ? 0 : -1;
    m_h->runner.canned[QStringLiteral("lpstat")] = result;
    if (!attached)
        m_h->runner.canned[m_h->services.paths.vendorBackend] = FakeRunner::output(QStringLiteral("DEBUG: none\n"));
    app.refreshStatusPressed();
    settle();
    QCOMPARE(item()->toolTip(), QStringLiteral("Tarnova\n") + line);
    QVERIFY(showsIcon(variant));
    QAction* status = action("trayStatusAction");
    // The line tells the state and does nothing, so it must not look like a command.
    QVERIFY(!status->isEnabled());
    // The menu draws "&&" as one ampersand.
    QCOMPARE(status->text(), QString(line).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The menu's entry goes the way the panel's button goes.
    QAction* pause = action("pauseResumeAction");
    const auto* button = m_h->find<QPushButton>(QStringLiteral("pauseResumeButton"));
    QCOMPARE(pause->text(), pauseTitle);
    QCOMPARE(pause->isEnabled(), pauseEnabled);
    QCOMPARE(button->text(), pauseTitle);
    QCOMPARE(button->isEnabled(), pauseEnabled);

    if (pauseEnabled) {
        // Start-up and the refresh have run commands of their own. With the list emptied, its
        // first call is the one the menu entry causes.
        m_h->runner.calls.clear();
        pause->trigger();
        settle();
        QVERIFY(!m_h->runner.calls.isEmpty());
        // The title names what the click will do, so "Resume Printer" has to run cupsenable and
        // "Pause Printer" cupsdisable, each with the queue as its one argument.
        const QString tool = QLatin1String(pauseTitle == QLatin1String("Resume Printer") ? "/usr/sbin/cupsenable"
                                                                                         : "/usr/sbin/cupsdisable");
        QCOMPARE(m_h->runner.calls.first().program, tool);
        QCOMPARE(m_h->runner.calls.first().arguments, QStringList{queue});
    }
}

void TrayStatusTest::trayBeforeAnyStatus_data()
{
    QTest::addColumn<bool>("setupComplete");
    QTest::addColumn<bool>("printer");
    QTest::addColumn<bool>("finishWizard");
    QTest::addColumn<QString>("line");
    QTest::newRow("first run") << false << false << false << "Setup not finished";
    // A remembered printer does not count until the setup is finished: the line stays the same as
    // without one.
    QTest::newRow("first run with a printer remembered") << false << true << false << "Setup not finished";
    QTest::newRow("setup finished without a printer") << true << false << false << "No printer shared";
    // The same line as after a start with finished setup, but reached while running, so the end of
    // the wizard itself has to update the tray.
    QTest::newRow("wizard finished without a printer") << false << false << true << "No printer shared";
}

void TrayStatusTest::trayBeforeAnyStatus()
{
    QFETCH(bool, setupComplete);
    QFETCH(bool, printer);
    QFETCH(bool, finishWizard);
    QFETCH(QString, line);
    if (printer)
        m_h->rememberPrinter("HP LaserJet 1020", "vusb://HP/1020", "HPLaserJet1020Tar");
    m_h->rememberSetupComplete(setupComplete);
    // Nothing is attached, so the wizard shares nothing.
    m_h->runner.canned[m_h->services.paths.vendorBackend] = FakeRunner::output(QStringLiteral("DEBUG: none\n"));
    startApp();
    settle();
    if (finishWizard) {
        // The first three buttons lead from page to page and the last closes the wizard. The
        // events settle between clicks so that each page is ready for the next one.
        for (const char* next : {"startButton", "NextBtn1", "NextBtn2", "okBtn"}) {
            m_h->find<QPushButton>(QLatin1String(next))->click();
            settle();
        }
    }
    QCOMPARE(item()->toolTip(), QStringLiteral("Tarnova\n") + line);
    QCOMPARE(action("trayStatusAction")->text(), line);
    QVERIFY(showsIcon(ui::TrayVariant::Waiting));
    QVERIFY(!action("pauseResumeAction")->isEnabled());
}

void TrayStatusTest::startAtLoginAgreesEverywhere_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("itemBefore");
    // Three controls, each once with the login item absent and once with it present, make six
    // rows, named like "launchSwitch turns it off".
    for (const char* control : {"startAtLoginAction", "launchSwitch", "TarnovaIntroLaunchSwitch"}) {
        QTest::addRow("%s turns it on", control) << QString::fromLatin1(control) << false;
        QTest::addRow("%s turns it off", control) << QString::fromLatin1(control) << true;
    }
}

void TrayStatusTest::startAtLoginAgreesEverywhere()
{
    QFETCH(QString, control);
    QFETCH(bool, itemBefore);
    // The platform's own login items work on the harness's folder here, so a toggle leaves a real
    // entry and the controls are compared with that. They are set before the start, where the app
    // reads them.
    m_items = platform::makeLoginItems(m_h->services.paths.autostartDir);
    m_h->services.loginItems = m_items.get();
    if (itemBefore)
        QVERIFY(m_items->add(QStringLiteral("Tarnova"), QStringLiteral("/usr/bin/tarnova")).succeeded());
    startApp();
    settle();
    auto* launch = m_h->find<ui::ToggleSwitch>(QStringLiteral("launchSwitch"));
    auto* intro = m_h->find<ui::ToggleSwitch>(QStringLiteral("TarnovaIntroLaunchSwitch"));
    QAction* entry = action("startAtLoginAction");
    // Start-up shows the login item everywhere.
    QCOMPARE(entry->isChecked(), itemBefore);
    QCOMPARE(launch->isChecked(), itemBefore);
    QCOMPARE(intro->isChecked(), itemBefore);

    // The person toggles one of them, as a click does.
    if (control == QLatin1String("startAtLoginAction"))
        entry->trigger();
    else
        m_h->find<ui::ToggleSwitch>(control)->click();
    // Asks for the item itself, so controls that agree with each other but changed nothing do not
    // pass.
    QCOMPARE(m_h->delegate->startupItemExists(), !itemBefore);
    QCOMPARE(entry->isChecked(), !itemBefore);
    QCOMPARE(launch->isChecked(), !itemBefore);
    QCOMPARE(intro->isChecked(), !itemBefore);
    QVERIFY(m_h->alerts.shown.isEmpty());
}

void TrayStatusTest::aFailedChangeLeavesEveryControlAsTheItemIs()
{
    m_items = platform::makeLoginItems(m_h->services.paths.autostartDir);
    m_h->services.loginItems = m_items.get();
    // A file where the folder should be stops even root.
    QVERIFY(QDir().mkpath(QFileInfo(m_h->services.paths.autostartDir).path()));
    // The folder's path is taken by an empty file, so no entry can be created below it.
    QFile blocker(m_h->services.paths.autostartDir);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    startApp();
    settle();
    // Messages from start-up are dropped, so the one counted below comes from the toggle.
    m_h->alerts.shown.clear();

    action("startAtLoginAction")->trigger();
    QCOMPARE(m_h->alerts.shown.size(), 1);
    QCOMPARE(m_h->alerts.shown.first().first, QStringLiteral("Error"));
    // Triggering a checkable action flips its mark before the app has tried anything. After the
    // failure the app has to set it back, along with the two switches.
    QVERIFY(!action("startAtLoginAction")->isChecked());
    QVERIFY(!m_h->find<ui::ToggleSwitch>(QStringLiteral("launchSwitch"))->isChecked());
    QVERIFY(!m_h->find<ui::ToggleSwitch>(QStringLiteral("TarnovaIntroLaunchSwitch"))->isChecked());
}

void TrayStatusTest::aHeadlessRunShowsNoWindowForTheMissingTray()
{
    // Offscreen there is no tray, and no one to see a window standing in for it.
    m_h->rememberSetupComplete(true);
    // The app waits 20 ms for a tray, and the test 200 ms, so the wait has run out before the
    // window is looked at.
    m_h->services.trayWait = std::chrono::milliseconds(20);
    startApp();
    settle();
    QTest::qWait(200);
    QVERIFY(!m_h->find(QStringLiteral("window"))->isVisible());
    QVERIFY(m_h->diagnostics.filter(QStringLiteral("no system tray")).isEmpty());
}

void TrayStatusTest::eachStateIsDrawnOnceHoweverOftenItIsRead()
{
    // The same dot and ratio give the same pixmap, not a new drawing of it.
    for (const qreal ratio : {1.0, 2.0}) {
        // A cache key names a pixmap's contents: copies share it, while a second drawing gets a
        // new one even if it looks the same.
        const QPixmap dot = ui::statusPixmap(ui::StatusImage::Available, ratio);
        QCOMPARE(ui::statusPixmap(ui::StatusImage::Available, ratio).cacheKey(), dot.cacheKey());
        QCOMPARE(dot.devicePixelRatio(), ratio);
    }

    // The status is read after every job: an image drawn anew for each read stays in memory.
    m_h->rememberPrinter("HP LaserJet 1020", "vusb://HP/1020", "HPLaserJet1020Tar");
    m_h->rememberSetupComplete(true);
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(idleAnswer);
    AppDelegate& app = startApp();
    settle();
    const auto* dot = m_h->find<QLabel>(QStringLiteral("statusImg"));
    // Makes sure the idle state is showing before its keys are taken as the measure for the reads
    // that follow.
    QVERIFY(showsIcon(ui::TrayVariant::Shared));
    const qint64 idleIcon = item()->icon().cacheKey();
    const qint64 idleDot = dot->pixmap().cacheKey();
    for (int read = 0; read < 3; ++read) {
        app.refreshStatusPressed();
        settle();
        QCOMPARE(item()->icon().cacheKey(), idleIcon);
        QCOMPARE(dot->pixmap().cacheKey(), idleDot);
    }

    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(pausedAnswer);
    app.refreshStatusPressed();
    settle();
    QVERIFY(showsIcon(ui::TrayVariant::Waiting));
    // The keys have to differ for another state. Otherwise the equal keys above could come from
    // images that never change.
    QVERIFY(item()->icon().cacheKey() != idleIcon);
    QVERIFY(dot->pixmap().cacheKey() != idleDot);

    // Back to a state shown before, its images come back as they were drawn then.
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(idleAnswer);
    app.refreshStatusPressed();
    settle();
    // Equal keys after a detour through another state mean that the images were kept, not merely
    // left in place because nothing had changed.
    QCOMPARE(item()->icon().cacheKey(), idleIcon);
    QCOMPARE(dot->pixmap().cacheKey(), idleDot);
}

QTEST_MAIN(TrayStatusTest)
#include "test_tray.moc"
