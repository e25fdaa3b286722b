// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the network service — the job listener, discovery, the recent jobs, the notices about the jobs and
// the announcement on the local network.

#include "app/AppDelegate.h"
#include "jobs/PrintService.h"
#include "jobs/RecentJobs.h"
#include "net/Addresses.h"
#include "net/DiscoveryResponder.h"
#include "printers/PrinterChoice.h"
#include "sharing/PrinterSharing.h"
#include "ui/MainWindow.h"
#include "ui/RecentJobsView.h"
#include "ui/Tray.h"

// Serving starts before the port is shown, because the port in use is the job socket's own only
// while it listens. If the socket was given port 0, the system picks the number at binding, so it
// cannot be known earlier.
void AppDelegate::runServer()
{
    m_sharing->serve();
    showPortInUse();
}

void AppDelegate::closeserver()
{
    m_sharing->stopServing();
}

quint16 AppDelegate::jobPort() const
{
    return listenSocket->port();
}

void AppDelegate::saveFile(const QString& jobFile, const QString& toPrinter)
{
    listenSocket->saveFile(jobFile, toPrinter);
}

// The callback is moved on to the print service, so nothing here calls it or keeps a copy.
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

// Run this once per window: a second call would connect each request again, and one click on
// delete would then reach the print service twice.
void AppDelegate::setUpRecentJobs()
{
    // The job list is started before the window is looked for, so it runs even when there is no
    // view to show it.
    jobs::RecentJobs& jobs = m_sharing->startRecentJobs();
    ui::RecentJobsView* view = window ? window->recentJobs() : nullptr;
    if (!view)
        return;
    view->setJobs(&jobs);
    connect(view, &ui::RecentJobsView::retryRequested, m_sharing, &sharing::PrinterSharing::retryKeptJob);
    connect(view, &ui::RecentJobsView::printAnywayRequested, listenSocket, &jobs::PrintService::printKeptJobAnyway);
    connect(view, &ui::RecentJobsView::printOnSharedPrinterRequested, listenSocket,
            &jobs::PrintService::printKeptJobOnSharedPrinter);
    // With no printer selected the view gets an empty name.
    const auto showShared = [view](const PrinterRef& printer) {
        view->setSharedPrinterName(printer ? printer->name : QString());
    };
    // The signal cannot tell of a choice made before it was connected, so the present printer is
    // shown directly first.
    showShared(selectedPrinter());
    // The view is the connection's context object, so the captured pointer is not used after the
    // view is destroyed.
    connect(m_choice, &printers::PrinterChoice::selectedChanged, view, showShared);
    connect(view, &ui::RecentJobsView::deleteRequested, listenSocket, &jobs::PrintService::deleteKeptJob);
}

void AppDelegate::showTrayMessage(const QString& summary, const QString& body)
{
    // Kept jobs read at start-up may be told of before the tray is made.
    if (item)
        item->showMessage(summary, body);
}

void AppDelegate::updateAnnouncement()
{
    m_sharing->updateAnnouncement();
}
