// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"

#include "exec/CommandRunner.h"
#include "jobs/NoticeFeeder.h"
#include "jobs/PrintService.h"
#include "net/DiscoveryResponder.h"
#include "platform/Alerts.h"
#include "platform/ComputerName.h"
#include "platform/Diagnostics.h"
#include "platform/Notifications.h"
#include "printers/LiveStatus.h"
#include "printers/PrintSystem.h"
#include "printers/PrintSystemWatch.h"
#include "printers/PrinterChoice.h"
#include "printers/StatusMonitor.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "ui/DrawnIcon.h"
#include "ui/MainWindow.h"
#include "ui/SetupWizard.h"
#include "ui/Tray.h"
#include "ui/WindowPlacement.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

namespace {

// A missing seam is a wiring mistake: it ends the process at once rather than being checked at every use.
Services checked(Services services)
{
    const auto require = [](const void* seam, const char* what) {
        if (!seam)
            qFatal("AppDelegate: Services has no %s", what);
    };
    require(services.runner, "runner");
    require(services.adminShell, "adminShell");
    require(services.loginItems, "loginItems");
    require(services.alerts, "alerts");
    return services;
}

} // namespace

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent), m_services(checked(std::move(services))),
      m_deviceIds(
          [this] { return m_settings->value(settings::keys::deviceIds); },
          [this](const printers::DeviceIdStore::Ids& ids) { m_settings->setValue(settings::keys::deviceIds, ids); }),
      m_startAtLogin(*m_services.loginItems, *m_services.alerts)
{
    if (!m_services.diagnostic)
        m_services.diagnostic = platform::writeDiagnosticLine;
    if (!m_services.computerName) {
        const QString machineInfo = m_services.paths.machineInfo;
        m_services.computerName = [machineInfo] { return platform::computerName(machineInfo); };
    }
    if (!m_services.exit)
        m_services.exit = [](int status) { QCoreApplication::exit(status); };
    setUpSettings();
    m_printSystem = new printers::PrintSystem(*m_services.runner, m_services.paths.vendorBackend, m_services.diagnostic,
                                              exec::listingTimeLimit, this);
    setUpPrinterChoice();

    listenSocket = new jobs::PrintService(*m_services.runner, m_services.paths.tempDir, m_services.jobLimits,
                                          m_services.diagnostic, this);
    listenSocket->setQueueSource([this] { return sharedQueue(); });
    // Before the kept jobs are read: each job they hand over is followed.
    setUpLiveStatus();
    // Before the kept jobs are read: the oldest may be removed at once.
    setUpNotifications();
    setUpStatusReport();
    listenSocket->keepJobsIn(m_services.paths.keptDir);
    listSocket =
        new net::DiscoveryResponder(m_services.computerName, m_services.diagnostic, std::chrono::seconds(1), this);
    // Replies are made on the responder's own thread: it is told of each change rather than asking this one.
    const auto share = [this](const PrinterRef& printer) {
        listSocket->setSharedPrinter(printer ? std::optional(net::SharedPrinter{printer->name, printer->internalName})
                                             : std::nullopt);
    };
    share(selectedPrinter());
    connect(m_choice, &printers::PrinterChoice::selectedChanged, this, share);
    filterPeers();
    setUpAnnouncement();

    // The resources live in a static library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(resources);
    QGuiApplication::setWindowIcon(ui::drawnIcon(QStringLiteral(":/icons/tarnova.svg")));
    setUpTray();
}

AppDelegate::~AppDelegate()
{
    // Its thread asks this controller's peer filter.
    delete listSocket;
    listSocket = nullptr;
    // Its wording reads this controller's state, gone before the print service that may still tell of jobs.
    delete m_notices;
    // The seam outlives the controller; a late fallback must not reach it.
    if (m_services.notifications) {
        m_services.notifications->setFallback({});
        m_services.notifications->setActivated({});
        m_services.notifications->setActionInvoked({});
    }
    // Top-level widgets have no QObject parent here; the main window owns the popover.
    delete window;
    delete IntroWindow;
}

void AppDelegate::awakeFromNib()
{
    // Linux has no Applications-folder convention, so there is nothing to offer before start-up goes on.
    setUpRecentJobs();
    setUpPrinterProblems();
    getSettings();
    showTrayState();
    item->watch(m_services.trayWait);
    // Jobs and discovery are served from here on, also while the alert below waits for the user: jobs for a printer
    // that is not attached wait in its queue.
    runServer();
    checkVUSBInstall();

    // One listing serves the printer list, the connection check and the status display.
    loadPrinterList(printersPopup, [this, check = selectedPrinter() && isSetup] {
        if (!check || !selectedPrinter())
            return;
        if (!printers::listed(availablePrinters(), selectedPrinter()->internalName)) {
            m_services.alerts->show(tr("Selected printer not connected"),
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
    closeserver();
    listenSocket->finishSubmissions();
    // A job the scheduler finished a moment ago is kept as finished, not as still printing.
    if (printers::PrintSystemWatch* watch = m_live->watch())
        watch->readFollowedBeforeEnd(std::chrono::seconds(1));
}

void AppDelegate::windowWillClose() {}

void AppDelegate::quitNow()
{
    m_services.exit(0);
}

std::optional<QString> AppDelegate::sharedQueue() const
{
    return m_choice->selectedQueue();
}

void AppDelegate::diagnostic(const QString& line) const
{
    m_services.diagnostic(line);
}
