// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the network service — the job listener, job submission, discovery and this computer's addresses.

#include "app/AppDelegate.h"
#include "jobs/NoticeFeeder.h"
#include "jobs/PrintService.h"
#include "net/Addresses.h"
#include "net/DiscoveryResponder.h"
#include "net/LocalNetworks.h"

#include <QHostAddress>

void AppDelegate::filterPeers()
{
    m_localNetworks = new net::LocalNetworks(m_services.diagnostic, std::chrono::seconds(1), this);
    const auto accepted = [this](const QHostAddress& peer) {
        return m_acceptOtherNetworks || m_localNetworks->isLocal(peer);
    };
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
