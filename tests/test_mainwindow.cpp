// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/QueueCommands.h"
#include "ui/MainWindow.h"
#include "ui/PrinterList.h"
#include "ui/SettingsPopover.h"
#include "ui/StatusImages.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(ui::StatusImage)

// The main window and its settings popover alone, on the offscreen platform: each control says what was asked
// through its signal, and each setter shows in the widgets.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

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

private:
    template <typename T = QWidget> T* in(QWidget* top, const char* name) const
    {
        return top->findChild<T*>(QLatin1String(name));
    }

    std::unique_ptr<ui::MainWindow> m_window;
};

void MainWindowTest::initTestCase()
{
    Q_INIT_RESOURCE(resources);
}

void MainWindowTest::init()
{
    m_window = std::make_unique<ui::MainWindow>();
}

void MainWindowTest::cleanup()
{
    m_window.reset();
}

void MainWindowTest::eachButtonSaysWhatWasAsked_data()
{
    QTest::addColumn<QString>("button");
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
    m_window->setQueueActionEnabled(true);
    m_window->setClearQueueEnabled(true);
    m_window->show();
    QSignalSpy asked(m_window.get(), signal.constData());
    QSignalSpy others(m_window.get(), SIGNAL(printerChosen(int)));
    auto* pushed = m_window->findChild<QPushButton*>(button);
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
    QCOMPARE(ui::fillPrinterList(list, printers, QStringLiteral("vusb://HP/1020")), 0);
    QCOMPARE(chosen.count(), 0);

    m_window->show();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 1);
    QCOMPARE(ui::chosenDevice(*list), std::optional(QStringLiteral("vusb://Brother/HL-1110")));
}

void MainWindowTest::statusShowsItsTextAndDot_data()
{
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
    QCOMPARE(dot->pixmap().toImage(), ui::statusPixmap(image, dot->devicePixelRatioF()).toImage());
}

void MainWindowTest::pauseButtonOffersTheActionItIsGiven()
{
    auto* button = in<QPushButton>(m_window.get(), "pauseResumeButton");
    // Nothing offered before the first status.
    QVERIFY(!m_window->queueActionEnabled());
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
    QCOMPARE(closed.count(), 1);
    QList<bool> shown;
    for (const QList<QVariant>& change : visibility)
        shown.append(change.at(0).toBool());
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
    popover.showBelow(m_window->settingsButton());
    auto* control = popover.findChild<ui::ToggleSwitch*>(name);
    QVERIFY(control);
    const bool before = control->isChecked();
    QSignalSpy toggled(&popover, signal.constData());
    QTest::mouseClick(control, Qt::LeftButton);
    QTest::mouseClick(control, Qt::LeftButton);
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(toggled.at(0).at(0).toBool(), !before);
    QCOMPARE(toggled.at(1).at(0).toBool(), before);
}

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
    QCOMPARE(login.count() + networks.count() + announce.count() + every.count(), 0);
}

void MainWindowTest::toolTipsNameThePortGiven()
{
    ui::SettingsPopover& popover = m_window->settings();
    popover.setPort(40123);
    for (const char* name : {"acceptOtherNetworksSwitch", "acceptOtherNetworksLbl"}) {
        const QString tip = in(&popover, name)->toolTip();
        QVERIFY2(tip.contains(QLatin1String("port 40123,")), qPrintable(tip));
    }
}

void MainWindowTest::popoverClosesByItsButtonAndQuitIsAsked()
{
    ui::SettingsPopover& popover = m_window->settings();
    QCOMPARE(popover.objectName(), QStringLiteral("popover"));
    QVERIFY(popover.windowFlags().testFlag(Qt::Popup));
    QVERIFY(in(&popover, "settingsView"));
    m_window->show();
    popover.showBelow(m_window->settingsButton());
    QVERIFY(popover.isVisible());
    QSignalSpy quit(&popover, &ui::SettingsPopover::quitRequested);
    QTest::mouseClick(in<QPushButton>(&popover, "quitButton"), Qt::LeftButton);
    QCOMPARE(quit.count(), 1);
    QTest::mouseClick(in<QPushButton>(&popover, "closePopoverButton"), Qt::LeftButton);
    QVERIFY(!popover.isVisible());
}

void MainWindowTest::standingInForTheTraySaysWhy()
{
    m_window->standInForTray(QStringLiteral("No tray here."));
    auto* line = in<QLabel>(m_window.get(), "noTrayLine");
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("No tray here. Quit Tarnova is under Settings…"));
}

QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
