// AppDelegate: the job listener and the discovery socket, both on the service's port.

#include "app/AppDelegate.h"
#include "net/DiscoveryResponder.h"
#include "net/PrintService.h"

void AppDelegate::runServer()
{
    listenSocket->listen(m_services.port);
    listSocket->bind(m_services.port);
}

void AppDelegate::closeserver()
{
    listenSocket->close();
}

quint16 AppDelegate::jobPort() const
{
    return listenSocket->port();
}
