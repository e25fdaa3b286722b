// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the main window and its settings popover, wired to the operations.

#include "app/AppDelegate.h"
#include "printers/StatusMonitor.h"
#include "ui/MainWindow.h"
#include "ui/SettingsPopover.h"
#include "ui/WindowPlacement.h"

#include <QPushButton>

void AppDelegate::loadInterface()
{
    window = new ui::MainWindow;
    printersPopup = window->printersPopup();
    popover = &window->settings();

    connect(window, &ui::MainWindow::settingsRequested, this, [this] { showSettings(window->settingsButton()); });
    connect(window, &ui::MainWindow::printerChosen, this, &AppDelegate::printerChanged);
    connect(window, &ui::MainWindow::refreshPrintersRequested, this, &AppDelegate::refreshPrintersPressed);
    connect(window, &ui::MainWindow::refreshStatusRequested, this, &AppDelegate::refreshStatusPressed);
    connect(window, &ui::MainWindow::pauseResumeRequested, this, &AppDelegate::pauseUnpausePressed);
    connect(window, &ui::MainWindow::clearQueueRequested, this, &AppDelegate::clearQueuePressed);
    // A window closed by its own control is no longer shown through the icon, so one click shows it again.
    connect(window, &ui::MainWindow::closed, this, [this] {
        iconSelected = false;
        windowWillClose();
    });
    connect(window, &ui::MainWindow::visibilityChanged, this,
            [this](bool shown) { statusMonitor().setWatched(shown); });

    // Only the user's toggles: restoring a switch's state at start-up must not add or remove the login item.
    connect(popover, &ui::SettingsPopover::startAtLoginToggled, this, &AppDelegate::startAtLogin);
    connect(popover, &ui::SettingsPopover::acceptOtherNetworksToggled, this, &AppDelegate::setAcceptOtherNetworks);
    connect(popover, &ui::SettingsPopover::announceToggled, this, &AppDelegate::announceToggled);
    connect(popover, &ui::SettingsPopover::notifyEveryJobToggled, this, &AppDelegate::notifyEveryJobToggled);
    connect(popover, &ui::SettingsPopover::quitRequested, this, &AppDelegate::quitNow);
    setUpLiveStatus();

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
    if (!iconSelected) {
        showMainWindow(ui::showCentredInFront);
    } else {
        ++m_showings;
        iconSelected = false;
        window->hide();
    }
}

void AppDelegate::showSettings(QPushButton* sender)
{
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
