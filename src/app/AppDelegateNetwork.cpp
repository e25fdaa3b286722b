// AppDelegate: the network service — the job listener, job submission, discovery and this computer's addresses.

#include "app/AppDelegate.h"
#include "net/Addresses.h"
#include "net/DiscoveryResponder.h"
#include "net/PrintService.h"

void AppDelegate::runServer()
{
    listenSocket->listen(m_services.port);
    listSocket->bind(m_services.port);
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
