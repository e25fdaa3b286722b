#include "support/Await.h"
#include "support/Harness.h"
#include "ui/StatusImages.h"
#include "ui/TextColor.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QtTest>

namespace {

const QString hpLine = QStringLiteral(R"(direct vusb://HP/1020 "HP LaserJet 1020" "HP LaserJet 1020" "" "")");
const QString brotherLine =
    QStringLiteral(R"(direct vusb://Brother/1110 "Brother" "Unknown" "MFG:Brother;MDL:HL-1110 series;" "")");
const QString idleAnswer = QStringLiteral("printer HPLaserJet1020Tar is idle.  enabled since now\n");
const QString pausedAnswer = QStringLiteral("printer HPLaserJet1020Tar disabled since now -\n\tPaused\n");

PrinterRef hp()
{
    return std::make_shared<availablePrinter>("HP LaserJet 1020", "vusb://HP/1020", "HPLaserJet1020Tar");
}

enum class Image {
    None,
    Available,
    Partial,
    Unavailable,
};

} // namespace

Q_DECLARE_METATYPE(Image)
Q_DECLARE_METATYPE(std::optional<QString>)

// The printer panel, the status item and the start-up sequence on real widgets, with fakes at the seams.
class PanelTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void interfaceCarriesTheOutletNames();
    void noPrinterOffersNothingToChoose();
    void listSelectsTheSelectedPrinterByDeviceUri_data();
    void listSelectsTheSelectedPrinterByDeviceUri();
    void choosingAnotherPrinterSelectsAndSavesIt();
    void choosingTheSelectedPrinterSavesNothing();
    void staleIndexChangesNothing();
    void statusRefreshFollowsTheStatusWord_data();
    void statusRefreshFollowsTheStatusWord();
    void statusRefreshWithoutPrinterRunsNothing();
    void statusImagesAreGreenYellowRed();

    void iconDoesNothingBeforeSetup();
    void iconShowsAndHidesTheWindow();
    void closingTheWindowLetsOneClickShowItAgain();
    void settingsPopoverOpensBelowItsButtonWithAFreshList();
    void textColorKeepsTheTitle();

    void startupWithAttachedPrinterRaisesNoAlert();
    void startupWithMissingPrinterAlertsThenShowsTheWindow();
    void startupWithoutCompleteSetupChecksNothing();

private:
    void listPrinters(const QStringList& lines);
    void remember(const PrinterRef& printer, bool setupComplete);
    Image shownImage() const;
    AppDelegate& d() { return *m_h->delegate; }
    // Every answer of the fake runner, and whatever it set off, has arrived.
    void settle() { QTRY_VERIFY(m_h->runner.settled()); }

    std::unique_ptr<Harness> m_h;
};

void PanelTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->runner.forwardTo = nullptr;
    m_h->delegate->loadInterface();
}

void PanelTest::cleanup()
{
    m_h.reset();
}

void PanelTest::listPrinters(const QStringList& lines)
{
    m_h->runner.canned[m_h->services.paths.vendorBackend] = FakeRunner::output(lines.join('\n') + '\n');
}

void PanelTest::remember(const PrinterRef& printer, bool setupComplete)
{
    QSettings store(m_h->services.paths.settingsFile, QSettings::IniFormat);
    store.setValue(QStringLiteral("selectedPrinterName"), printer->name);
    store.setValue(QStringLiteral("selectedPrinterBackend"), printer->backend);
    store.setValue(QStringLiteral("selectedPrinterIntName"), printer->internalName);
    store.setValue(QStringLiteral("setupComplete"), setupComplete);
}

Image PanelTest::shownImage() const
{
    const QImage shown = m_h->delegate->statusImg->pixmap().toImage();
    if (shown.isNull())
        return Image::None;
    const qreal ratio = m_h->delegate->statusImg->devicePixelRatioF();
    const QList<QPair<ui::StatusImage, Image>> images{{ui::StatusImage::Available, Image::Available},
                                                      {ui::StatusImage::PartiallyAvailable, Image::Partial},
                                                      {ui::StatusImage::Unavailable, Image::Unavailable}};
    for (const auto& [image, name] : images) {
        if (ui::statusPixmap(image, ratio).toImage() == shown)
            return name;
    }
    return Image::None;
}

void PanelTest::interfaceCarriesTheOutletNames()
{
    QCOMPARE(d().window->objectName(), QStringLiteral("window"));
    QCOMPARE(d().settingsView->objectName(), QStringLiteral("settingsView"));
    QCOMPARE(d().window->findChild<QComboBox*>(QStringLiteral("printersPopup")), d().printersPopup);
    QCOMPARE(d().window->findChild<QLabel*>(QStringLiteral("statusImg")), d().statusImg);
    QCOMPARE(d().window->findChild<QLabel*>(QStringLiteral("statusLbl")), d().statusLbl);
    for (const char* name :
         {"refreshStatusButton", "clearQueueButton", "pauseResumeButton", "refreshPrintersButton", "settingsButton"})
        QVERIFY2(d().window->findChild<QPushButton*>(QLatin1String(name)), name);
    QCOMPARE(d().settingsView->findChild<ui::ToggleSwitch*>(QStringLiteral("launchSwitch")), d().launchSwitch);
    QVERIFY(d().popover->isAncestorOf(d().settingsView));
    QVERIFY(d().popover->windowFlags().testFlag(Qt::Popup));
    QVERIFY(d().IntroWindow && d().IntroWindow->isWindow()); // the wizard has a window of its own
}

void PanelTest::noPrinterOffersNothingToChoose()
{
    listPrinters({QStringLiteral("DEBUG: nothing here")});
    d().selectedPrinter = hp();
    d().clearQueueButton->setEnabled(true);
    d().refreshPrintersPressed();
    settle();
    QCOMPARE(d().printersPopup->count(), 1);
    QCOMPARE(d().printersPopup->itemText(0), QStringLiteral("No Printers Available"));
    QCOMPARE(d().printersPopup->currentIndex(), 0);
    QVERIFY(!d().printersPopup->isEnabled());
    QVERIFY(!d().clearQueueButton->isEnabled());

    d().printerChanged();
    QCOMPARE(d().selectedPrinter->backend, hp()->backend);
    QVERIFY(!d().prevPrinter);
}

void PanelTest::listSelectsTheSelectedPrinterByDeviceUri_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("selectedUri");
    QTest::addColumn<bool>("clearWasEnabled");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("clearEnabled");
    QTest::newRow("found") << QStringList{hpLine, brotherLine} << "vusb://Brother/1110" << false << 1 << true;
    QTest::newRow("duplicates select the last")
        << QStringList{hpLine, hpLine} << "vusb://HP/1020" << false << 1 << true;
    QTest::newRow("missing keeps clear enabled")
        << QStringList{hpLine, brotherLine} << "vusb://X" << true << -1 << true;
    QTest::newRow("missing keeps clear disabled")
        << QStringList{hpLine, brotherLine} << "vusb://X" << false << -1 << false;
    QTest::newRow("nothing selected") << QStringList{hpLine} << QString() << false << -1 << false;
}

void PanelTest::listSelectsTheSelectedPrinterByDeviceUri()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, selectedUri);
    QFETCH(bool, clearWasEnabled);
    QFETCH(int, index);
    QFETCH(bool, clearEnabled);
    listPrinters(lines);
    if (!selectedUri.isEmpty())
        d().selectedPrinter = std::make_shared<availablePrinter>("Other Name", selectedUri, "OtherTar");
    d().clearQueueButton->setEnabled(clearWasEnabled);
    d().printersPopup->setEnabled(false);

    d().loadPrinterList(d().printersPopup);
    settle();
    QCOMPARE(d().printersPopup->count(), lines.size());
    QCOMPARE(d().availablePrinters.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(d().printersPopup->itemText(i), d().availablePrinters[i]->name);
    QCOMPARE(d().printersPopup->currentIndex(), index);
    QVERIFY(d().printersPopup->isEnabled());
    QCOMPARE(d().clearQueueButton->isEnabled(), clearEnabled);
    QVERIFY(m_h->runner.callsOf(QStringLiteral("lpstat")).isEmpty());
}

void PanelTest::choosingAnotherPrinterSelectsAndSavesIt()
{
    listPrinters({hpLine, brotherLine});
    d().selectedPrinter = hp();
    d().refreshPrintersPressed();
    settle();
    d().printersPopup->setCurrentIndex(1);
    emit d().printersPopup->activated(1);
    settle();
    QCOMPARE(d().prevPrinter->backend, QStringLiteral("vusb://HP/1020"));
    QCOMPARE(d().selectedPrinter->backend, QStringLiteral("vusb://Brother/1110"));
    const QSettings store(m_h->services.paths.settingsFile, QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("selectedPrinterName")).toString(), QStringLiteral("Brother HL-1110 series"));
    QCOMPARE(store.value(QStringLiteral("selectedPrinterBackend")).toString(), QStringLiteral("vusb://Brother/1110"));
    QCOMPARE(store.value(QStringLiteral("selectedPrinterIntName")).toString(),
             QStringLiteral("BrotherHL1110seriesTar"));
}

void PanelTest::choosingTheSelectedPrinterSavesNothing()
{
    listPrinters({hpLine, brotherLine});
    const PrinterRef former = std::make_shared<availablePrinter>("Renamed", "vusb://HP/1020", "RenamedTar");
    d().selectedPrinter = former;
    d().refreshPrintersPressed();
    settle();
    emit d().printersPopup->activated(0);
    settle();
    QCOMPARE(d().prevPrinter, former);
    QCOMPARE(d().selectedPrinter, d().availablePrinters[0]);
    QVERIFY(!QFile::exists(m_h->services.paths.settingsFile));
}

void PanelTest::staleIndexChangesNothing()
{
    listPrinters({hpLine, brotherLine});
    d().refreshPrintersPressed();
    settle();
    d().printersPopup->setCurrentIndex(1);
    listPrinters({hpLine}); // discovery ran again, for instance through a status refresh
    d().availablePrinters =
        await<QList<PrinterRef>>([&](auto done) { d().getConnectedPrinters(done); }).value_or(QList<PrinterRef>());
    d().printerChanged();
    QVERIFY(!d().selectedPrinter);
    QVERIFY(!d().prevPrinter);

    d().printersPopup->setCurrentIndex(-1);
    d().printerChanged();
    QVERIFY(!d().selectedPrinter);
}

void PanelTest::statusRefreshFollowsTheStatusWord_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<bool>("attached");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Image>("image");
    // Each refresh starts from a paused display: "Resume Printer", enabled, "Paused", yellow.
    QTest::newRow("idle") << std::optional(idleAnswer) << true << true << "Pause Printer"
                          << "Idle" << Image::Available;
    QTest::newRow("paused") << std::optional(pausedAnswer) << true << true << "Resume Printer"
                            << "Paused" << Image::Partial;
    QTest::newRow("offline keeps the title")
        << std::optional(QStringLiteral("printer is offline")) << true << false << "Resume Printer"
        << "Offline" << Image::Partial;
    QTest::newRow("printing keeps everything")
        << std::optional(QStringLiteral("now printing HPLaserJet1020Tar-3")) << true << true << "Resume Printer"
        << "Paused" << Image::Partial;
    QTest::newRow("unknown keeps everything") << std::optional<QString>() << true << true << "Resume Printer"
                                              << "Paused" << Image::Partial;
    QTest::newRow("idle but unplugged") << std::optional(idleAnswer) << false << false << "Pause Printer"
                                        << "Offline" << Image::Unavailable;
}

void PanelTest::statusRefreshFollowsTheStatusWord()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(bool, attached);
    QFETCH(bool, enabled);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(Image, image);
    d().selectedPrinter = hp();
    listPrinters({hpLine});
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(pausedAnswer);
    d().refreshStatusPressed();
    settle();
    QCOMPARE(d().statusLbl->text(), QStringLiteral("Paused"));

    exec::CommandResult result;
    result.output = answer;
    m_h->runner.canned[QStringLiteral("lpstat")] = result;
    listPrinters(attached ? QStringList{brotherLine, hpLine} : QStringList{brotherLine});
    m_h->runner.calls.clear();
    d().refreshStatusPressed();
    settle();
    QCOMPARE(m_h->runner.calls.size(), 2);
    QCOMPARE(m_h->runner.calls[0].arguments, (QStringList{"-p", "HPLaserJet1020Tar"}));
    QCOMPARE(d().availablePrinters.size(), attached ? 2 : 1);
    QCOMPARE(d().pauseResumeButton->isEnabled(), enabled);
    QCOMPARE(d().pauseResumeButton->text(), title);
    QCOMPARE(d().statusLbl->text(), text);
    QCOMPARE(shownImage(), image);
}

void PanelTest::statusRefreshWithoutPrinterRunsNothing()
{
    const QString before = d().statusLbl->text();
    d().refreshStatusPressed();
    settle();
    QVERIFY(m_h->runner.calls.isEmpty());
    QCOMPARE(d().statusLbl->text(), before);
    QCOMPARE(shownImage(), Image::None);
}

void PanelTest::statusImagesAreGreenYellowRed()
{
    auto centre = [](ui::StatusImage image) {
        const QImage dot = ui::statusPixmap(image, 2.0).toImage();
        return dot.pixelColor(dot.width() / 2, dot.height() / 2);
    };
    // Drawn for the screen's pixels, not scaled up from a small image.
    QCOMPARE(ui::statusPixmap(ui::StatusImage::Available, 2.0).devicePixelRatio(), 2.0);
    const QColor green = centre(ui::StatusImage::Available);
    const QColor yellow = centre(ui::StatusImage::PartiallyAvailable);
    const QColor red = centre(ui::StatusImage::Unavailable);
    QVERIFY(green.green() > 150 && green.red() < 100);
    QVERIFY(yellow.red() > 200 && yellow.green() > 150 && yellow.blue() < 100);
    QVERIFY(red.red() > 200 && red.green() < 100);
}

void PanelTest::iconDoesNothingBeforeSetup()
{
    d().statusItemClicked();
    QVERIFY(!d().window->isVisible());
    QVERIFY(!d().iconSelected);
}

void PanelTest::iconShowsAndHidesTheWindow()
{
    d().isSetup = true;
    d().statusItemClicked();
    QVERIFY(d().window->isVisible());
    QVERIFY(d().iconSelected);
    const QRect area = d().window->screen()->availableGeometry();
    QVERIFY(qAbs(d().window->frameGeometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(d().window->frameGeometry().center().y() - area.center().y()) <= 1);

    d().statusItemClicked();
    QVERIFY(!d().window->isVisible());
    QVERIFY(!d().iconSelected);
    d().statusItemClicked();
    QVERIFY(d().window->isVisible());
}

void PanelTest::closingTheWindowLetsOneClickShowItAgain()
{
    d().isSetup = true;
    d().statusItemClicked();
    d().window->close();
    QVERIFY(!d().window->isVisible());
    QVERIFY(!d().iconSelected);
    d().statusItemClicked();
    QVERIFY(d().window->isVisible());
}

void PanelTest::settingsPopoverOpensBelowItsButtonWithAFreshList()
{
    listPrinters({hpLine});
    d().isSetup = true;
    d().statusItemClicked();
    auto* settingsButton = d().window->findChild<QPushButton*>(QStringLiteral("settingsButton"));
    settingsButton->click();
    settle();
    QVERIFY(d().popover->isVisible());
    QVERIFY(d().popover->geometry().top() >= settingsButton->mapToGlobal(QPoint(0, settingsButton->height())).y());
    QCOMPARE(d().printersPopup->count(), 1);

    d().closePopover();
    QVERIFY(!d().popover->isVisible());
    listPrinters({hpLine, brotherLine});
    settingsButton->click();
    settle();
    QCOMPARE(m_h->runner.callsOf(m_h->services.paths.vendorBackend).size(), 2);
    QCOMPARE(d().printersPopup->count(), 2);
    d().settingsView->findChild<QPushButton*>(QStringLiteral("closePopoverButton"))->click();
    QVERIFY(!d().popover->isVisible());

    d().settingsView->findChild<QPushButton*>(QStringLiteral("quitButton"))->click();
    QCOMPARE(m_h->exitStatus, 0);
}

void PanelTest::textColorKeepsTheTitle()
{
    QPushButton empty;
    ui::setTextColor(&empty, QColor(126, 73, 195));
    QCOMPARE(empty.text(), QString());
    QPushButton titled(QStringLiteral("Next"));
    const QFont font = titled.font();
    ui::setTextColor(&titled, QColor(126, 73, 195));
    QCOMPARE(titled.text(), QStringLiteral("Next"));
    QCOMPARE(titled.font(), font);
    QCOMPARE(titled.palette().color(QPalette::ButtonText), QColor(126, 73, 195));
}

void PanelTest::startupWithAttachedPrinterRaisesNoAlert()
{
    remember(hp(), true);
    listPrinters({hpLine});
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(idleAnswer);
    d().awakeFromNib();
    settle();
    QVERIFY(m_h->alerts.shown.isEmpty());
    QVERIFY(!d().window->isVisible());
    QCOMPARE(d().statusLbl->text(), QStringLiteral("Idle"));
    QVERIFY(d().clearQueueButton->isEnabled());
    QVERIFY(d().jobPort() != 0);
}

void PanelTest::startupWithMissingPrinterAlertsThenShowsTheWindow()
{
    remember(hp(), true);
    listPrinters({brotherLine});
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(idleAnswer);
    bool listeningDuringAlert = false;
    m_h->alerts.onShow = [&] { listeningDuringAlert = d().jobPort() != 0 || d().discoveryPort() != 0; };
    d().awakeFromNib();
    settle();
    QCOMPARE(m_h->alerts.shown.size(), 1);
    QCOMPARE(m_h->alerts.shown[0].first, QStringLiteral("Selected printer not connected"));
    QCOMPARE(m_h->alerts.shown[0].second,
             QStringLiteral("Please check that the selected printer is connected and turned on and click the refrsh "
                            "button at the bottom of the window."));
    QVERIFY(listeningDuringAlert); // jobs go on printing while the user reads it
    QVERIFY(d().window->isVisible());
    const QRect area = d().window->screen()->availableGeometry();
    QVERIFY(qAbs(d().window->frameGeometry().center().x() - area.center().x()) <= 1);
    QCOMPARE(d().statusLbl->text(), QStringLiteral("Offline"));
    QCOMPARE(shownImage(), Image::Unavailable);
    QVERIFY(d().clearQueueButton->isEnabled()); // queued jobs of a missing printer can still be cleared
    QVERIFY(d().jobPort() != 0);
}

void PanelTest::startupWithoutCompleteSetupChecksNothing()
{
    remember(hp(), false);
    listPrinters({brotherLine});
    d().awakeFromNib();
    settle();
    QVERIFY(m_h->alerts.shown.isEmpty());
    QVERIFY(m_h->runner.callsOf(QStringLiteral("lpstat")).isEmpty());
    QCOMPARE(m_h->runner.callsOf(m_h->services.paths.vendorBackend).size(), 1); // start-up's own discovery
    QCOMPARE(d().availablePrinters.size(), 1);
    QVERIFY(!d().window->isVisible());
    QVERIFY(d().jobPort() != 0);
}

QTEST_MAIN(PanelTest)
#include "test_panel.moc"
