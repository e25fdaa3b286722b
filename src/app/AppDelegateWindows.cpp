// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the windows — the main window and its settings popover, the setup wizard and the tray — wired to the
// operations.

#include "app/AppDelegate.h"
#include "printers/LiveStatus.h"
#include "printers/PrinterChoice.h"
#include "printers/StatusReport.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "sharing/PrinterSharing.h"
#include "ui/MainWindow.h"
#include "ui/NoTray.h"
#include "ui/SettingsPopover.h"
#include "ui/SetupWizard.h"
#include "ui/Tray.h"
#include "ui/WindowPlacement.h"
#include "zeroconf/Announcer.h"
#include "zeroconf/PrinterAnnouncement.h"

#include <QComboBox>
#include <QPushButton>

// Builds the main window with its popover, the setup wizard and the tray, and routes their signals
// to the operations. isSetup decides what the tray icon and showTarnova() bring up: the wizard
// until TarnovaIntroOk() sets it, the main window afterwards. The wizard goes from Welcome through
// Choice and Shared to Clients. Whatever depends on the printers attached now waits in a callback
// of loadPrinterList(). setUpTray() must run before showTrayState() and syncTrayPauseAction(),
// which use item unchecked.
void AppDelegate::loadInterface()
{
    window = new ui::MainWindow;
    printersPopup = window->printersPopup();
    // Registered here, as the wizard's pop-up is in loadSetupWizard(), so that a changed listing
    // refills both.
    m_printerLists.add(printersPopup);
    popover = &window->settings();
    popover->followSettings(m_sharing->settings());
    window->follow(m_sharing->liveStatus().report());

    connect(window, &ui::MainWindow::settingsRequested, this, [this] { showSettings(window->settingsButton()); });
    connect(window, &ui::MainWindow::printerChosen, this, &AppDelegate::printerChanged);
    connect(window, &ui::MainWindow::refreshPrintersRequested, this, &AppDelegate::refreshPrintersPressed);
    connect(window, &ui::MainWindow::refreshStatusRequested, this, &AppDelegate::refreshStatusPressed);
    connect(window, &ui::MainWindow::pauseResumeRequested, this, &AppDelegate::pauseUnpausePressed);
    connect(window, &ui::MainWindow::clearQueueRequested, this, &AppDelegate::clearQueuePressed);
    connect(window, &ui::MainWindow::quitRequested, this, &AppDelegate::quitNow);
    connect(window, &ui::MainWindow::createQueueRequested, this, &AppDelegate::createQueuePressed);
    connect(window, &ui::MainWindow::closed, this, &AppDelegate::windowWillClose);
    // Visibility drives the watching of the live status. The addresses are looked up again at each
    // showing, as the network may have changed since the last one.
    connect(window, &ui::MainWindow::visibilityChanged, this, [this](bool shown) {
        m_sharing->liveStatus().setWatched(shown);
        if (shown)
            showPrinterAddresses();
    });

    // Only the user's toggles: restoring a switch's state at start-up must not add or remove the login item.
    connect(popover, &ui::SettingsPopover::startAtLoginToggled, this, &AppDelegate::startAtLogin);
    connect(popover, &ui::SettingsPopover::acceptOtherNetworksToggled, this, &AppDelegate::setAcceptOtherNetworks);
    connect(popover, &ui::SettingsPopover::announceToggled, m_sharing, &sharing::PrinterSharing::setAnnounce);
    connect(popover, &ui::SettingsPopover::notifyEveryJobToggled, this,
            [this](bool notify) { m_sharing->settings().setValue(settings::keys::notifyEveryJob, notify); });
    connect(popover, &ui::SettingsPopover::quitRequested, this, &AppDelegate::quitNow);
    m_sharing->readStatusAfterJobs();

    loadSetupWizard();
}

void AppDelegate::statusItemClicked()
{
    // Until setup is complete the icon brings the wizard back, rather than a window with nothing to show.
    if (!isSetup) {
        showTarnova();
        return;
    }
    if (!window)
        return;
    // The click toggles on requested() rather than on visibility, because showMainWindow()
    // presents the window only once the printers have been listed.
    if (!window->requested())
        showMainWindow(ui::showCentredInFront);
    else
        window->withdraw();
}

void AppDelegate::showSettings(QPushButton* sender)
{
    // The popover does not wait for this: it opens at once, and the pop-up is filled when the
    // listing arrives.
    loadPrinterList(printersPopup);
    if (popover)
        popover->showBelow(sender);
}

void AppDelegate::closePopover()
{
    if (popover)
        popover->close();
}

void AppDelegate::setClearQueueEnabled(bool enabled)
{
    if (window)
        window->setClearQueueEnabled(enabled);
}

void AppDelegate::loadSetupWizard()
{
    IntroWindow = new ui::SetupWizard;
    printersPopup2 = IntroWindow->printersPopup();
    m_printerLists.add(printersPopup2);
    // Every page other than Welcome and Choice leads to TarnovaIntroNext2(), which is how Shared
    // moves on to Clients.
    connect(IntroWindow, &ui::SetupWizard::pageConfirmed, this, [this](ui::SetupWizard::Page page) {
        if (page == ui::SetupWizard::Welcome)
            TarnovaIntroGetStarted();
        else if (page == ui::SetupWizard::Choice)
            TarnovaIntroNext1();
        else
            TarnovaIntroNext2();
    });
    connect(IntroWindow, &ui::SetupWizard::finished, this, &AppDelegate::TarnovaIntroOk);
    connect(IntroWindow, &ui::SetupWizard::refreshPrintersRequested, this, &AppDelegate::refreshIntroPrinters);
    connect(IntroWindow, &ui::SetupWizard::startAtLoginToggled, this, &AppDelegate::startAtLogin);
    connect(IntroWindow, &ui::SetupWizard::quitRequested, this, &AppDelegate::quitNow);
}

void AppDelegate::openSetupWizard()
{
    if (IntroWindow)
        IntroWindow->open();
}

void AppDelegate::TarnovaIntroGetStarted()
{
    // The page opens without waiting for the listing; the first printer is offered when it
    // arrives.
    refreshIntroPrinters();
    IntroWindow->showPage(ui::SetupWizard::Choice);
}

void AppDelegate::refreshIntroPrinters()
{
    loadPrinterList(printersPopup2, [this] { IntroWindow->offerFirstPrinter(); });
}

void AppDelegate::TarnovaIntroNext1()
{
    const int index = printersPopup2->currentIndex();
    // The index counts in the order of availablePrinters(). With three printers listed, 0 to 2 can
    // be chosen; -1 (no choice) or 3 goes on to the next page with nothing installed.
    if (index < 0 || index >= availablePrinters().size()) {
        showSharedPage();
        return;
    }
    // One installation at a time: the page waits for its outcome.
    IntroWindow->setChoiceEnabled(false);
    // The page is enabled again whatever the outcome; otherwise a failed installation would leave
    // it locked.
    m_choice->choose(availablePrinters().at(index), [this](bool installed) {
        IntroWindow->setChoiceEnabled(true);
        // Not installed, the alert has said why; the page stays for another try.
        if (installed)
            showSharedPage();
    });
}

void AppDelegate::showSharedPage()
{
    // Goes by the selection, not by the pop-up: the page can be reached without a choice, while a
    // printer chosen earlier is still selected.
    IntroWindow->setShared(bool(selectedPrinter()));
    IntroWindow->showPage(ui::SetupWizard::Shared);
}

void AppDelegate::TarnovaIntroNext2()
{
    const QStringList addresses = getIFAddresses();
    // value() falls back to the text when the list is empty, where at(0) would be out of range.
    diagnostic(addresses.value(0, QStringLiteral("no network address")));
    showClientInstructions(addresses);
    IntroWindow->showPage(ui::SetupWizard::Clients);
}

void AppDelegate::showClientInstructions(const QStringList& addresses)
{
    IntroWindow->setClientInstructions(m_sharing->clientInstructions(addresses));
}

void AppDelegate::showAnnouncementState()
{
    if (popover)
        popover->setAnnouncementState(m_sharing->announcement().stateText());
    // The last page, should it be shown, says the same.
    if (IntroWindow && !IntroWindow->unopened())
        showClientInstructions(getIFAddresses());
}

void AppDelegate::TarnovaIntroOk()
{
    // Stored for later starts, then set in memory before the calls below: showTrayState() and
    // showTarnova() both read isSetup, and while it is false showTarnova() would bring back the
    // wizard just closed.
    m_sharing->settings().setValue(settings::keys::setupComplete, true);
    isSetup = true;
    IntroWindow->close();
    showTrayState();
    if (m_trayMissing)
        showTarnova();
}

void AppDelegate::setUpTray()
{
    item = new ui::Tray(this);
    connect(item, &ui::Tray::clicked, this, &AppDelegate::statusItemClicked);
    // Which way a press goes comes from the printer's state; the menu offers the same as the panel's button.
    connect(item, &ui::Tray::menuAboutToShow, this, [this] {
        syncTrayPauseAction();
        showPrinterAddresses();
        // Either window counts as shown; they are the same two that hideTarnova() hides.
        item->setWindowShown((window && window->isVisible()) || (IntroWindow && IntroWindow->isVisible()));
    });
    connect(item, &ui::Tray::showRequested, this, &AppDelegate::showTarnova);
    connect(item, &ui::Tray::hideRequested, this, &AppDelegate::hideTarnova);
    connect(item, &ui::Tray::pauseResumeRequested, this, &AppDelegate::pauseUnpausePressed);
    connect(item, &ui::Tray::createQueueRequested, this, &AppDelegate::createQueuePressed);
    connect(item, &ui::Tray::startAtLoginToggled, this, &AppDelegate::startAtLogin);
    connect(item, &ui::Tray::quitRequested, this, &AppDelegate::quitNow);
    connect(item, &ui::Tray::missing, this, &AppDelegate::standInForTray);
}

void AppDelegate::showTrayState()
{
    // Without a selected printer the tray gets no name, rather than an empty one.
    item->setStatus({isSetup, selectedPrinter() ? std::optional(selectedPrinter()->name) : std::nullopt,
                     m_sharing->liveStatus().report().trayStatus()});
    syncTrayPauseAction();
}

void AppDelegate::syncTrayPauseAction()
{
    // True only with a printer selected, a window present and its button enabled, so the menu
    // never offers a press that the panel refuses.
    item->setQueueAction(m_sharing->liveStatus().report().offeredQueueAction(),
                         selectedPrinter() && window && window->queueActionEnabled());
}

void AppDelegate::showTarnova()
{
    if (isSetup) {
        showMainWindow(ui::bringToFront);
        return;
    }
    if (IntroWindow)
        IntroWindow->bringBack();
}

void AppDelegate::hideTarnova()
{
    if (IntroWindow && IntroWindow->isVisible())
        IntroWindow->hide();
    if (window && window->isVisible())
        window->withdraw();
}

void AppDelegate::showPrinterAddresses()
{
    const QStringList addresses = m_sharing->printerAddresses();
    if (window)
        window->setPrinterAddresses(addresses, m_sharing->announcement().announcer().announcedName());
    if (item)
        item->setPrinterAddresses(addresses);
}

void AppDelegate::showMainWindow(void (*present)(QWidget*))
{
    if (!window)
        return;
    // Marks this request. The listing arrives later, and presentIfStill() gets the mark back to
    // tell whether the request still stands.
    const quint64 showing = window->beginShowing();
    // The window opens on the printers attached now, the selected one chosen.
    loadPrinterList(printersPopup, [this, showing, present] {
        if (window)
            window->presentIfStill(showing, present);
    });
}

void AppDelegate::standInForTray()
{
    // Read again by TarnovaIntroOk(): if the wizard is the window standing in now, the main window
    // has to take over when it closes.
    m_trayMissing = true;
    // The cast drops fractions: a wait of 2500 ms is reported as 2 s.
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(m_sharing->services().trayWait).count();
    diagnostic(
        QStringLiteral("no system tray after %1 s: Tarnova stays in its window, which closing minimises").arg(seconds));
    if (window)
        window->standInForTray(ui::noTrayReason());
    if (IntroWindow)
        IntroWindow->standInForTray(ui::noTrayReason());
    // Last, so that the window comes up already told why it stands in for the tray.
    showTarnova();
}
