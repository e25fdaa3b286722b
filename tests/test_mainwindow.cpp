// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/QueueCommands.h"
#include "ui/MainWindow.h"
#include "ui/PrinterList.h"
#include "ui/SettingsPopover.h"
#include "ui/StatusImages.h"
#include "ui/ToggleSwitch.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Drives a real main window and the settings popover reached through its settings(), by clicking
// and typing into child widgets looked up by object name. Signals are counted with QSignalSpy,
// while setters are checked by reading the widgets back. Qt Test builds a new window before each
// test row and destroys it after, so widget state does not pass from one row to the next. The
// application font is state outside the window: the tests of large text save it before they change
// it, and drop their window before they set it back.
Q_DECLARE_METATYPE(ui::StatusImage)

// The main window and its settings popover alone, on the offscreen platform: each control says what was asked
// through its signal, and each setter shows in the widgets.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these three by name: the first runs once before all tests, the other two run
    // around every test function and, where there is a data table, around every row of it.
    void initTestCase();
    void init();
    void cleanup();

    // A function with the _data suffix fills the table for the test of the same name without it,
    // which then runs once per row. Renaming one of the pair without the other breaks the link.
    void eachButtonSaysWhatWasAsked_data();
    void eachButtonSaysWhatWasAsked();
    void choosingAPrinterNamesItsIndexButFillingDoesNot();
    void statusShowsItsTextAndDot_data();
    void statusShowsItsTextAndDot();
    void pauseButtonOffersTheActionItIsGiven();
    void showingHidingAndClosingAreTold();
    void eachSwitchSaysItsNewState_data();
    void eachSwitchSaysItsNewState();
    void shownValuesAreNoToggles();
    void toolTipsNameThePortGiven();
    void popoverClosesByItsButtonAndQuitIsAsked();
    void standingInForTheTraySaysWhy();
    void escapeClosesAsTheCloseControlAndCtrlQAsksToQuit();
    void showsTheAddressToPrintToWithACopyButton();
    void everyShownControlHasAnAccessibleNameAndDescription();
    void statusLabelsAccessibleTextCarriesTheDot_data();
    void statusLabelsAccessibleTextCarriesTheDot();
    void windowAndPopoverGrowWithTheirTextInALargeFont();
    void openWindowAndPopoverRegrow_data();
    void openWindowAndPopoverRegrow();

private:
    // Searches the whole tree below top, not only its direct children, and gives null when no
    // descendant has both this object name and the type T. With the default T the name alone
    // decides.
    template <typename T = QWidget> T* in(QWidget* top, const char* name) const
    {
        return top->findChild<T*>(QLatin1String(name));
    }

    // Made in init() and dropped in cleanup(). A test may replace it or reset it earlier; the
    // reset in cleanup() then does nothing on the null pointer.
    std::unique_ptr<ui::MainWindow> m_window;
};

void MainWindowTest::initTestCase()
{
    // Registers the compiled-in resources by hand. Qt needs this when they are linked from a
    // static library, where the linker may drop their automatic registration. It has to come
    // before the first window is built.
    Q_INIT_RESOURCE(resources);
}

void MainWindowTest::init()
{
    // Built anew for each row, so that enabled buttons, switch positions and texts start as the
    // constructor leaves them.
    m_window = std::make_unique<ui::MainWindow>();
}

void MainWindowTest::cleanup()
{
    // Runs after a failed check too, since a failing QVERIFY or QCOMPARE only returns from the
    // test function. No open window is thus left to hold the focus in the next row.
    m_window.reset();
}

void MainWindowTest::eachButtonSaysWhatWasAsked_data()
{
    QTest::addColumn<QString>("button");
    // SIGNAL() gives plain text, which lets a signal be a table column. The spy looks it up by
    // that text at run time, so a misspelt signature shows only when the test runs.
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("settings") << QStringLiteral("settingsButton") << QByteArray(SIGNAL(settingsRequested()));
    QTest::newRow("refresh printers") << QStringLiteral("refreshPrintersButton")
                                      << QByteArray(SIGNAL(refreshPrintersRequested()));
    QTest::newRow("refresh status") << QStringLiteral("refreshStatusButton")
                                    << QByteArray(SIGNAL(refreshStatusRequested()));
    QTest::newRow("pause or resume") << QStringLiteral("pauseResumeButton")
                                     << QByteArray(SIGNAL(pauseResumeRequested()));
    QTest::newRow("clear queue") << QStringLiteral("clearQueueButton") << QByteArray(SIGNAL(clearQueueRequested()));
}

void MainWindowTest::eachButtonSaysWhatWasAsked()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, signal);
    // A disabled button ignores a click, so without these two calls the rows for pausing and
    // clearing would count no signal.
    m_window->setQueueActionEnabled(true);
    m_window->setClearQueueEnabled(true);
    m_window->show();
    QSignalSpy asked(m_window.get(), signal.constData());
    // Catches a button that also reports a choice of printer.
    QSignalSpy others(m_window.get(), SIGNAL(printerChosen(int)));
    auto* pushed = m_window->findChild<QPushButton*>(button);
    // The name comes from the table, so the lookup is checked before the click uses the pointer.
    QVERIFY(pushed);
    QTest::mouseClick(pushed, Qt::LeftButton);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(others.count(), 0);
}

void MainWindowTest::choosingAPrinterNamesItsIndexButFillingDoesNot()
{
    const QList<PrinterRef> printers{
        std::make_shared<availablePrinter>("HP LaserJet 1020", "vusb://HP/1020", "HPLaserJet1020Tar"),
        std::make_shared<availablePrinter>("Brother HL-1110", "vusb://Brother/HL-1110", "BrotherHL1110Tar")};
    QSignalSpy chosen(m_window.get(), &ui::MainWindow::printerChosen);
    QComboBox* list = m_window->printersPopup();
    QCOMPARE(list, in<QComboBox>(m_window.get(), "printersPopup"));
    // The returned 0 is the index of the entry whose device matches the one passed in. Selecting
    // it changes the combo box's current entry, yet no printerChosen may follow: filling the list
    // is the program's doing, not the user's.
    QCOMPARE(ui::fillPrinterList(list, printers, QStringLiteral("vusb://HP/1020")), 0);
    QCOMPARE(chosen.count(), 0);

    m_window->show();
    list->setFocus();
    // Down steps the combo box from entry 0 to entry 1 as a user would. The signal therefore
    // carries 1, and the chosen device is that of the second printer.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 1);
    QCOMPARE(ui::chosenDevice(*list), std::optional(QStringLiteral("vusb://Brother/HL-1110")));
}

void MainWindowTest::statusShowsItsTextAndDot_data()
{
    // A column of this enum, and the QFETCH that reads it, work through Qt's metatype system,
    // which is why the type is declared to it at the top.
    QTest::addColumn<ui::StatusImage>("image");
    QTest::addColumn<QString>("text");
    QTest::newRow("green") << ui::StatusImage::Available << QStringLiteral("Idle");
    QTest::newRow("yellow") << ui::StatusImage::PartiallyAvailable << QStringLiteral("Paused: out of paper");
    QTest::newRow("red") << ui::StatusImage::Unavailable << QStringLiteral("The print scheduler is not running");
}

void MainWindowTest::statusShowsItsTextAndDot()
{
    QFETCH(ui::StatusImage, image);
    QFETCH(QString, text);
    m_window->setStatus(image, text);
    auto* label = in<QLabel>(m_window.get(), "statusLbl");
    auto* dot = in<QLabel>(m_window.get(), "statusImg");
    QCOMPARE(label->text(), text);
    // Compared as images because QPixmap has no equality operator. The expected dot is drawn at
    // the label's own pixel ratio; on a scaled screen another ratio would give another size and a
    // false mismatch.
    QCOMPARE(dot->pixmap().toImage(), ui::statusPixmap(image, dot->devicePixelRatioF()).toImage());
}

void MainWindowTest::pauseButtonOffersTheActionItIsGiven()
{
    auto* button = in<QPushButton>(m_window.get(), "pauseResumeButton");
    // Nothing offered before the first status.
    QVERIFY(!m_window->queueActionEnabled());
    // Resume and then Pause are offered, so at least one of the two calls has to change the text,
    // whatever the button said at first. The expected titles come from queueActionTitle(), so
    // rewording them there does not break this test.
    m_window->setOfferedQueueAction(printers::QueueAction::Resume);
    m_window->setQueueActionEnabled(true);
    QCOMPARE(button->text(), printers::queueActionTitle(printers::QueueAction::Resume));
    QVERIFY(button->isEnabled() && m_window->queueActionEnabled());
    m_window->setOfferedQueueAction(printers::QueueAction::Pause);
    QCOMPARE(button->text(), printers::queueActionTitle(printers::QueueAction::Pause));

    auto* clear = in<QPushButton>(m_window.get(), "clearQueueButton");
    m_window->setClearQueueEnabled(true);
    QVERIFY(clear->isEnabled());
    m_window->setClearQueueEnabled(false);
    QVERIFY(!clear->isEnabled());
}

void MainWindowTest::showingHidingAndClosingAreTold()
{
    QSignalSpy visibility(m_window.get(), &ui::MainWindow::visibilityChanged);
    QSignalSpy closed(m_window.get(), &ui::MainWindow::closed);
    m_window->show();
    m_window->hide();
    // Hidden, it is not closed.
    QCOMPARE(closed.count(), 0);
    m_window->show();
    m_window->close();
    // Closing also hides the window, but only close() may emit closed; the hide() before it left
    // the count at 0.
    QCOMPARE(closed.count(), 1);
    QList<bool> shown;
    for (const QList<QVariant>& change : visibility)
        shown.append(change.at(0).toBool());
    // One entry for each step: show, hide, show, close. The extra parentheses keep the macro from
    // splitting the braced list at its commas.
    QCOMPARE(shown, (QList<bool>{true, false, true, false}));
}

void MainWindowTest::eachSwitchSaysItsNewState_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("start at login") << QStringLiteral("launchSwitch") << QByteArray(SIGNAL(startAtLoginToggled(bool)));
    QTest::newRow("other networks") << QStringLiteral("acceptOtherNetworksSwitch")
                                    << QByteArray(SIGNAL(acceptOtherNetworksToggled(bool)));
    QTest::newRow("announce") << QStringLiteral("announceSwitch") << QByteArray(SIGNAL(announceToggled(bool)));
    QTest::newRow("every job") << QStringLiteral("notifyEveryJobSwitch")
                               << QByteArray(SIGNAL(notifyEveryJobToggled(bool)));
}

void MainWindowTest::eachSwitchSaysItsNewState()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, signal);
    ui::SettingsPopover& popover = m_window->settings();
    // Opens the popover so that its switches can be clicked; the main window itself is not shown
    // here.
    popover.showBelow(m_window->settingsButton());
    auto* control = popover.findChild<ui::ToggleSwitch*>(name);
    QVERIFY(control);
    const bool before = control->isChecked();
    QSignalSpy toggled(&popover, signal.constData());
    QTest::mouseClick(control, Qt::LeftButton);
    // The second click returns the switch to where it began, so the test does not depend on the
    // initial state. A switch that starts off must report true, then false; one that starts on,
    // false, then true.
    QTest::mouseClick(control, Qt::LeftButton);
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(toggled.at(0).at(0).toBool(), !before);
    QCOMPARE(toggled.at(1).at(0).toBool(), before);
}

// The setters show a state that is already in force. Were they to emit the toggled signals,
// showing a value would look like the user asking for a change.
void MainWindowTest::shownValuesAreNoToggles()
{
    ui::SettingsPopover& popover = m_window->settings();
    QSignalSpy login(&popover, &ui::SettingsPopover::startAtLoginToggled);
    QSignalSpy networks(&popover, &ui::SettingsPopover::acceptOtherNetworksToggled);
    QSignalSpy announce(&popover, &ui::SettingsPopover::announceToggled);
    QSignalSpy every(&popover, &ui::SettingsPopover::notifyEveryJobToggled);
    popover.setStartAtLogin(true);
    popover.setAcceptOtherNetworks(true);
    popover.setAnnounce(false);
    popover.setNotifyEveryJob(true);
    QVERIFY(in<ui::ToggleSwitch>(&popover, "launchSwitch")->isChecked());
    QVERIFY(in<ui::ToggleSwitch>(&popover, "acceptOtherNetworksSwitch")->isChecked());
    QVERIFY(!in<ui::ToggleSwitch>(&popover, "announceSwitch")->isChecked());
    QVERIFY(in<ui::ToggleSwitch>(&popover, "notifyEveryJobSwitch")->isChecked());
    // One sum is enough, since counts cannot be negative: it is 0 only if all four signals stayed
    // silent. The checks above show that the values did reach the switches.
    QCOMPARE(login.count() + networks.count() + announce.count() + every.count(), 0);
}

void MainWindowTest::toolTipsNameThePortGiven()
{
    ui::SettingsPopover& popover = m_window->settings();
    popover.setPort(40123);
    for (const char* name : {"acceptOtherNetworksSwitch", "acceptOtherNetworksLbl"}) {
        const QString tip = in(&popover, name)->toolTip();
        // The comma belongs to the match: it ends the number, so a tip with a longer one such as
        // 401234 would not pass.
        QVERIFY2(tip.contains(QLatin1String("port 40123,")), qPrintable(tip));
    }
}

void MainWindowTest::popoverClosesByItsButtonAndQuitIsAsked()
{
    ui::SettingsPopover& popover = m_window->settings();
    QCOMPARE(popover.objectName(), QStringLiteral("popover"));
    // A window with the popup flag is closed by Qt when the user clicks outside it, so the close
    // button is not the only way out.
    QVERIFY(popover.windowFlags().testFlag(Qt::Popup));
    QVERIFY(in(&popover, "settingsView"));
    m_window->show();
    popover.showBelow(m_window->settingsButton());
    QVERIFY(popover.isVisible());
    QSignalSpy quit(&popover, &ui::SettingsPopover::quitRequested);
    QTest::mouseClick(in<QPushButton>(&popover, "quitButton"), Qt::LeftButton);
    // The button only asks. The application keeps running, and the test goes on to use the close
    // button.
    QCOMPARE(quit.count(), 1);
    QTest::mouseClick(in<QPushButton>(&popover, "closePopoverButton"), Qt::LeftButton);
    QVERIFY(!popover.isVisible());
}

void MainWindowTest::standingInForTheTraySaysWhy()
{
    m_window->standInForTray(QStringLiteral("No tray here."));
    auto* line = in<QLabel>(m_window.get(), "noTrayLine");
    QVERIFY(line);
    // The caller gives the reason alone; the window adds the sentence that tells where to quit.
    QCOMPARE(line->text(), QStringLiteral("No tray here. Quit Tarnova is under Settings…"));
}

void MainWindowTest::escapeClosesAsTheCloseControlAndCtrlQAsksToQuit()
{
    m_window->show();
    // Qt matches window shortcuts against the active window, so keys sent before activation could
    // go unanswered.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QSignalSpy closed(m_window.get(), &ui::MainWindow::closed);
    QSignalSpy quit(m_window.get(), &ui::MainWindow::quitRequested);
    // Ctrl+Q is tried first because Escape hides the window. The counts show that asking to quit
    // does not close the window by itself.
    QTest::keyClick(m_window.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(quit.count(), 1);
    QCOMPARE(closed.count(), 0);
    // From wherever the keyboard is in the window.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!m_window->isVisible());
    // Still the one request from Ctrl+Q: Escape closes the window without asking to quit.
    QCOMPARE(quit.count(), 1);
}

void MainWindowTest::showsTheAddressToPrintToWithACopyButton()
{
    auto* text = in<QLabel>(m_window.get(), "printerAddressLbl");
    auto* copy = in<QPushButton>(m_window.get(), "copyAddressButton");
    QVERIFY(text && copy);
    // Hidden, the window lays out no text; the address shows with it.
    m_window->setPrinterAddresses({}, {});
    QVERIFY(text->text().isEmpty());
    m_window->show();
    // With no address there is nothing to copy, so the button is disabled while the text explains
    // why.
    QVERIFY(!copy->isEnabled());
    QVERIFY2(text->text().contains(QLatin1String("no network connection")), qPrintable(text->text()));

    m_window->setPrinterAddresses({QStringLiteral("192.0.2.7:6632"), QStringLiteral("[2001:db8::7]:6632")},
                                  QStringLiteral("Fixture Printer @ desk"));
    QVERIFY2(text->text().contains(QLatin1String("192.0.2.7:6632")) &&
                 text->text().contains(QLatin1String("[2001:db8::7]:6632")) &&
                 text->text().contains(QLatin1String("\"Fixture Printer @ desk\"")),
             qPrintable(text->text()));
    QTest::mouseClick(copy, Qt::LeftButton);
    // Only the addresses are copied, one per line and in the order given, without the printer's
    // name or the words around them.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("192.0.2.7:6632\n[2001:db8::7]:6632"));

    // Not announced, no name to find it by.
    m_window->setPrinterAddresses({QStringLiteral("192.0.2.7:6632")}, QString());
    // The name is shown in double quotes, so a text without any quote shows that no name, not even
    // an empty pair of quotes, is left from the call before.
    QVERIFY(!text->text().contains(QLatin1Char('"')));
}

void MainWindowTest::everyShownControlHasAnAccessibleNameAndDescription()
{
    m_window->setStatus(ui::StatusImage::Available, QStringLiteral("Idle"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Invisible widgets are skipped below, so both the window and the popover must be open or
    // their controls would go unchecked.
    m_window->settings().show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window->settings()));
    // Gathers every gap before failing, so that one run lists all the widgets to mend.
    QStringList missing;
    for (QWidget* top : {static_cast<QWidget*>(m_window.get()), static_cast<QWidget*>(&m_window->settings())}) {
        for (QWidget* widget : top->findChildren<QWidget*>()) {
            // Controls need both a name and a description; plain labels need only a name.
            const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
                                 qobject_cast<QAbstractItemView*>(widget);
            if (!widget->isVisible() || !(control || qobject_cast<QLabel*>(widget)))
                continue;
            // A list's header and a pop-up's list are told of as parts of the list and the pop-up.
            bool part = false;
            // Starts at the parent, so a list or combo box is itself still checked and only what
            // lies inside it is left out.
            for (QWidget* up = widget->parentWidget(); up && up != top; up = up->parentWidget())
                part = part || qobject_cast<QAbstractItemView*>(up) || qobject_cast<QComboBox*>(up);
            if (part)
                continue;
            // Asks the interface that assistive technology reads, so a name Qt derives by itself,
            // such as a button's from its text, counts as well.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible);
            if (accessible->text(QAccessible::Name).trimmed().isEmpty())
                missing << widget->objectName() + QLatin1Char(' ') + QLatin1String(widget->metaObject()->className()) +
                               QStringLiteral(": no name");
            if (control && accessible->text(QAccessible::Description).trimmed().isEmpty())
                missing << widget->objectName() + QStringLiteral(": no description");
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

void MainWindowTest::statusLabelsAccessibleTextCarriesTheDot_data()
{
    QTest::addColumn<ui::StatusImage>("image");
    QTest::addColumn<QString>("name");
    // The text is Idle in all three rows, so only the word for the colour can tell them apart.
    // Someone who cannot see the dot gets its meaning from the label.
    QTest::newRow("green") << ui::StatusImage::Available << QStringLiteral("Status: green light, Idle");
    QTest::newRow("yellow") << ui::StatusImage::PartiallyAvailable << QStringLiteral("Status: yellow light, Idle");
    QTest::newRow("red") << ui::StatusImage::Unavailable << QStringLiteral("Status: red light, Idle");
}

void MainWindowTest::statusLabelsAccessibleTextCarriesTheDot()
{
    QFETCH(ui::StatusImage, image);
    QFETCH(QString, name);
    m_window->setStatus(image, QStringLiteral("Idle"));
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(in(m_window.get(), "statusLbl"));
    QVERIFY(label);
    QCOMPARE(label->text(QAccessible::Name), name);
}

void MainWindowTest::windowAndPopoverGrowWithTheirTextInALargeFont()
{
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSizeF(before.pointSizeF() * 1.8);
    QApplication::setFont(large);
    // Replaces the window from init(), which was built under the old font, so that this one is
    // constructed with the large font in force.
    m_window = std::make_unique<ui::MainWindow>();
    m_window->setPrinterAddresses({QStringLiteral("192.0.2.7"), QStringLiteral("198.51.100.23"),
                                   QStringLiteral("2001:db8:0:1234:5678:9abc:def0:1")},
                                  QStringLiteral("HP LaserJet 1020 @ Office Computer In The Back Room"));
    m_window->settings().setAnnouncementState(
        QStringLiteral("Not announced: the system bus is not running, so other computers cannot find the printer by "
                       "its name; they can still print to its address."));
    // Taken before the window is shown, as the height it must not fall below once the layouts have
    // made room for the text.
    const QSize designed = m_window->size();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Two things can hide text. The label may be too low for its wrapped lines: 60 high where its
    // width needs 90. Or it may reach past the window: 90 high from y 20 ends at 110, out of sight
    // in a window 100 high.
    const auto fullyShown = [](const QLabel* text, const QWidget* top) {
        return text->height() >= text->heightForWidth(text->width()) &&
               text->mapTo(top, QPoint(0, text->height())).y() <= top->height();
    };
    auto* address = in<QLabel>(m_window.get(), "printerAddressLbl");
    // Layouts settle in the event loop, so the check is repeated until it holds or times out.
    QTRY_VERIFY(fullyShown(address, m_window.get()));
    QVERIFY(m_window->height() >= designed.height());
    // Growing with the text must stop at the usable height of the screen.
    QVERIFY(m_window->height() <= m_window->screen()->availableGeometry().height());

    ui::SettingsPopover& popover = m_window->settings();
    popover.showBelow(m_window->settingsButton());
    QVERIFY(QTest::qWaitForWindowExposed(&popover));
    QTRY_VERIFY(fullyShown(in<QLabel>(&popover, "announceStateLbl"), &popover));
    popover.hide();
    // Dropped before the font is set back, so the window does not have to lay itself out once
    // more.
    m_window.reset();
    QApplication::setFont(before);
}

void MainWindowTest::openWindowAndPopoverRegrow_data()
{
    QTest::addColumn<bool>("largerFont"); // else a longer text
    QTest::newRow("the application's font grows") << true;
    QTest::newRow("the texts grow") << false;
}

// Unlike the test before, the window and popover are already open when the font or the texts
// change, so they must grow by themselves rather than start at the right size.
void MainWindowTest::openWindowAndPopoverRegrow()
{
    QFETCH(bool, largerFont);
    const QString addressName = QStringLiteral("HP LaserJet 1020 @ Office Computer In The Back Room");
    const QString announced = QStringLiteral("Announced as HP LaserJet 1020 @ Office Computer.");
    const QString notAnnounced =
        QStringLiteral("Not announced: the system bus is not running, so other computers cannot find the printer by "
                       "its name; they can still print to its address. Start the system bus and Avahi, then turn "
                       "the announcement off and on again.");
    const QStringList addresses{QStringLiteral("192.0.2.7"), QStringLiteral("198.51.100.23"),
                                QStringLiteral("2001:db8:0:1234:5678:9abc:def0:1")};
    // The font row starts with the full texts, so that only the font changes later. The text row
    // starts with the first address and a short state, so that only the texts change.
    m_window->setPrinterAddresses(largerFont ? addresses : addresses.mid(0, 1), addressName);
    ui::SettingsPopover& popover = m_window->settings();
    popover.setAnnouncementState(largerFont ? notAnnounced : announced);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    popover.showBelow(m_window->settingsButton());
    QVERIFY(QTest::qWaitForWindowExposed(&popover));
    // Measured once both are on screen; the growth below is judged against these sizes.
    const QSize window = m_window->size();
    const QSize frame = popover.size();

    const QFont before = QApplication::font();
    if (largerFont) {
        QFont large = before;
        large.setPointSizeF(before.pointSizeF() * 1.8);
        QApplication::setFont(large);
    } else {
        m_window->setPrinterAddresses(addresses, addressName);
        popover.setAnnouncementState(notAnnounced);
    }
    const auto fullyShown = [](const QLabel* text, const QWidget* top) {
        return text->height() >= text->heightForWidth(text->width()) &&
               text->mapTo(top, QPoint(0, text->height())).y() <= top->height();
    };
    // Taken in by the layouts at the next turn of the event loop: the last line of each one's wrapped text then in
    // sight.
    QTRY_VERIFY(m_window->height() > window.height() && popover.height() > frame.height());
    QTRY_VERIFY(fullyShown(in<QLabel>(m_window.get(), "printerAddressLbl"), m_window.get()));
    QTRY_VERIFY(fullyShown(in<QLabel>(&popover, "announceStateLbl"), &popover));
    QVERIFY(m_window->height() <= m_window->screen()->availableGeometry().height());
    popover.hide();
    m_window.reset();
    QApplication::setFont(before);
}

// Widgets need a QApplication, which this macro creates before running the tests. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
