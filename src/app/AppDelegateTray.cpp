// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the tray icon, what it shows and what its menu asks, and the windows that stand in for a missing tray.

#include "app/AppDelegate.h"
#include "ui/MainWindow.h"
#include "ui/SetupWizard.h"
#include "ui/Tray.h"
#include "ui/WindowPlacement.h"

void AppDelegate::setUpTray()
{
    item = new ui::Tray(this);
    connect(item, &ui::Tray::clicked, this, &AppDelegate::statusItemClicked);
    // Which way a press goes comes from the printer's state; the menu offers the same as the panel's button.
    connect(item, &ui::Tray::menuAboutToShow, this, &AppDelegate::syncTrayPauseAction);
    connect(item, &ui::Tray::showRequested, this, &AppDelegate::showTarnova);
    connect(item, &ui::Tray::pauseResumeRequested, this, &AppDelegate::pauseUnpausePressed);
    connect(item, &ui::Tray::startAtLoginToggled, this, &AppDelegate::startAtLogin);
    connect(item, &ui::Tray::quitRequested, this, &AppDelegate::quitNow);
    connect(item, &ui::Tray::missing, this, &AppDelegate::standInForTray);
}

void AppDelegate::showTrayState()
{
    item->setStatus({isSetup, selectedPrinter ? std::optional(selectedPrinter->name) : std::nullopt, m_trayStatus});
    syncTrayPauseAction();
}

void AppDelegate::syncTrayPauseAction()
{
    item->setQueueAction(m_offeredQueueAction, selectedPrinter && window && window->queueActionEnabled());
}

void AppDelegate::showTarnova()
{
    if (isSetup) {
        showMainWindow(ui::bringToFront);
        return;
    }
    if (!IntroWindow)
        return;
    // Never opened yet, it opens as at start-up; otherwise it comes back as it was left.
    if (IntroWindow->unopened())
        openSetupWizard();
    else
        ui::bringToFront(IntroWindow);
}

void AppDelegate::showMainWindow(void (*present)(QWidget*))
{
    if (!window)
        return;
    iconSelected = true;
    const quint64 showing = ++m_showings;
    // The window opens on the printers attached now, the selected one chosen.
    loadPrinterList(printersPopup, [this, showing, present] {
        if (iconSelected && showing == m_showings && window)
            present(window);
    });
}

void AppDelegate::standInForTray()
{
    m_trayMissing = true;
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(m_services.trayWait).count();
    diagnostic(
        QStringLiteral("no system tray after %1 s: Tarnova stays in its window, which closing minimises").arg(seconds));
    const QString why = QStringLiteral(
        "This desktop has no system tray, so Tarnova keeps this window in place of its tray icon: closing it "
        "minimises it.");
    if (window)
        window->standInForTray(why);
    if (IntroWindow)
        IntroWindow->standInForTray(why);
    showTarnova();
}
