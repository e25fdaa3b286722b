// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the network service — the job listener, discovery, the recent jobs, the notices about the jobs and
// the announcement on the local network.

#include "app/AppDelegate.h"
#include "jobs/JobNotices.h"
#include "jobs/NoticeFeeder.h"
#include "jobs/PrintService.h"
#include "jobs/RecentJobs.h"
#include "net/Addresses.h"
#include "net/DiscoveryResponder.h"
#include "net/LocalNetworks.h"
#include "platform/Factory.h"
#include "platform/HotPlug.h"
#include "platform/Notifications.h"
#include "printers/LiveStatus.h"
#include "printers/PrintSystem.h"
#include "printers/PrintSystemWatch.h"
#include "printers/PrinterChoice.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "ui/MainWindow.h"
#include "ui/RecentJobsView.h"
#include "ui/Tray.h"
#include "zeroconf/PrinterAnnouncement.h"

#include <QCoreApplication>
#include <QHostAddress>

void AppDelegate::filterPeers()
{
    m_localNetworks = new net::LocalNetworks(m_services.diagnostic, std::chrono::seconds(1), this);
    const auto accepted = [this](const QHostAddress& peer) { return m_localNetworks->accepts(peer); };
    listenSocket->setPeerFilter(accepted);
    listSocket->setPeerFilter(accepted);
}

void AppDelegate::runServer()
{
    m_localNetworks->refresh();
    // Without a private folder the alert at start-up says so already.
    if (!listenSocket->listen(m_services.port) && !m_services.paths.tempDir.isEmpty())
        m_notices->listenFailed(portInUse(), listenSocket->listenError());
    listSocket->bind(m_services.port);
    showPortInUse();
    updateAnnouncement();
}

void AppDelegate::closeserver()
{
    listenSocket->close();
    updateAnnouncement();
}

quint16 AppDelegate::jobPort() const
{
    return listenSocket->port();
}

void AppDelegate::saveFile(const QString& jobFile, const QString& toPrinter)
{
    listenSocket->saveFile(jobFile, toPrinter);
}

void AppDelegate::sendToPrinter(const QString& fileToPrint, const QString& printerName, std::function<void(bool)> done)
{
    listenSocket->sendToPrinter(fileToPrint, printerName, std::move(done));
}

quint16 AppDelegate::discoveryPort() const
{
    return listSocket->port();
}

void AppDelegate::parseData(const QByteArray& data, const std::optional<QString>& fromHost, std::optional<quint16> port)
{
    listSocket->parseData(data, fromHost, port);
}

QStringList AppDelegate::getIFAddresses()
{
    return net::activeAddresses();
}

void AppDelegate::setUpRecentJobs()
{
    auto* jobs = new jobs::RecentJobs(m_services.paths.recentJobsFile, m_services.diagnostic, this);
    jobs->setObjectName(QStringLiteral("recentJobs"));
    jobs->load();
    jobs->attach(*listenSocket);
    // After applicationWillTerminate(), which keeps the jobs not yet printed: the file says so.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, jobs, &jobs::RecentJobs::flush);
    if (printers::PrintSystemWatch* watch = m_live->watch())
        jobs->follow(*watch);

    ui::RecentJobsView* view = window ? window->recentJobs() : nullptr;
    if (!view)
        return;
    view->setJobs(jobs);
    connect(view, &ui::RecentJobsView::retryRequested, this, [this](const QString& keptFile) {
        const bool trying = listenSocket->retryKeptJob(keptFile);
        if (window)
            window->showQueueActionResult(jobs::retryText(trying));
    });
    connect(view, &ui::RecentJobsView::printAnywayRequested, listenSocket, &jobs::PrintService::printKeptJobAnyway);
    connect(view, &ui::RecentJobsView::printOnSharedPrinterRequested, listenSocket,
            &jobs::PrintService::printKeptJobOnSharedPrinter);
    const auto showShared = [view](const PrinterRef& printer) {
        view->setSharedPrinterName(printer ? printer->name : QString());
    };
    showShared(selectedPrinter());
    connect(m_choice, &printers::PrinterChoice::selectedChanged, view, showShared);
    connect(view, &ui::RecentJobsView::deleteRequested, listenSocket, &jobs::PrintService::deleteKeptJob);
}

void AppDelegate::setUpNotifications()
{
    if (m_services.notifications) {
        m_services.notifications->setFallback(
            [this](const QString& summary, const QString& body) { showTrayMessage(summary, body); });
        m_services.notifications->setActivated([this] { showTarnova(); });
        m_services.notifications->setActionInvoked([this](const QString& action) {
            if (action == QLatin1String(jobs::createQueueAction))
                createQueuePressed();
        });
    }
    m_notices = new jobs::NoticeFeeder(*listenSocket,
                                       {[this] { return m_settings->value(settings::keys::notifyEveryJob); },
                                        [this](const QString& queue) { return m_choice->printerNamed(queue); }},
                                       &std::chrono::steady_clock::now, this);
    m_notices->follow(m_live->report(), *m_live);
    connect(m_notices, &jobs::NoticeFeeder::notice, this, [this](const jobs::Notice& notice) {
        jobs::deliver(notice, m_services.notifications,
                      [this](const QString& summary, const QString& body) { showTrayMessage(summary, body); });
    });
}

void AppDelegate::setUpPrinterProblems()
{
    if (!m_live->watch())
        return;
    if (!m_services.hotPlug) {
        m_services.hotPlug = platform::makeHotPlug().release();
        m_services.hotPlug->setParent(this);
    }
    m_live->watchProblems(*m_services.hotPlug);
}

void AppDelegate::showTrayMessage(const QString& summary, const QString& body)
{
    // Kept jobs read at start-up may be told of before the tray is made.
    if (item)
        item->showMessage(summary, body);
}

void AppDelegate::notifyEveryJobToggled(bool notify)
{
    m_settings->setValue(settings::keys::notifyEveryJob, notify);
}

void AppDelegate::setUpAnnouncement()
{
    m_announcement = new zeroconf::PrinterAnnouncement(
        m_services.announcementBus, m_services.diagnostic,
        {[this]() -> std::optional<zeroconf::PrinterAnnouncement::Printer> {
             if (!selectedPrinter())
                 return std::nullopt;
             return zeroconf::PrinterAnnouncement::Printer{selectedPrinter()->name,
                                                           m_deviceIds.deviceId(selectedPrinter()->backend)};
         },
         [this] { return m_settings->value(settings::keys::announceOnNetwork); }, [this] { return jobPort(); },
         m_services.computerName},
        m_services.paths.machineInfo, this);
    connect(m_announcement, &zeroconf::PrinterAnnouncement::announcedNameChanged, this, [this] {
        showPrinterAddresses();
        showAnnouncementState();
    });
    connect(m_announcement, &zeroconf::PrinterAnnouncement::reasonChanged, this, &AppDelegate::showAnnouncementState);
    connect(m_printSystem, &printers::PrintSystem::deviceIdsListed, this, [this](const QHash<QString, QString>& ids) {
        m_deviceIds.remember(ids, selectedPrinter() ? std::optional(selectedPrinter()->backend) : std::nullopt);
        updateAnnouncement();
    });
}

void AppDelegate::updateAnnouncement()
{
    m_announcement->update();
}

void AppDelegate::announceToggled(bool announce)
{
    m_settings->setValue(settings::keys::announceOnNetwork, announce);
    // The file may have held it already, edited while the app ran, and then no watcher hears of it.
    updateAnnouncement();
}
