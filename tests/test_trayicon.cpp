// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/PrinterState.h"
#include "printers/QueueCommands.h"
#include "ui/DrawnIcon.h"
#include "ui/StatusImages.h"
#include "ui/Tray.h"
#include "ui/TrayIcons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

#include <memory>

namespace {

using printers::PrinterState;
using State = std::optional<std::pair<PrinterState, QString>>;

} // namespace

// QTest::addColumn() and QFETCH keep values in a QVariant, so these types are declared as
// metatypes, at global scope as the macro requires. The alias State is needed because the comma
// inside std::pair would split the macro's argument.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(ui::TrayVariant)
Q_DECLARE_METATYPE(std::optional<QString>)

// The tray icon and its menu alone, on the offscreen platform: what it is given shows in the icon, the tooltip and
// the menu, and each entry of the menu says what was asked.
class TrayIconTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusShowsInTheIconTooltipAndMenu_data();
    void statusShowsInTheIconTooltipAndMenu();
    void pauseEntryOffersTheActionItIsGiven();
    void eachEntrySaysWhatWasAsked_data();
    void eachEntrySaysWhatWasAsked();
    void startAtLoginShownIsNoToggle();
    void showEntryOffersWhatAPressDoes();
    void copyPrinterAddressIsOneEntryOrASubmenu();
    void iconsKeepTheirDrawingsOutsideQtsPixmapCache();

private:
    QSystemTrayIcon* item() const { return m_tray->findChild<QSystemTrayIcon*>(QStringLiteral("item")); }
    // The menu is looked up among the application's top-level widgets, by object name, so one Tray
    // may be alive at a time: with two, an action of the wrong menu could come back. Null when
    // there is no such menu or entry.
    QAction* action(const QString& name) const
    {
        const auto menus = QApplication::topLevelWidgets();
        for (QWidget* top : menus) {
            if (top->objectName() == QLatin1String("trayMenu"))
                return top->findChild<QAction*>(name);
        }
        return nullptr;
    }

    // Made anew by init() for each test function and each data row, so labels, checks and enabled
    // states start from their defaults.
    std::unique_ptr<ui::Tray> m_tray;
};

void TrayIconTest::initTestCase()
{
    // Names the resource collection so that it is registered even when it sits in a static
    // library, from which the linker may drop what nothing refers to.
    Q_INIT_RESOURCE(resources);
}

void TrayIconTest::init()
{
    m_tray = std::make_unique<ui::Tray>();
}

void TrayIconTest::cleanup()
{
    // The menu goes with the tray here, before the next init() makes another that action() would
    // have to tell apart.
    m_tray.reset();
}

void TrayIconTest::statusShowsInTheIconTooltipAndMenu_data()
{
    QTest::addColumn<bool>("setupDone");
    QTest::addColumn<std::optional<QString>>("printer");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("line");
    QTest::addColumn<ui::TrayVariant>("variant");

    // The rows that name a printer expect its name, a colon and the state's text, as in "HP
    // LaserJet 1020: Idle"; without a printer the line is a sentence of its own.
    const std::optional<QString> hp = QStringLiteral("HP LaserJet 1020");
    QTest::newRow("before setup") << false << std::optional<QString>() << State()
                                  << QStringLiteral("Setup not finished") << ui::TrayVariant::Waiting;
    QTest::newRow("nothing shared") << true << std::optional<QString>() << State()
                                    << QStringLiteral("No printer shared") << ui::TrayVariant::Waiting;
    // A printer whose state has not been read has an empty State; the line then uses the text for
    // Unknown instead of leaving the part after the colon blank.
    QTest::newRow("not read yet") << true << hp << State()
                                  << *hp + QStringLiteral(": ") + printers::stateText(PrinterState::Unknown)
                                  << ui::TrayVariant::Waiting;
    QTest::newRow("idle") << true << hp << State(std::pair(PrinterState::Idle, QStringLiteral("Idle")))
                          << *hp + QStringLiteral(": Idle") << ui::TrayVariant::Shared;
    QTest::newRow("stopped") << true << hp << State(std::pair(PrinterState::Stopped, QStringLiteral("Stopped")))
                             << *hp + QStringLiteral(": Stopped") << ui::TrayVariant::Error;
    // A status read during setup names the printer.
    QTest::newRow("read during setup") << false << hp
                                       << State(std::pair(PrinterState::Paused, QStringLiteral("Paused")))
                                       << *hp + QStringLiteral(": Paused") << ui::TrayVariant::Waiting;
}

void TrayIconTest::statusShowsInTheIconTooltipAndMenu()
{
    QFETCH(bool, setupDone);
    QFETCH(std::optional<QString>, printer);
    QFETCH(State, state);
    QFETCH(QString, line);
    QFETCH(ui::TrayVariant, variant);

    // One call feeds all three places. For the idle row the menu reads "HP LaserJet 1020: Idle"
    // and the tooltip has the same line under the app's name.
    m_tray->setStatus({setupDone, printer, state});
    QCOMPARE(item()->toolTip(), QStringLiteral("Tarnova\n") + line);
    QCOMPARE(action(QStringLiteral("trayStatusAction"))->text(), line);
    // QIcon has no comparison of its own, so both icons are rendered at the same size and their
    // pixels compared.
    QCOMPARE(item()->icon().pixmap(22, 22).toImage(), ui::trayIcon(variant).pixmap(22, 22).toImage());
}

void TrayIconTest::pauseEntryOffersTheActionItIsGiven()
{
    QAction* entry = action(QStringLiteral("pauseResumeAction"));
    // Before any action is given there is nothing to pause or resume, and the entry is disabled.
    QVERIFY(!entry->isEnabled());
    m_tray->setQueueAction(printers::QueueAction::Resume, true);
    QCOMPARE(entry->text(), printers::queueActionTitle(printers::QueueAction::Resume));
    QVERIFY(entry->isEnabled());
    // Label and enabled state are given separately: a disabled entry still takes the title of the
    // new action.
    m_tray->setQueueAction(printers::QueueAction::Pause, false);
    QCOMPARE(entry->text(), printers::queueActionTitle(printers::QueueAction::Pause));
    QVERIFY(!entry->isEnabled());
}

void TrayIconTest::eachEntrySaysWhatWasAsked_data()
{
    QTest::addColumn<QString>("entry");
    // The signals differ in their parameters, so they are kept as SIGNAL() strings, which let one
    // test body spy on whichever the row names.
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("show") << QStringLiteral("showTarnovaAction") << QByteArray(SIGNAL(showRequested()));
    QTest::newRow("pause or resume") << QStringLiteral("pauseResumeAction")
                                     << QByteArray(SIGNAL(pauseResumeRequested()));
    QTest::newRow("start at login") << QStringLiteral("startAtLoginAction")
                                    << QByteArray(SIGNAL(startAtLoginToggled(bool)));
    QTest::newRow("quit") << QStringLiteral("quitAction") << QByteArray(SIGNAL(quitRequested()));
}

void TrayIconTest::eachEntrySaysWhatWasAsked()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, signal);
    // A fresh tray has this entry disabled, and trigger() on a disabled action does nothing, so
    // the pause row would see no signal without this.
    m_tray->setQueueAction(printers::QueueAction::Pause, true);
    QSignalSpy asked(m_tray.get(), signal.constData());
    action(entry)->trigger();
    QCOMPARE(asked.count(), 1);
    // The entry starts unchecked, so one press checks it and the signal carries the new value,
    // true.
    if (entry == QLatin1String("startAtLoginAction"))
        QCOMPARE(asked.at(0).at(0).toBool(), true);
}

void TrayIconTest::startAtLoginShownIsNoToggle()
{
    QSignalSpy toggled(m_tray.get(), &ui::Tray::startAtLoginToggled);
    // Showing the setting must move the check mark without emitting the signal that stands for a
    // user's press; otherwise displaying a value would count as a request to change it.
    m_tray->setStartAtLogin(true);
    QVERIFY(action(QStringLiteral("startAtLoginAction"))->isChecked());
    QCOMPARE(toggled.count(), 0);
}

void TrayIconTest::showEntryOffersWhatAPressDoes()
{
    QAction* entry = action(QStringLiteral("showTarnovaAction"));
    QSignalSpy show(m_tray.get(), &ui::Tray::showRequested);
    QSignalSpy hide(m_tray.get(), &ui::Tray::hideRequested);
    QCOMPARE(entry->text(), QStringLiteral("Show Tarnova"));
    // One entry serves both directions: the last setWindowShown() decides its label and which of
    // the two signals a press emits.
    m_tray->setWindowShown(true);
    QCOMPARE(entry->text(), QStringLiteral("Hide Tarnova"));
    entry->trigger();
    QCOMPARE(hide.count(), 1);
    QCOMPARE(show.count(), 0);
    m_tray->setWindowShown(false);
    QCOMPARE(entry->text(), QStringLiteral("Show Tarnova"));
    entry->trigger();
    QCOMPARE(show.count(), 1);
    // Still the one from the first press: the second press asked to show and nothing else.
    QCOMPARE(hide.count(), 1);
}

void TrayIconTest::copyPrinterAddressIsOneEntryOrASubmenu()
{
    QAction* copy = action(QStringLiteral("copyPrinterAddressAction"));
    QVERIFY(copy);
    QCOMPARE(copy->text(), QStringLiteral("Copy Printer Address"));
    // Nothing to copy without a network.
    QVERIFY(!copy->isEnabled());

    m_tray->setPrinterAddresses({QStringLiteral("192.0.2.7:6632")});
    QVERIFY(copy->isEnabled());
    // With a single address the entry itself copies, so it must carry no submenu.
    QVERIFY(!copy->menu());
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("192.0.2.7:6632"));

    m_tray->setPrinterAddresses({QStringLiteral("192.0.2.7:6632"), QStringLiteral("[2001:db8::7]:6632")});
    QMenu* several = copy->menu();
    QVERIFY(several);
    // The submenu has one entry per address in the order given, so index 1 is the IPv6 one.
    QCOMPARE(several->actions().size(), 2);
    QCOMPARE(several->actions().at(1)->text(), QStringLiteral("[2001:db8::7]:6632"));
    several->actions().at(1)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("[2001:db8::7]:6632"));

    // Going back from two addresses to one must take the submenu off and make the entry copy the
    // new address, not one of the earlier ones.
    m_tray->setPrinterAddresses({QStringLiteral("198.51.100.2:6632")});
    QVERIFY(!copy->menu());
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("198.51.100.2:6632"));
}

void TrayIconTest::iconsKeepTheirDrawingsOutsideQtsPixmapCache()
{
    // Qt's cache lets its entries go one by one on a timer that would wake the app at rest: the icons keep what
    // they drew themselves, so emptying that cache draws nothing anew.
    const QIcon tray = ui::trayIcon(ui::TrayVariant::Waiting);
    // At ratio 2.0 the 22 by 22 icon must be a pixmap of 44 by 44 pixels that reports a device
    // pixel ratio of 2.
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap dot = ui::statusPixmap(ui::StatusImage::Unavailable, ratio);
        const QPixmap icon = tray.pixmap(QSize(22, 22), ratio);
        QPixmapCache::clear();
        // A pixmap drawn again would get a new cache key even with equal pixels, so equal keys
        // show that the same drawing was handed out.
        QCOMPARE(ui::statusPixmap(ui::StatusImage::Unavailable, ratio).cacheKey(), dot.cacheKey());
        QCOMPARE(tray.pixmap(QSize(22, 22), ratio).cacheKey(), icon.cacheKey());
        // Drawn for the screen's pixels.
        QCOMPARE(icon.size(), QSize(22, 22) * ratio);
        QCOMPARE(icon.devicePixelRatio(), ratio);
    }
    // A disabled look is the style's, drawn from the same image.
    QVERIFY(tray.pixmap(22, 22, QIcon::Disabled).toImage() != tray.pixmap(22, 22).toImage());
    // A resource that does not exist gives a null icon, which callers can test for, and not an
    // empty drawing.
    QVERIFY(ui::drawnIcon(QStringLiteral(":/icons/none.svg")).isNull());
}

QTEST_MAIN(TrayIconTest)
#include "test_trayicon.moc"
