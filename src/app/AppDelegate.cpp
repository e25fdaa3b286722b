// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"

#include "platform/Alerts.h"
#include "printers/PrinterChoice.h"
#include "printers/StatusMonitor.h"
#include "sharing/PrinterSharing.h"
#include "ui/DrawnIcon.h"
#include "ui/MainWindow.h"
#include "ui/SetupWizard.h"
#include "ui/Tray.h"
#include "ui/WindowPlacement.h"
#include "zeroconf/PrinterAnnouncement.h"

#include <QGuiApplication>
#include <QIcon>

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent), m_sharing(new sharing::PrinterSharing(std::move(services), this)),
      listenSocket(&m_sharing->printService()), listSocket(&m_sharing->discovery()), m_choice(&m_sharing->choice())
{
    setUpPrinterChoice();
    connect(m_sharing, &sharing::PrinterSharing::noticeNotDelivered, this, &AppDelegate::showTrayMessage);
    connect(m_sharing, &sharing::PrinterSharing::noticeClicked, this, &AppDelegate::showTarnova);
    connect(m_sharing, &sharing::PrinterSharing::queueActionDone, this, [this](const QString& text) {
        if (window)
            window->showQueueActionResult(text);
    });
    const zeroconf::PrinterAnnouncement* announcement = &m_sharing->announcement();
    connect(announcement, &zeroconf::PrinterAnnouncement::announcedNameChanged, this, [this] {
        showPrinterAddresses();
        showAnnouncementState();
    });
    connect(announcement, &zeroconf::PrinterAnnouncement::reasonChanged, this, &AppDelegate::showAnnouncementState);

    // The resources live in a static library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(resources);
    QGuiApplication::setWindowIcon(ui::drawnIcon(QStringLiteral(":/icons/tarnova.svg")));
    setUpTray();
    setUpStatusReport();
}

AppDelegate::~AppDelegate()
{
    // Top-level widgets have no QObject parent here; the main window owns the popover.
    delete window;
    delete IntroWindow;
}

void AppDelegate::awakeFromNib()
{
    // Linux has no Applications-folder convention, so there is nothing to offer before start-up goes on.
    setUpRecentJobs();
    m_sharing->watchProblems();
    getSettings();
    showTrayState();
    item->watch(m_sharing->services().trayWait);
    // Jobs and discovery are served from here on, also while the alert below waits for the user: jobs for a printer
    // that is not attached wait in its queue.
    runServer();
    checkVUSBInstall();

    // One listing serves the printer list, the connection check and the status display.
    loadPrinterList(printersPopup, [this, check = selectedPrinter() && isSetup] {
        if (!check || !selectedPrinter())
            return;
        if (!printers::listed(availablePrinters(), selectedPrinter()->internalName)) {
            m_sharing->services().alerts->show(tr("Selected printer not connected"),
                                               tr("Please check that the selected printer is connected and "
                                                  "turned on and click the refrsh button at the bottom of the "
                                                  "window."));
            if (window)
                ui::showCentredInFront(window);
            setClearQueueEnabled(false);
        }
        refreshStatus(false);
        setClearQueueEnabled(true);
    });

    // The popover and its settings view are built with the interface (loadInterface()).
    if (!isSetup)
        openSetupWizard();
}

void AppDelegate::applicationWillTerminate()
{
    m_sharing->end();
}

void AppDelegate::windowWillClose() {}

void AppDelegate::quitNow()
{
    m_sharing->services().exit(0);
}

void AppDelegate::diagnostic(const QString& line) const
{
    m_sharing->services().diagnostic(line);
}
