// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <QSystemTrayIcon>
#include <QtTest>

namespace {

// One line of the vendor backend's listing. The tests expect the name "HP LaserJet 1020" and the
// queue HPLaserJet1020Tar from it, the same values that hp() gives.
const QString hpLine = QStringLiteral(R"(direct vusb://HP/1020 "HP LaserJet 1020" "HP LaserJet 1020" "" "")");
// The model here is "Unknown", so the expected name "Brother HL-1110 series" has to come from MFG
// and MDL in the device ID. The queue name drops its spaces and hyphen and adds Tar:
// BrotherHL1110seriesTar.
const QString brotherLine =
    QStringLiteral(R"(direct vusb://Brother/1110 "Brother" "Unknown" "MFG:Brother;MDL:HL-1110 series;" "")");
// Answers to "lpstat -p" for the queue of hp(): the first is read as Idle, the next as Paused.
const QString idleAnswer = QStringLiteral("printer HPLaserJet1020Tar is idle.  enabled since now\n");
const QString pausedAnswer = QStringLiteral("printer HPLaserJet1020Tar disabled since now -\n\tPaused\n");

// A new object on each call, equal to the listed HP printer only in its values. Tests that find it
// in a listing therefore rely on the device URI, not on the pointer.
PrinterRef hp()
{
    return std::make_shared<availablePrinter>("HP LaserJet 1020", "vusb://HP/1020", "HPLaserJet1020Tar");
}

// What shownImage() recognises on the status label, in a form that test data can hold. None stands
// both for an empty label and for a picture that matches none of the three.
enum class Image {
    None,
    Available,
    Partial,
    Unavailable,
};

} // namespace

// QTest::addColumn() and QFETCH need both types known to the meta-type system, for the columns of
// statusRefreshFollowsTheStatusWord().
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
    void choosingTheSelectedPrinterSavesNothing_data();
    void choosingTheSelectedPrinterSavesNothing();
    void staleIndexChangesNothing();
    void statusRefreshKeepsTheListInStep();
    void windowOpensOnTheAttachedPrintersWithTheSelectedChosen();
    void statusRefreshFollowsTheStatusWord_data();
    void statusRefreshFollowsTheStatusWord();
    void statusRefreshWithoutPrinterRunsNothing();
    void statusReadsAskedMeanwhileMakeOneMore();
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
    // A new controller that has read the settings, with its interface loaded.
    AppDelegate& restartFromSettings();
    // Through the wizard's pages to its last button, as on a first run.
    void finishWizard();
    Image shownImage() const;
    AppDelegate& d() { return *m_h->delegate; }
    QWidget* window() const { return m_h->find(QStringLiteral("window")); }
    QWidget* popover() const { return m_h->find(QStringLiteral("popover")); }
    QComboBox* list() const { return m_h->find<QComboBox>(QStringLiteral("printersPopup")); }
    QLabel* statusLbl() const { return m_h->find<QLabel>(QStringLiteral("statusLbl")); }
    QPushButton* button(const char* name) const { return m_h->find<QPushButton>(QLatin1String(name)); }
    QByteArray settingsBytes() const;
    // Every answer of the fake runner and the administrator shell, and whatever they set off, has arrived.
    void settle() { QVERIFY(m_h->settle()); }

    // Made anew for each test, so the fake runner's answers, the recorded calls and the settings
    // do not pass from one test to the next.
    std::unique_ptr<Harness> m_h;
};

void PanelTest::init()
{
    // The interface is loaded here but no settings are read: a test that wants a remembered
    // printer stores it first and then calls restartFromSettings() or awakeFromNib().
    m_h = std::make_unique<Harness>();
    m_h->delegate->loadInterface();
}

void PanelTest::cleanup()
{
    m_h.reset();
}

void PanelTest::listPrinters(const QStringList& lines)
{
    // This only sets what the next run of the backend will answer. The pop-up stays as it is until
    // something makes the app list the printers again.
    m_h->runner.canned[m_h->services.paths.vendorBackend] = FakeRunner::output(lines.join('\n') + '\n');
}

void PanelTest::remember(const PrinterRef& printer, bool setupComplete)
{
    // With a null printer just the setup flag is written. Either way a controller already running
    // learns nothing until the settings are read again.
    if (printer)
        m_h->rememberPrinter(printer->name, printer->backend, printer->internalName);
    m_h->rememberSetupComplete(setupComplete);
}

AppDelegate& PanelTest::restartFromSettings()
{
    // This replaces the controller, so a test must use the returned reference or call d() again,
    // not keep an earlier one. The service is not started here; tests that need it call
    // runServer() themselves.
    AppDelegate& app = m_h->restart();
    app.loadInterface();
    app.getSettings();
    return app;
}

void PanelTest::finishWizard()
{
    d().openSetupWizard();
    // The buttons are pressed in page order, and each press is settled before the next, so that
    // whatever a page set off has been answered before the wizard moves on.
    for (const char* next : {"startButton", "NextBtn1", "NextBtn2", "okBtn"}) {
        button(next)->click();
        settle();
    }
}

QByteArray PanelTest::settingsBytes() const
{
    QFile file(m_h->services.paths.settingsFile);
    // A missing file and an empty one both give an empty array. That is enough here, as the tests
    // only compare the bytes before and after an action.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Image PanelTest::shownImage() const
{
    const auto* statusImg = m_h->find<QLabel>(QStringLiteral("statusImg"));
    const QImage shown = statusImg->pixmap().toImage();
    if (shown.isNull())
        return Image::None;
    // The pictures must be drawn at the label's own ratio: at another one the image would have a
    // different size in pixels and could not equal the shown one.
    const qreal ratio = statusImg->devicePixelRatioF();
    const QList<QPair<ui::StatusImage, Image>> images{{ui::StatusImage::Available, Image::Available},
                                                      {ui::StatusImage::PartiallyAvailable, Image::Partial},
                                                      {ui::StatusImage::Unavailable, Image::Unavailable}};
    // The shown picture is compared pixel by pixel with each known one, so the result does not
    // depend on what the app believes it is showing.
    for (const auto& [image, name] : images) {
        if (ui::statusPixmap(image, ratio).toImage() == shown)
            return name;
    }
    return Image::None;
}

void PanelTest::interfaceCarriesTheOutletNames()
{
    QWidget* main = window();
    QVERIFY(main && main->isWindow());
    QWidget* settingsView = m_h->find(QStringLiteral("settingsView"));
    QVERIFY(settingsView);
    // The search starts at the main window, so the pop-up must not only exist but sit inside that
    // window. The labels and buttons below are looked up the same way.
    QVERIFY(main->findChild<QComboBox*>(QStringLiteral("printersPopup")));
    for (const char* name : {"statusImg", "statusLbl"})
        QVERIFY2(main->findChild<QLabel*>(QLatin1String(name)), name);
    for (const char* name :
         {"refreshStatusButton", "clearQueueButton", "pauseResumeButton", "refreshPrintersButton", "settingsButton"})
        QVERIFY2(main->findChild<QPushButton*>(QLatin1String(name)), name);
    QVERIFY(settingsView->findChild<ui::ToggleSwitch*>(QStringLiteral("launchSwitch")));
    // The launch switch was found inside the settings view, so this check places it inside the
    // popover as well.
    QVERIFY(popover() && popover()->isAncestorOf(settingsView));
    QVERIFY(popover()->windowFlags().testFlag(Qt::Popup));
    QWidget* intro = m_h->find(QStringLiteral("IntroWindow"));
    QVERIFY(intro && intro->isWindow()); // the wizard has a window of its own
    // The tray icon is no widget, hence the search among the controller's own children.
    QVERIFY(d().findChild<QSystemTrayIcon*>(QStringLiteral("item")));
}

void PanelTest::noPrinterOffersNothingToChoose()
{
    remember(hp(), false);
    AppDelegate& app = restartFromSettings();
    app.runServer();
    listPrinters({hpLine});
    app.refreshPrintersPressed();
    settle();
    QVERIFY(button("clearQueueButton")->isEnabled()); // the selected printer was listed

    // The backend ran and wrote a line, but not one that describes a printer. The app must show
    // its placeholder entry and not this text.
    listPrinters({QStringLiteral("DEBUG: nothing here")});
    app.refreshPrintersPressed();
    settle();
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->itemText(0), QStringLiteral("No Printers Available"));
    QCOMPARE(list()->currentIndex(), 0);
    QVERIFY(!list()->isEnabled());
    QVERIFY(!button("clearQueueButton")->isEnabled());

    const QByteArray saved = settingsBytes();
    // Cleared so that the check for /usr/bin/lpstat at the end covers only what happens from here
    // on.
    m_h->runner.calls.clear();
    // The current index is 0, a valid row of the pop-up, but the row is the placeholder. Taking it
    // for a printer would select something that is not there.
    app.printerChanged();
    settle();
    // The selection stands: offered to clients, and chosen again by its device URI when the printer is back.
    QCOMPARE(m_h->offeredPrinter().value_or("nothing offered"),
             QByteArray("tarnova:HP LaserJet 1020@Office Mac|HPLaserJet1020Tar;"));
    listPrinters({brotherLine, hpLine});
    app.refreshPrintersPressed();
    settle();
    // The HP printer is the second line of the new listing, so its row is 1 and not the 0 it had
    // at first.
    QCOMPARE(list()->currentIndex(), 1);
    // Nothing was installed, nor was any earlier queue looked up, nor anything saved.
    QVERIFY(m_h->adminShell.lines.isEmpty());
    QVERIFY(m_h->runner.callsOf(QStringLiteral("/usr/bin/lpstat")).isEmpty());
    QCOMPARE(settingsBytes(), saved);
}

void PanelTest::listSelectsTheSelectedPrinterByDeviceUri_data()
{
    // The last column is the state of the clear button after the listing, and clearWasEnabled the
    // state before it. Together they show that a listing without the selected printer leaves the
    // button alone.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("selectedUri");
    QTest::addColumn<bool>("clearWasEnabled");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("clearEnabled");
    const QStringList both{QStringLiteral("HP LaserJet 1020"), QStringLiteral("Brother HL-1110 series")};
    // The selected URI is that of the second line, so row 1 is chosen and the clear button goes
    // from disabled to enabled.
    QTest::newRow("found") << QStringList{hpLine, brotherLine} << both << "vusb://Brother/1110" << false << 1 << true;
    // Both lines have the selected URI. The later match wins, so the expected row is 1, not 0.
    QTest::newRow("duplicates select the last")
        << QStringList{hpLine, hpLine} << QStringList{"HP LaserJet 1020", "HP LaserJet 1020"} << "vusb://HP/1020"
        << false << 1 << true;
    // No line has this URI: no row is chosen, and the clear button keeps the state it had. The
    // next row is the same case starting from disabled.
    QTest::newRow("missing keeps clear enabled")
        << QStringList{hpLine, brotherLine} << both << "vusb://X" << true << -1 << true;
    QTest::newRow("missing keeps clear disabled")
        << QStringList{hpLine, brotherLine} << both << "vusb://X" << false << -1 << false;
    // An empty URI makes the test remember no printer at all, which must choose no row either.
    QTest::newRow("nothing selected") << QStringList{hpLine} << QStringList{"HP LaserJet 1020"} << QString() << false
                                      << -1 << false;
}

void PanelTest::listSelectsTheSelectedPrinterByDeviceUri()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, names);
    QFETCH(QString, selectedUri);
    QFETCH(bool, clearWasEnabled);
    QFETCH(int, index);
    QFETCH(bool, clearEnabled);
    // The remembered name and queue name match no listed printer, so only the device URI can bring
    // about the expected row.
    if (!selectedUri.isEmpty())
        remember(std::make_shared<availablePrinter>("Other Name", selectedUri, "OtherTar"), false);
    AppDelegate& app = restartFromSettings();
    // An empty listing disables the list and the clear button; the wizard's list, finding the selected printer,
    // enables the clear button again and leaves this list as it was.
    listPrinters({});
    app.refreshPrintersPressed();
    settle();
    if (clearWasEnabled) {
        // The line carries the selected URI, so the wizard's listing finds the printer and the
        // clear button starts out enabled for this row of data.
        listPrinters({QStringLiteral(R"(direct %1 "Other Name" "Other Name" "" "")").arg(selectedUri)});
        app.refreshIntroPrinters();
        settle();
    }
    // The wizard's listing replaced the printer list, and this pop-up follows it.
    QCOMPARE(list()->isEnabled(), clearWasEnabled);
    QCOMPARE(button("clearQueueButton")->isEnabled(), clearWasEnabled);

    listPrinters(lines);
    m_h->runner.calls.clear();
    // Called directly with the pop-up, after the calls were cleared, so the last check of this
    // test speaks of this listing alone.
    app.loadPrinterList(list());
    settle();
    QCOMPARE(list()->count(), lines.size());
    QCOMPARE(list()->count(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(list()->itemText(i), names[i]);
    // An index of -1 goes together with an enabled list: the user can still pick a printer
    // although none is chosen.
    QCOMPARE(list()->currentIndex(), index);
    QVERIFY(list()->isEnabled());
    QCOMPARE(button("clearQueueButton")->isEnabled(), clearEnabled);
    QVERIFY(m_h->runner.callsOf(QStringLiteral("lpstat")).isEmpty());
}

void PanelTest::choosingAnotherPrinterSelectsAndSavesIt()
{
    remember(hp(), false);
    AppDelegate& app = restartFromSettings();
    listPrinters({hpLine, brotherLine});
    // The previous printer's queue is still there, so the new one replaces it.
    m_h->runner.canned[QStringLiteral("/usr/bin/lpstat")] =
        FakeRunner::output(QStringLiteral("device for HPLaserJet1020Tar: vusb://HP/1020&Opt=BXVG\n"));
    app.refreshPrintersPressed();
    settle();
    // Setting the index from code does not emit activated(), which QComboBox keeps for choices by
    // the user. The test therefore emits it itself, with the index already in place.
    list()->setCurrentIndex(1);
    emit list()->activated(1);
    settle();
    // Making the new queue and removing the old one must be a single command, so the administrator
    // shell is asked only once.
    QCOMPARE(m_h->adminShell.lines.size(), 1);
    QVERIFY2(m_h->adminShell.lines.first().startsWith(
                 QLatin1String("/usr/sbin/lpadmin -p 'BrotherHL1110seriesTar' -v 'vusb://Brother/1110&Opt=BXVG'")),
             qPrintable(m_h->adminShell.lines.first()));
    // The "&&" matters: the shell removes the old queue only if the new one was made, so a failure
    // does not leave the user with neither.
    QVERIFY2(m_h->adminShell.lines.first().endsWith(QLatin1String(" && /usr/sbin/lpadmin -x 'HPLaserJet1020Tar'")),
             qPrintable(m_h->adminShell.lines.first()));
    QCOMPARE(m_h->stored(QStringLiteral("selectedPrinterName")).toString(), QStringLiteral("Brother HL-1110 series"));
    QCOMPARE(m_h->stored(QStringLiteral("selectedPrinterBackend")).toString(), QStringLiteral("vusb://Brother/1110"));
    QCOMPARE(m_h->stored(QStringLiteral("selectedPrinterIntName")).toString(),
             QStringLiteral("BrotherHL1110seriesTar"));
}

void PanelTest::choosingTheSelectedPrinterSavesNothing_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<bool>("made");
    // The queue has the listed printer's name, and its device is the listed URI with an option
    // appended. That still counts as the same device, so nothing is made.
    QTest::newRow("its queue in place is left alone")
        << QStringLiteral("device for HPLaserJet1020Tar: vusb://HP/1020&Opt=BXVG\n") << false;
    // A queue for the device exists, but under the remembered name RenamedTar. The listed
    // printer's own queue, HPLaserJet1020Tar, is missing and has to be made.
    QTest::newRow("its missing queue is made again")
        << QStringLiteral("device for RenamedTar: vusb://HP/1020&Opt=BXVG\n") << true;
    QTest::newRow("its queue on another device is made again")
        << QStringLiteral("device for HPLaserJet1020Tar: vusb://HP/9&Opt=BXVG\n") << true;
}

void PanelTest::choosingTheSelectedPrinterSavesNothing()
{
    QFETCH(QString, listing);
    QFETCH(bool, made);
    // The remembered printer shares only its device URI with hpLine. Choosing row 0 is thus the
    // same device under another name and queue name, and the saved settings must keep the old
    // ones.
    remember(std::make_shared<availablePrinter>("Renamed", "vusb://HP/1020", "RenamedTar"), false);
    m_h->runner.canned[QStringLiteral("/usr/bin/lpstat")] = FakeRunner::output(listing);
    AppDelegate& app = restartFromSettings();
    app.runServer();
    listPrinters({hpLine, brotherLine});
    app.refreshPrintersPressed();
    settle();
    const QByteArray saved = settingsBytes();
    // The user picks the row that is already chosen. QComboBox emits activated() in that case too,
    // so the app has to cope with it.
    emit list()->activated(0);
    settle();
    // The same device: nothing is saved, the listed entry is the one now shared, and only a queue that is not its own
    // is made, never removing one.
    QCOMPARE(m_h->adminShell.lines.size(), made ? 1 : 0);
    for (const QString& line : m_h->adminShell.lines) {
        QVERIFY2(
            line.startsWith(QLatin1String("/usr/sbin/lpadmin -p 'HPLaserJet1020Tar' -v 'vusb://HP/1020&Opt=BXVG'")),
            qPrintable(line));
        // "-x" removes a queue. RenamedTar, the remembered one, must survive even when the listed
        // printer's queue is made.
        QVERIFY2(!line.contains(QLatin1String(" -x ")), qPrintable(line));
    }
    QCOMPARE(settingsBytes(), saved);
    QCOMPARE(m_h->offeredPrinter().value_or("nothing offered"),
             QByteArray("tarnova:HP LaserJet 1020@Office Mac|HPLaserJet1020Tar;"));
    QCOMPARE(m_h->find<QLabel>(QStringLiteral("queueActionLbl"))->text(),
             QStringLiteral("The queue of HP LaserJet 1020 is in place."));
}

void PanelTest::staleIndexChangesNothing()
{
    AppDelegate& app = d();
    app.runServer();
    listPrinters({hpLine, brotherLine});
    app.refreshPrintersPressed();
    settle();
    // Row 1 is the Brother printer as long as both are listed; the next listing takes it away.
    list()->setCurrentIndex(1);
    listPrinters({hpLine}); // discovery ran again, for instance through a status refresh
    // The query runs the backend again, so the app now knows one printer, whose only valid row is
    // 0. The answer is true because the HP printer is still attached.
    QCOMPARE(await<bool>([&](auto done) { app.printerConnected(QStringLiteral("HPLaserJet1020Tar"), done); }),
             std::optional(true));
    // The choice was made at row 1 of a longer list. It must be dropped, neither read past the end
    // nor taken for another printer.
    app.printerChanged();
    settle();
    QVERIFY(!m_h->offeredPrinter());
    QVERIFY(m_h->adminShell.lines.isEmpty());
    // No printer was remembered in this test, so the file would exist only if the stale choice had
    // been saved.
    QVERIFY(!QFile::exists(m_h->services.paths.settingsFile));

    // -1 is what QComboBox reports when no row is chosen, and it must be refused just like a row
    // past the end.
    list()->setCurrentIndex(-1);
    app.printerChanged();
    settle();
    QVERIFY(!m_h->offeredPrinter());
}

void PanelTest::statusRefreshKeepsTheListInStep()
{
    remember(hp(), false);
    AppDelegate& app = restartFromSettings();
    listPrinters({hpLine, brotherLine});
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(idleAnswer);
    app.refreshPrintersPressed();
    settle();
    QCOMPARE(list()->currentIndex(), 0);

    // The selected printer is unplugged, and a status refresh finds only the other one.
    listPrinters({brotherLine});
    app.refreshStatusPressed();
    settle();
    QCOMPARE(list()->count(), 1);
    // The selected HP printer is gone from the list. No row may be chosen in its place, or the
    // pop-up would show a printer the user did not pick.
    QCOMPARE(list()->currentIndex(), -1);
    // What the user picks is what is installed.
    const QString picked = list()->itemText(0);
    list()->setCurrentIndex(0);
    emit list()->activated(0);
    settle();
    QCOMPARE(m_h->stored(QStringLiteral("selectedPrinterName")).toString(), picked);

    // The chosen entry stays chosen by its device when the order changes.
    listPrinters({hpLine, brotherLine});
    // The HP printer is back in front, so the Brother printer moves from row 0 to row 1. Keeping
    // the row number would now show the wrong printer.
    app.refreshStatusPressed();
    settle();
    QCOMPARE(list()->count(), 2);
    QCOMPARE(list()->currentText(), QStringLiteral("Brother HL-1110 series"));
    QCOMPARE(list()->currentIndex(), 1);
}

void PanelTest::windowOpensOnTheAttachedPrintersWithTheSelectedChosen()
{
    // Stored before awakeFromNib(), which runs the whole start-up and reads these settings itself,
    // so no restart is needed here.
    remember(hp(), true);
    listPrinters({brotherLine, hpLine});
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(idleAnswer);
    d().awakeFromNib();
    settle();
    QCOMPARE(list()->count(), 2);
    // The HP printer is the second line, so being current shows that it was matched with the
    // remembered printer and is not just the first row.
    QCOMPARE(list()->currentText(), QStringLiteral("HP LaserJet 1020"));

    // Each showing by the tray lists the printers afresh first.
    listPrinters({hpLine});
    d().statusItemClicked();
    settle();
    QVERIFY(window()->isVisible());
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->currentText(), QStringLiteral("HP LaserJet 1020"));
    // The second click hides the window at once; no answer has to be awaited, hence no settle()
    // before the check.
    d().statusItemClicked();
    QVERIFY(!window()->isVisible());

    // Also after the wizard of a first run.
    m_h->rememberSetupComplete(false);
    QFile::remove(m_h->services.paths.settingsFile);
    // With the settings file gone the new controller starts as on a first run. The canned listing
    // is kept, so the wizard finds the HP printer.
    AppDelegate& app = m_h->restart();
    app.loadInterface();
    app.awakeFromNib();
    settle();
    finishWizard();
    app.statusItemClicked();
    settle();
    QVERIFY(window()->isVisible());
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->currentText(), QStringLiteral("HP LaserJet 1020"));
    QVERIFY(list()->isEnabled());
}

void PanelTest::statusRefreshFollowsTheStatusWord_data()
{
    // An empty optional stands for an lpstat that could not be started. This differs from an
    // lpstat that ran and wrote something unexpected.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<bool>("attached");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Image>("image");
    QTest::addColumn<bool>("jobsRead");
    // Each refresh starts from a paused display: "Resume Printer", enabled, "Paused", yellow.
    QTest::newRow("idle") << std::optional(idleAnswer) << true << true << "Pause Printer"
                          << "Idle" << Image::Available << true;
    QTest::newRow("paused") << std::optional(pausedAnswer) << true << true << "Resume Printer"
                            << "Paused" << Image::Partial << false;
    // The button is disabled but its title stays "Resume Printer": this answer does not tell
    // whether the queue is paused, so the title from the earlier state is kept.
    QTest::newRow("offline keeps the title")
        << std::optional(QStringLiteral("printer is offline")) << true << false << "Resume Printer"
        << "Offline" << Image::Partial << false;
    // The answer changes nothing on display. The "Paused" expected here is left over from the
    // first refresh and is not read from this answer.
    QTest::newRow("printing keeps everything")
        << std::optional(QStringLiteral("now printing HPLaserJet1020Tar-3")) << true << true << "Resume Printer"
        << "Paused" << Image::Partial << false;
    QTest::newRow("unknown keeps everything") << std::optional<QString>() << true << true << "Resume Printer"
                                              << "Paused" << Image::Partial << false;
    // The queue and the device are judged separately. The idle queue sets the title and has its
    // jobs read, while the missing device decides the text, the picture and the disabled button.
    QTest::newRow("idle but unplugged") << std::optional(idleAnswer) << false << false << "Pause Printer"
                                        << "Offline" << Image::Unavailable << true;
}

void PanelTest::statusRefreshFollowsTheStatusWord()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(bool, attached);
    QFETCH(bool, enabled);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(Image, image);
    QFETCH(bool, jobsRead);
    remember(hp(), false);
    AppDelegate& app = restartFromSettings();
    listPrinters({hpLine});
    // This first refresh gives every row of data the same known display. Without it, an answer
    // that keeps the display could not be told from one that sets it.
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(pausedAnswer);
    app.refreshStatusPressed();
    settle();
    QCOMPARE(statusLbl()->text(), QStringLiteral("Paused"));

    // An answer is lpstat's output with its success; none at all is an lpstat that could not be started.
    m_h->runner.canned[QStringLiteral("lpstat")] = answer ? FakeRunner::output(*answer) : exec::CommandResult();
    // When attached, the HP printer is listed second, so the app has to look for it beyond the
    // first line.
    listPrinters(attached ? QStringList{brotherLine, hpLine} : QStringList{brotherLine});
    m_h->runner.calls.clear();
    app.refreshStatusPressed();
    settle();
    // Three runs are the queue's status, its jobs and the backend's listing; without the jobs
    // there are two. The number is checked first because the lines below index into the calls.
    QCOMPARE(m_h->runner.calls.size(), jobsRead ? 3 : 2);
    QCOMPARE(m_h->runner.calls[0].arguments, (QStringList{"-p", "HPLaserJet1020Tar"}));
    // An idle queue's jobs are looked at too: held ones would make it Held.
    if (jobsRead)
        QCOMPARE(m_h->runner.calls[1].arguments, (QStringList{"-l", "-o", "HPLaserJet1020Tar"}));
    QCOMPARE(m_h->runner.calls.last().program, m_h->services.paths.vendorBackend);
    QCOMPARE(button("pauseResumeButton")->isEnabled(), enabled);
    QCOMPARE(button("pauseResumeButton")->text(), title);
    QCOMPARE(statusLbl()->text(), text);
    QCOMPARE(shownImage(), image);
}

void PanelTest::statusRefreshWithoutPrinterRunsNothing()
{
    // Neither settings nor a printer have been loaded here. A refresh has nothing to ask about, so
    // the text must stay and no picture may appear.
    const QString before = statusLbl()->text();
    d().refreshStatusPressed();
    settle();
    QVERIFY(m_h->runner.calls.isEmpty());
    QCOMPARE(statusLbl()->text(), before);
    QCOMPARE(shownImage(), Image::None);
}

void PanelTest::statusReadsAskedMeanwhileMakeOneMore()
{
    remember(hp(), true);
    listPrinters({hpLine});
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(idleAnswer);
    d().awakeFromNib();
    settle();
    QCOMPARE(statusLbl()->text(), QStringLiteral("Idle"));

    // Three jobs, each completed and handed over, and two presses, while the print system is slow to answer.
    m_h->runner.canned[QStringLiteral("/usr/bin/lpr")] = FakeRunner::output(QString());
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(pausedAnswer);
    // lpstat is started but its answer is kept back until release(), so everything asked for
    // meanwhile meets a read still in flight.
    m_h->runner.held = {QStringLiteral("lpstat")};
    m_h->runner.calls.clear();
    for (int i = 0; i < 3; ++i) {
        JobClient job(d().jobPort(), QByteArray("job"));
        job.start();
        job.join();
    }
    QTRY_COMPARE(m_h->runner.callsOf(QStringLiteral("/usr/bin/lpr")).size(), 3);
    settle();
    QCoreApplication::processEvents();
    QCOMPARE(m_h->runner.heldCount(), 1); // the jobs had it read, with the window hidden
    d().refreshStatusPressed();
    d().refreshStatusPressed();
    // Three jobs and two presses have asked for the status, yet still only one read is running.
    // The presses are noted and start no read of their own.
    QCOMPARE(m_h->runner.heldCount(), 1);

    // The read in flight may have missed the last of them: one more follows it, and that is all.
    QVERIFY(m_h->runner.release(QStringLiteral("lpstat")));
    // Releasing the first read lets the one further read start. It is held as well, so the count
    // returns to 1 and not to 0.
    QTRY_COMPARE(m_h->runner.heldCount(), 1);
    QCOMPARE(m_h->runner.callsOf(QStringLiteral("lpstat")).size(), 2);
    QVERIFY(m_h->runner.release(QStringLiteral("lpstat")));
    settle();
    QCOMPARE(m_h->runner.heldCount(), 0);
    // Five requests made two reads. The second release must not set off a third, or the app would
    // go on asking without end.
    QCOMPARE(m_h->runner.callsOf(QStringLiteral("lpstat")).size(), 2);
    QCOMPARE(statusLbl()->text(), QStringLiteral("Paused"));
}

void PanelTest::statusImagesAreGreenYellowRed()
{
    auto centre = [](ui::StatusImage image) {
        // toImage() gives the picture in device pixels, so halving its own width and height finds
        // the centre at any ratio.
        const QImage dot = ui::statusPixmap(image, 2.0).toImage();
        return dot.pixelColor(dot.width() / 2, dot.height() / 2);
    };
    // Drawn for the screen's pixels, not scaled up from a small image.
    QCOMPARE(ui::statusPixmap(ui::StatusImage::Available, 2.0).devicePixelRatio(), 2.0);
    const QColor green = centre(ui::StatusImage::Available);
    const QColor yellow = centre(ui::StatusImage::PartiallyAvailable);
    const QColor red = centre(ui::StatusImage::Unavailable);
    // The limits tell the three colours apart and leave the exact shades free. Yellow needs both
    // red and green, and it is the green part that separates it from red.
    QVERIFY(green.green() > 150 && green.red() < 100);
    QVERIFY(yellow.red() > 200 && yellow.green() > 150 && yellow.blue() < 100);
    QVERIFY(red.red() > 200 && red.green() < 100);
}

void PanelTest::iconDoesNothingBeforeSetup()
{
    // No settings have been stored, so setup counts as incomplete and the click must be ignored.
    d().statusItemClicked();
    settle();
    QVERIFY(!window()->isVisible());
    // The click left no trace: once the wizard is finished, one click shows the window.
    finishWizard();
    d().statusItemClicked();
    settle();
    QVERIFY(window()->isVisible());
}

void PanelTest::iconShowsAndHidesTheWindow()
{
    m_h->rememberSetupComplete(true);
    AppDelegate& app = restartFromSettings();
    app.statusItemClicked();
    settle();
    QVERIFY(window()->isVisible());
    const QRect area = window()->screen()->availableGeometry();
    // The window is centred with its frame in the area free of panels. One pixel of difference is
    // allowed because integer centres are rounded when the sizes are not both even or both odd.
    QVERIFY(qAbs(window()->frameGeometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(window()->frameGeometry().center().y() - area.center().y()) <= 1);

    // The icon remembers that it showed the window: the next click hides it, the one after shows it again.
    app.statusItemClicked();
    settle();
    QVERIFY(!window()->isVisible());
    app.statusItemClicked();
    settle();
    QVERIFY(window()->isVisible());
}

void PanelTest::closingTheWindowLetsOneClickShowItAgain()
{
    m_h->rememberSetupComplete(true);
    AppDelegate& app = restartFromSettings();
    app.statusItemClicked();
    settle();
    window()->close();
    QVERIFY(!window()->isVisible());
    // The window was closed past the icon. If the icon still believed it was showing the window,
    // this click would only hide it, and a second one would be needed.
    app.statusItemClicked();
    settle();
    QVERIFY(window()->isVisible());
}

void PanelTest::settingsPopoverOpensBelowItsButtonWithAFreshList()
{
    listPrinters({hpLine});
    m_h->rememberSetupComplete(true);
    AppDelegate& app = restartFromSettings();
    app.statusItemClicked();
    settle();
    // Showing the window has already run the backend, so only the growth from here on is compared.
    const qsizetype listedBefore = m_h->runner.callsOf(m_h->services.paths.vendorBackend).size();
    QPushButton* settingsButton = button("settingsButton");
    settingsButton->click();
    settle();
    QVERIFY(popover()->isVisible());
    // The button's lower left corner is mapped to screen coordinates because the popover is a
    // window of its own and its geometry is given in those.
    QVERIFY(popover()->geometry().top() >= settingsButton->mapToGlobal(QPoint(0, settingsButton->height())).y());
    QCOMPARE(list()->count(), 1);

    app.closePopover();
    QVERIFY(!popover()->isVisible());
    listPrinters({hpLine, brotherLine});
    settingsButton->click();
    settle();
    // Each of the two openings ran the backend once. Closing the popover in between ran nothing.
    QCOMPARE(m_h->runner.callsOf(m_h->services.paths.vendorBackend).size(), listedBefore + 2);
    QCOMPARE(list()->count(), 2);
    button("closePopoverButton")->click();
    QVERIFY(!popover()->isVisible());

    button("quitButton")->click();
    // The harness records the exit status and the process goes on, so the test can read it after
    // the click.
    QCOMPARE(m_h->exitStatus, 0);
}

void PanelTest::textColorKeepsTheTitle()
{
    // A button without text must stay without text: setting a colour may not add a title.
    QPushButton empty;
    ui::setTextColor(&empty, QColor(126, 73, 195));
    QCOMPARE(empty.text(), QString());
    QPushButton titled(QStringLiteral("Next"));
    const QFont font = titled.font();
    ui::setTextColor(&titled, QColor(126, 73, 195));
    QCOMPARE(titled.text(), QStringLiteral("Next"));
    QCOMPARE(titled.font(), font);
    // The colour has to arrive through the palette's ButtonText role, while the title and the font
    // checked above stay as they were.
    QCOMPARE(titled.palette().color(QPalette::ButtonText), QColor(126, 73, 195));
}

void PanelTest::startupWithAttachedPrinterRaisesNoAlert()
{
    remember(hp(), true);
    listPrinters({hpLine});
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(idleAnswer);
    d().awakeFromNib();
    settle();
    // Setup is complete and the printer attached, so start-up has nothing to tell: no alert, and
    // the window stays hidden behind the tray icon.
    QVERIFY(m_h->alerts.shown.isEmpty());
    QVERIFY(!window()->isVisible());
    QCOMPARE(statusLbl()->text(), QStringLiteral("Idle"));
    QVERIFY(button("clearQueueButton")->isEnabled());
    QVERIFY(d().jobPort() != 0);
}

void PanelTest::startupWithMissingPrinterAlertsThenShowsTheWindow()
{
    remember(hp(), true);
    listPrinters({brotherLine});
    m_h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(idleAnswer);
    bool listeningDuringAlert = false;
    // The hook runs while the alert is being shown, so it catches the state at that moment.
    // Checking the ports after settle() could not tell whether the service started before or after
    // the alert.
    m_h->alerts.onShow = [&] { listeningDuringAlert = d().jobPort() != 0 || d().discoveryPort() != 0; };
    d().awakeFromNib();
    settle();
    QCOMPARE(m_h->alerts.shown.size(), 1);
    QCOMPARE(m_h->alerts.shown[0].first, QStringLiteral("Selected printer not connected"));
    QCOMPARE(m_h->alerts.shown[0].second,
             QStringLiteral("Please check that the selected printer is connected and turned on and click the refrsh "
                            "button at the bottom of the window."));
    QVERIFY(listeningDuringAlert); // jobs go on printing while the user reads it
    QVERIFY(window()->isVisible());
    const QRect area = window()->screen()->availableGeometry();
    QVERIFY(qAbs(window()->frameGeometry().center().x() - area.center().x()) <= 1);
    // lpstat still reports the queue as idle, but the device is not listed. The missing device
    // wins, as it does in the status refresh.
    QCOMPARE(statusLbl()->text(), QStringLiteral("Offline"));
    QCOMPARE(shownImage(), Image::Unavailable);
    // The window shows the printers attached now; the remembered one is not among them.
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->itemText(0), QStringLiteral("Brother HL-1110 series"));
    QCOMPARE(list()->currentIndex(), -1);
    QVERIFY(button("clearQueueButton")->isEnabled()); // queued jobs of a missing printer can still be cleared
    QVERIFY(d().jobPort() != 0);
}

void PanelTest::startupWithoutCompleteSetupChecksNothing()
{
    remember(hp(), false);
    listPrinters({brotherLine});
    d().awakeFromNib();
    settle();
    QVERIFY(m_h->alerts.shown.isEmpty());
    // The remembered printer is missing from the listing, which in the test above raised an alert.
    // Here the setup flag alone must hold back the status read, the alert and the window.
    QVERIFY(m_h->runner.callsOf(QStringLiteral("lpstat")).isEmpty());
    QCOMPARE(m_h->runner.callsOf(m_h->services.paths.vendorBackend).size(), 1); // start-up's own discovery
    QVERIFY(!window()->isVisible());
    // The service does not wait for the setup to be completed: the job port is open even now.
    QVERIFY(d().jobPort() != 0);
}

QTEST_MAIN(PanelTest)
#include "test_panel.moc"
