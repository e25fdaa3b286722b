// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PrinterList.h"
#include "ui/SetupWizard.h"
#include "ui/ToggleSwitch.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {

// Page 4's text as the app gives it for a printer at 192.0.2.7.
QString clientInstructions()
{
    // The blank lines and the long sentences that wrap make this tall enough to test how the last
    // page grows.
    return QStringLiteral("When adding the printer select IP connected printer and enter\n\n192.0.2.7:6632\n\nas the "
                          "address.\nEnsure that the protocol is set to HP Jetdirect - Socket and select the "
                          "appropriate driver to use.\n\nComputers on this network can also find the printer in "
                          "their printer dialog as \"HP LaserJet 1020 @ Office Mac\".");
}

} // namespace

// The setup wizard alone, on the offscreen platform: each page's button says which page was confirmed, the wizard
// goes to the page it is told, and each setter shows on its page.
class SetupWizardTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no page, text or switch
    // state carries over from one to the next.
    void init();
    // Runs after each test or row, also when a check in it failed.
    void cleanup();

    void eachPagesButtonConfirmsThatPage_data();
    void eachPagesButtonConfirmsThatPage();
    void theLastPagesButtonFinishes();
    void opensOnTheFirstPageAndGoesWhereItIsTold();
    void sharedPageSaysWhetherAPrinterIsShared();
    void firstPrinterIsOfferedOnlyWhenNoneIsChosen();
    void choiceWaitsWhileDisabled();
    void startAtLoginSwitchSaysItsNewStateOnlyWhenToggled();
    void standingInForTheTrayOffersQuit();
    void eachPageStartsWithTheKeyboardOnItsOwnControl_data();
    void eachPageStartsWithTheKeyboardOnItsOwnControl();
    void spaceOnlyTogglesTheSwitchThatHasTheFocus();
    void printersAreListedAgainOnlyWhileTheChoiceIsShown();
    void theLastPageGrowsWithItsTextInALargeFont();
    void theOpenLastPageRegrowsWhenTheFontGrows();
    void everyShownControlHasAnAccessibleNameAndDescription_data();
    void everyShownControlHasAnAccessibleNameAndDescription();

private:
    // Finds a child of the wizard by object name and type, or gives null if there is none. The
    // tests therefore depend on the object names set in the wizard: renaming a widget there means
    // renaming it here.
    template <typename T = QWidget> T* in(const char* name) const
    {
        return m_wizard->findChild<T*>(QLatin1String(name));
    }
    // Gives the page widget itself, so tests can compare it with a view found by name or ask what
    // it contains.
    QWidget* shownPage() const { return in<QStackedWidget>("TarnovaIntroBaseView")->currentWidget(); }

    std::unique_ptr<ui::SetupWizard> m_wizard;
};

void SetupWizardTest::init()
{
    m_wizard = std::make_unique<ui::SetupWizard>();
}

void SetupWizardTest::cleanup()
{
    // The font tests have already destroyed their wizard when they reach their end. Resetting an
    // empty pointer does nothing.
    m_wizard.reset();
}

void SetupWizardTest::eachPagesButtonConfirmsThatPage_data()
{
    QTest::addColumn<ui::SetupWizard::Page>("page");
    QTest::addColumn<QString>("button");
    // The Clients page has no row, because its button finishes the wizard instead of confirming a
    // page. The next test covers it.
    QTest::newRow("welcome") << ui::SetupWizard::Welcome << QStringLiteral("startButton");
    QTest::newRow("choice") << ui::SetupWizard::Choice << QStringLiteral("NextBtn1");
    QTest::newRow("shared") << ui::SetupWizard::Shared << QStringLiteral("NextBtn2");
}

void SetupWizardTest::eachPagesButtonConfirmsThatPage()
{
    QFETCH(ui::SetupWizard::Page, page);
    QFETCH(QString, button);
    m_wizard->open();
    m_wizard->showPage(page);
    // Watched only from here on, so that opening the wizard and changing its page are not counted
    // with the click.
    QSignalSpy confirmed(m_wizard.get(), &ui::SetupWizard::pageConfirmed);
    QTest::mouseClick(m_wizard->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(confirmed.count(), 1);
    // The signal carries the page that was confirmed, so its receiver need not ask the wizard
    // which one is showing.
    QCOMPARE(confirmed.at(0).at(0).value<ui::SetupWizard::Page>(), page);
    // The wizard waits to be told where to go.
    QCOMPARE(shownPage()->isAncestorOf(m_wizard->findChild<QPushButton*>(button)), true);
}

void SetupWizardTest::theLastPagesButtonFinishes()
{
    m_wizard->open();
    m_wizard->showPage(ui::SetupWizard::Clients);
    m_wizard->setClientInstructions(QStringLiteral("Add the printer at 192.0.2.7, port 6632."));
    QCOMPARE(in<QLabel>("TarnovaIntroOtherInstallLbl")->text(),
             QStringLiteral("Add the printer at 192.0.2.7, port 6632."));
    QSignalSpy finished(m_wizard.get(), &ui::SetupWizard::finished);
    // Watched as well, because the last button must not report a confirmed page on top of
    // finishing: a receiver would then act on both.
    QSignalSpy confirmed(m_wizard.get(), &ui::SetupWizard::pageConfirmed);
    QTest::mouseClick(in<QPushButton>("okBtn"), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(confirmed.count(), 0);
}

void SetupWizardTest::opensOnTheFirstPageAndGoesWhereItIsTold()
{
    QCOMPARE(m_wizard->objectName(), QStringLiteral("IntroWindow"));
    QVERIFY(m_wizard->isWindow());
    // True only until the first open(). Closing the wizard does not bring it back, as the end of
    // this test shows.
    QVERIFY(m_wizard->unopened());
    m_wizard->open();
    QVERIFY(m_wizard->isVisible());
    QVERIFY(!m_wizard->unopened());
    // The views are numbered from 0 in the order of the pages: Welcome is view 0 and Clients is
    // view 3. Comparing the widgets shows that the right page is up, not just that the page
    // changed.
    QCOMPARE(shownPage(), in("TarnovaIntroView0"));
    m_wizard->showPage(ui::SetupWizard::Choice);
    QCOMPARE(shownPage(), in("TarnovaIntroView1"));
    m_wizard->showPage(ui::SetupWizard::Shared);
    QCOMPARE(shownPage(), in("TarnovaIntroView2"));
    m_wizard->showPage(ui::SetupWizard::Clients);
    QCOMPARE(shownPage(), in("TarnovaIntroView3"));
    // Left on a later page and closed, it is no longer new.
    m_wizard->close();
    QVERIFY(!m_wizard->unopened());
}

void SetupWizardTest::sharedPageSaysWhetherAPrinterIsShared()
{
    auto* text = in<QLabel>("sharedText");
    // The text a new wizard starts with is the one for a shared printer. It is kept here so that
    // setShared(true) can be shown to bring back exactly the same words.
    const QString shared = text->text();
    m_wizard->setShared(false);
    QVERIFY2(text->text().startsWith(QLatin1String("No printer is shared yet.")), qPrintable(text->text()));
    m_wizard->setShared(true);
    QCOMPARE(text->text(), shared);
}

void SetupWizardTest::firstPrinterIsOfferedOnlyWhenNoneIsChosen()
{
    // Each printer is given by its name, its device URI and its queue name. The list selects by
    // the URI, as the second case below shows.
    const QList<PrinterRef> printers{
        std::make_shared<availablePrinter>("HP LaserJet 1020", "vusb://HP/1020", "HPLaserJet1020Tar"),
        std::make_shared<availablePrinter>("Brother HL-1110", "vusb://Brother/HL-1110", "BrotherHL1110Tar")};
    QComboBox* list = m_wizard->printersPopup();
    // The accessor and the object name lead to the same list, so tests may use either.
    QCOMPARE(list, in<QComboBox>("printersPopup2"));

    ui::fillPrinterList(list, printers, std::nullopt);
    // With no device to select, the list starts on no row at all, and this is the state in which
    // the first printer is offered.
    QCOMPARE(list->currentIndex(), -1);
    m_wizard->offerFirstPrinter();
    QCOMPARE(list->currentIndex(), 0);

    // The second printer's device is chosen, so row 1 is current. The offer must leave it there
    // and not move it to row 0.
    ui::fillPrinterList(list, printers, QStringLiteral("vusb://Brother/HL-1110"));
    m_wizard->offerFirstPrinter();
    QCOMPARE(list->currentIndex(), 1);

    // "No Printers Available" is no printer to offer.
    ui::fillPrinterList(list, {}, std::nullopt);
    m_wizard->offerFirstPrinter();
    QVERIFY(!list->isEnabled());
    // The row of text in an empty list yields no device, so it cannot pass for a chosen printer.
    QCOMPARE(ui::chosenDevice(*list), std::nullopt);
}

void SetupWizardTest::choiceWaitsWhileDisabled()
{
    m_wizard->open();
    m_wizard->showPage(ui::SetupWizard::Choice);
    QSignalSpy confirmed(m_wizard.get(), &ui::SetupWizard::pageConfirmed);
    m_wizard->setChoiceEnabled(false);
    // The button is disabled, so this click has no effect.
    QTest::mouseClick(in<QPushButton>("NextBtn1"), Qt::LeftButton);
    QCOMPARE(confirmed.count(), 0);
    m_wizard->setChoiceEnabled(true);
    QTest::mouseClick(in<QPushButton>("NextBtn1"), Qt::LeftButton);
    // The count is 1 and not 2: the click made while disabled is lost, not kept and delivered once
    // the choice is enabled.
    QCOMPARE(confirmed.count(), 1);
}

void SetupWizardTest::startAtLoginSwitchSaysItsNewStateOnlyWhenToggled()
{
    m_wizard->open();
    auto* control = in<ui::ToggleSwitch>("TarnovaIntroLaunchSwitch");
    QSignalSpy toggled(m_wizard.get(), &ui::SetupWizard::startAtLoginToggled);
    // Set by code, the switch moves but says nothing. If it did, merely showing the current state
    // would look like a change made by the user.
    m_wizard->setStartAtLogin(true);
    QVERIFY(control->isChecked());
    QCOMPARE(toggled.count(), 0);
    QTest::mouseClick(control, Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    // The switch was on, so the click turns it off, and the signal carries that new state, not the
    // old one.
    QCOMPARE(toggled.at(0).at(0).toBool(), false);
}

void SetupWizardTest::standingInForTheTrayOffersQuit()
{
    m_wizard->open();
    // The text passed in is shown as it stands, along with a button to quit.
    m_wizard->standInForTray(QStringLiteral("No tray here."));
    QCOMPARE(in<QLabel>("noTrayLine")->text(), QStringLiteral("No tray here."));
    QSignalSpy quit(m_wizard.get(), &ui::SetupWizard::quitRequested);
    QTest::mouseClick(in<QPushButton>("noTrayQuitButton"), Qt::LeftButton);
    QCOMPARE(quit.count(), 1);
}

void SetupWizardTest::eachPageStartsWithTheKeyboardOnItsOwnControl_data()
{
    // "focus" names the control that should have the keyboard when the page appears, "button" the
    // one that the key should press. They differ on the Choice page, where the list has the focus
    // but Return and Enter still press the page's button.
    QTest::addColumn<ui::SetupWizard::Page>("page");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("welcome, Return") << ui::SetupWizard::Welcome << "startButton"
                                     << "startButton" << int(Qt::Key_Return);
    QTest::newRow("choice, Return") << ui::SetupWizard::Choice << "printersPopup2"
                                    << "NextBtn1" << int(Qt::Key_Return);
    QTest::newRow("choice, Enter") << ui::SetupWizard::Choice << "printersPopup2"
                                   << "NextBtn1" << int(Qt::Key_Enter);
    QTest::newRow("shared, Return") << ui::SetupWizard::Shared << "NextBtn2"
                                    << "NextBtn2" << int(Qt::Key_Return);
    QTest::newRow("clients, Enter") << ui::SetupWizard::Clients << "okBtn"
                                    << "okBtn" << int(Qt::Key_Enter);
}

void SetupWizardTest::eachPageStartsWithTheKeyboardOnItsOwnControl()
{
    QFETCH(ui::SetupWizard::Page, page);
    QFETCH(QString, focus);
    QFETCH(QString, button);
    QFETCH(int, key);
    const QList<PrinterRef> printers{
        std::make_shared<availablePrinter>("HP LaserJet 1020", "vusb://HP/1020", "HPLaserJet1020Tar")};
    // The list needs a printer in it: an empty one is disabled, and a disabled widget cannot take
    // the focus.
    ui::fillPrinterList(m_wizard->printersPopup(), printers, std::nullopt);
    m_wizard->open();
    // Qt reports no focus widget while none of the application's windows is active.
    QVERIFY(QTest::qWaitForWindowActive(m_wizard.get()));
    // Coming from the page before, whose button had the focus.
    if (page != ui::SetupWizard::Welcome)
        m_wizard->showPage(ui::SetupWizard::Page(page - 1));
    m_wizard->showPage(page);
    QCOMPARE(QApplication::focusWidget(), in(qPrintable(focus)));

    // The button's own signal is watched, not the wizard's, because the last page's button reports
    // finishing and the others a confirmed page. This way one check serves all rows.
    QSignalSpy clicked(m_wizard->findChild<QPushButton*>(button), &QPushButton::clicked);
    auto* launch = in<ui::ToggleSwitch>("TarnovaIntroLaunchSwitch");
    // Enter on the number pad comes with the keypad modifier, as it would from a real keyboard;
    // Return comes without.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(clicked.count(), 1);
    // The key must not reach the start-at-login switch either.
    QVERIFY(!launch->isChecked());
}

void SetupWizardTest::spaceOnlyTogglesTheSwitchThatHasTheFocus()
{
    m_wizard->open();
    QVERIFY(QTest::qWaitForWindowActive(m_wizard.get()));
    m_wizard->showPage(ui::SetupWizard::Shared);
    auto* launch = in<ui::ToggleSwitch>("TarnovaIntroLaunchSwitch");
    QSignalSpy toggled(m_wizard.get(), &ui::SetupWizard::startAtLoginToggled);
    QSignalSpy confirmed(m_wizard.get(), &ui::SetupWizard::pageConfirmed);

    // A click turns the switch on and leaves the keyboard on the page's button.
    QTest::mouseClick(launch, Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    // So the switch does not take the focus when clicked, and a Space pressed next belongs to the
    // button.
    QCOMPARE(QApplication::focusWidget(), in("NextBtn2"));
    // Space presses the button: one page is confirmed, and the toggle count stays at 1 from the
    // click.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(confirmed.count(), 1);
    QCOMPARE(toggled.count(), 1);
    QVERIFY(launch->isChecked());

    // Reached by Tab, the switch has the focus, and Space is its own.
    for (int tabs = 0; tabs < 10 && QApplication::focusWidget() != launch; ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The loop gives up after ten Tabs, so a switch that Tab cannot reach fails here instead of
    // hanging the test.
    QCOMPARE(QApplication::focusWidget(), launch);
    QTest::keyClick(launch, Qt::Key_Space);
    // The second toggle: on by the click, off again by Space. The confirmed count stays at 1, so
    // this Space did not press the button too.
    QCOMPARE(toggled.count(), 2);
    QVERIFY(!launch->isChecked());
    QCOMPARE(confirmed.count(), 1);
}

void SetupWizardTest::printersAreListedAgainOnlyWhileTheChoiceIsShown()
{
    QSignalSpy listing(m_wizard.get(), &ui::SetupWizard::refreshPrintersRequested);
    m_wizard->open();
    m_wizard->showPage(ui::SetupWizard::Choice);
    // Waits up to ten seconds for the first request and goes on as soon as it comes.
    QTRY_VERIFY_WITH_TIMEOUT(listing.count() >= 1, 10000);
    m_wizard->showPage(ui::SetupWizard::Shared);
    // Requests made while the choice was showing are dropped, so only those made after leaving it
    // count.
    listing.clear();
    // The wizard stays open on another page all this time. A single request in these five seconds
    // fails the test.
    QTest::qWait(5000);
    QCOMPARE(listing.count(), 0);
}

void SetupWizardTest::theLastPageGrowsWithItsTextInALargeFont()
{
    // The application's font is shared by all its widgets and outlives this wizard, so it is kept
    // to be put back at the end.
    const QFont before = QApplication::font();
    QFont large = before;
    // A font of 10 points, for example, becomes one of 18.
    large.setPointSizeF(before.pointSizeF() * 1.8);
    QApplication::setFont(large);
    // Replaces the wizard made by init(), so that this one is built with the large font from the
    // start.
    m_wizard = std::make_unique<ui::SetupWizard>();
    m_wizard->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_wizard.get()));
    m_wizard->showPage(ui::SetupWizard::Clients);
    // Set after the page is shown, so the page has to make room for the text while it is open.
    m_wizard->setClientInstructions(clientInstructions());
    auto* text = in<QLabel>("TarnovaIntroOtherInstallLbl");
    auto* done = in<QPushButton>("okBtn");
    // heightForWidth() is the height the wrapped text needs at its present width; a lower label
    // would cut it off. The check is repeated for a while, because the layouts do their work in
    // the event loop.
    QTRY_VERIFY(text->height() >= text->heightForWidth(text->width()));
    // The whole text above the button, and the button within the window.
    QVERIFY(text->mapTo(m_wizard.get(), QPoint(0, text->height())).y() <= done->mapTo(m_wizard.get(), QPoint()).y());
    QVERIFY(done->mapTo(m_wizard.get(), QPoint(0, done->height())).y() <= m_wizard->height());
    // Destroyed before the font is put back, so the change does not reach this wizard.
    m_wizard.reset();
    QApplication::setFont(before);
}

void SetupWizardTest::theOpenLastPageRegrowsWhenTheFontGrows()
{
    // Unlike the test before, this one opens the wizard in the normal font and enlarges the font
    // while the last page is showing.
    m_wizard->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_wizard.get()));
    m_wizard->showPage(ui::SetupWizard::Clients);
    m_wizard->setClientInstructions(clientInstructions());
    auto* text = in<QLabel>("TarnovaIntroOtherInstallLbl");
    auto* done = in<QPushButton>("okBtn");
    // Waits for the layout to settle in the normal font, so that the height taken next is a fair
    // one to compare with.
    QTRY_VERIFY(text->height() >= text->heightForWidth(text->width()));
    const int height = m_wizard->height();

    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSizeF(before.pointSizeF() * 1.8);
    QApplication::setFont(large);
    // Taken in by the layouts at the next turn of the event loop.
    QTRY_VERIFY(m_wizard->height() > height);
    // Waited for separately, because the window may grow before the label has its final height.
    QTRY_VERIFY(text->height() >= text->heightForWidth(text->width()));
    QVERIFY(text->mapTo(m_wizard.get(), QPoint(0, text->height())).y() <= done->mapTo(m_wizard.get(), QPoint()).y());
    QVERIFY(done->mapTo(m_wizard.get(), QPoint(0, done->height())).y() <= m_wizard->height());
    m_wizard.reset();
    QApplication::setFont(before);
}

void SetupWizardTest::everyShownControlHasAnAccessibleNameAndDescription_data()
{
    // One row for each page, because the check below skips widgets that are not visible, and only
    // the current page's are.
    QTest::addColumn<ui::SetupWizard::Page>("page");
    QTest::newRow("welcome") << ui::SetupWizard::Welcome;
    QTest::newRow("choice") << ui::SetupWizard::Choice;
    QTest::newRow("shared") << ui::SetupWizard::Shared;
    QTest::newRow("clients") << ui::SetupWizard::Clients;
}

void SetupWizardTest::everyShownControlHasAnAccessibleNameAndDescription()
{
    QFETCH(ui::SetupWizard::Page, page);
    // With no printers the list is disabled but still shown, and it needs its name and description
    // in that state too.
    ui::fillPrinterList(m_wizard->printersPopup(), {}, std::nullopt);
    m_wizard->setClientInstructions(QStringLiteral("Add the printer at 192.0.2.7:6632."));
    m_wizard->open();
    m_wizard->showPage(page);
    QVERIFY(QTest::qWaitForWindowExposed(m_wizard.get()));
    QStringList missing;
    // Goes through children at every depth, but looks only at visible buttons and combo boxes:
    // labels and plain containers are not controls.
    for (QWidget* widget : m_wizard->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !(qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        // Trimmed first, so a name or description made only of spaces counts as missing.
        if (accessible->text(QAccessible::Name).trimmed().isEmpty())
            missing << widget->objectName() + QStringLiteral(": no name");
        if (accessible->text(QAccessible::Description).trimmed().isEmpty())
            missing << widget->objectName() + QStringLiteral(": no description");
    }
    // What is missing is gathered first and reported together, so one run names all the controls
    // of the page that need work, not just the first.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

// Widgets, fonts and focus need a QApplication, which this macro creates in a program built with
// Qt Widgets.
QTEST_MAIN(SetupWizardTest)
#include "test_setupwizard.moc"
