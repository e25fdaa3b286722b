// AppDelegate: the UDP discovery responder.

#include "app/AppDelegate.h"
#include "net/DiscoveryResponder.h"

// Both methods only forward to listSocket, which has to exist by then, since neither checks the
// pointer.
quint16 AppDelegate::discoveryPort() const
{
    return listSocket->port();
}

void AppDelegate::parseData(const QByteArray& data, const std::optional<QString>& fromHost, std::optional<quint16> port)
{
    listSocket->parseData(data, fromHost, port);
}
