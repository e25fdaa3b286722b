// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Sockets.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace net {

QString bindErrorText(int error)
{
    switch (error) {
    case EADDRINUSE:
        return QStringLiteral("The bound address is already in use");
    case EACCES:
        return QStringLiteral("The address is protected");
    case EADDRNOTAVAIL:
        return QStringLiteral("The address is not available");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

quint16 boundPort(int descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

QHostAddress scopedAddress(const sockaddr* address)
{
    QHostAddress host(address);
    if (address->sa_family == AF_INET6) {
        const auto scope = reinterpret_cast<const sockaddr_in6*>(address)->sin6_scope_id;
        if (scope != 0)
            host.setScopeId(QString::number(scope));
    }
    return host;
}

} // namespace net
