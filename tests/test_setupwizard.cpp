// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PrinterList.h"
#include "ui/SetupWizard.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

// The setup wizard alone, on the offscreen platform: each page's button says which page was confirmed, the wizard
// goes to the page it is told, and each setter shows on its page.
class SetupWizardTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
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

private:
    template <typename T = QWidget> T* in(const char* name) const
    {
        return m_wizard->findChild<T*>(QLatin1String(name));
    }
    QWidget* shownPage() const { return in<QStackedWidget>("TarnovaIntroBaseView")->currentWidget(); }

    std::unique_ptr<ui::SetupWizard> m_wizard;
};

void SetupWizardTest::init()
{
    m_wizard = std::make_unique<ui::SetupWizard>();
}

void SetupWizardTest::cleanup()
{
    m_wizard.reset();
}

void SetupWizardTest::eachPagesButtonConfirmsThatPage_data()
{
    QTest::addColumn<ui::SetupWizard::Page>("page");
    QTest::addColumn<QString>("button");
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
    QSignalSpy confirmed(m_wizard.get(), &ui::SetupWizard::pageConfirmed);
    QTest::mouseClick(m_wizard->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(confirmed.count(), 1);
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
    QSignalSpy confirmed(m_wizard.get(), &ui::SetupWizard::pageConfirmed);
    QTest::mouseClick(in<QPushButton>("okBtn"), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(confirmed.count(), 0);
}

void SetupWizardTest::opensOnTheFirstPageAndGoesWhereItIsTold()
{
    QCOMPARE(m_wizard->objectName(), QStringLiteral("IntroWindow"));
    QVERIFY(m_wizard->isWindow());
    QVERIFY(m_wizard->unopened());
    m_wizard->open();
    QVERIFY(m_wizard->isVisible());
    QVERIFY(!m_wizard->unopened());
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
    const QString shared = text->text();
    m_wizard->setShared(false);
    QVERIFY2(text->text().startsWith(QLatin1String("No printer is shared yet.")), qPrintable(text->text()));
    m_wizard->setShared(true);
    QCOMPARE(text->text(), shared);
}

void SetupWizardTest::firstPrinterIsOfferedOnlyWhenNoneIsChosen()
{
    const QList<PrinterRef> printers{
        std::make_shared<availablePrinter>("HP LaserJet 1020", "vusb://HP/1020", "HPLaserJet1020Tar"),
        std::make_shared<availablePrinter>("Brother HL-1110", "vusb://Brother/HL-1110", "BrotherHL1110Tar")};
    QComboBox* list = m_wizard->printersPopup();
    QCOMPARE(list, in<QComboBox>("printersPopup2"));

    ui::fillPrinterList(list, printers, std::nullopt);
    QCOMPARE(list->currentIndex(), -1);
    m_wizard->offerFirstPrinter();
    QCOMPARE(list->currentIndex(), 0);

    ui::fillPrinterList(list, printers, QStringLiteral("vusb://Brother/HL-1110"));
    m_wizard->offerFirstPrinter();
    QCOMPARE(list->currentIndex(), 1);

    // "No Printers Available" is no printer to offer.
    ui::fillPrinterList(list, {}, std::nullopt);
    m_wizard->offerFirstPrinter();
    QVERIFY(!list->isEnabled());
    QCOMPARE(ui::chosenDevice(*list), std::nullopt);
}

void SetupWizardTest::choiceWaitsWhileDisabled()
{
    m_wizard->open();
    m_wizard->showPage(ui::SetupWizard::Choice);
    QSignalSpy confirmed(m_wizard.get(), &ui::SetupWizard::pageConfirmed);
    m_wizard->setChoiceEnabled(false);
    QTest::mouseClick(in<QPushButton>("NextBtn1"), Qt::LeftButton);
    QCOMPARE(confirmed.count(), 0);
    m_wizard->setChoiceEnabled(true);
    QTest::mouseClick(in<QPushButton>("NextBtn1"), Qt::LeftButton);
    QCOMPARE(confirmed.count(), 1);
}

void SetupWizardTest::startAtLoginSwitchSaysItsNewStateOnlyWhenToggled()
{
    m_wizard->open();
    auto* control = in<ui::ToggleSwitch>("TarnovaIntroLaunchSwitch");
    QSignalSpy toggled(m_wizard.get(), &ui::SetupWizard::startAtLoginToggled);
    m_wizard->setStartAtLogin(true);
    QVERIFY(control->isChecked());
    QCOMPARE(toggled.count(), 0);
    QTest::mouseClick(control, Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), false);
}

void SetupWizardTest::standingInForTheTrayOffersQuit()
{
    m_wizard->open();
    m_wizard->standInForTray(QStringLiteral("No tray here."));
    QCOMPARE(in<QLabel>("noTrayLine")->text(), QStringLiteral("No tray here."));
    QSignalSpy quit(m_wizard.get(), &ui::SetupWizard::quitRequested);
    QTest::mouseClick(in<QPushButton>("noTrayQuitButton"), Qt::LeftButton);
    QCOMPARE(quit.count(), 1);
}

QTEST_MAIN(SetupWizardTest)
#include "test_setupwizard.moc"
