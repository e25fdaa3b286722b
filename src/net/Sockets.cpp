// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Sockets.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

// Opens non-blocking sockets bound to every local address, and reads ports and peer addresses back
// from the system's structures. openDualStack() calls openSocket() for IPv6 first and again for
// IPv4 only when tryIPv4Instead() accepts the error. On success the descriptor belongs to the
// caller, who has to close it; on failure it is -1, nothing stays open, and error holds the errno.
OpenedSocket openSocket(int type, int family, quint16 port)
{
    const int descriptor = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return {-1, family, errno};
    const bool listening = type == SOCK_STREAM;
    const int on = 1;
    const int off = 0;
    // A listener must come back at once after a restart, whatever connections of the last run linger.
    bool ok = !listening || ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0;
    if (ok && family == AF_INET6) {
        // Switched off explicitly because the system's default may be on, and then IPv4 peers
        // could not reach this socket.
        ok = ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) == 0;
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        // Port 0 leaves the choice to the kernel; boundPort() then tells which one it took.
        address.sin6_port = htons(port);
        ok = ok && ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    } else if (ok) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        ok = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ok = ok && (!listening || ::listen(descriptor, SOMAXCONN) == 0);
    if (!ok) {
        // Saved before close(), which may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        return {-1, family, error};
    }
    return {descriptor, family, 0};
}

// A system without IPv6 still serves IPv4 clients.
bool tryIPv4Instead(int error)
{
    return error == EAFNOSUPPORT || error == EPROTONOSUPPORT || error == EADDRNOTAVAIL || error == ENOPROTOOPT;
}

} // namespace

OpenedSocket openDualStack(int type, quint16 port)
{
    const OpenedSocket opened = openSocket(type, AF_INET6, port);
    // EAFNOSUPPORT, for example, leads to a second attempt whose result counts, good or bad.
    // EADDRINUSE is returned as it is, so a taken port is reported and not hidden by an IPv4
    // socket.
    if (opened.descriptor < 0 && tryIPv4Instead(opened.error))
        return openSocket(type, AF_INET, port);
    return opened;
}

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
    // Large enough and aligned for either family; which structure to read is known only once
    // ss_family is filled in.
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
        // The scope is an interface index and is set as a number: index 3 gives the scope id "3",
        // not the interface's name. Zero means no scope.
        const auto scope = reinterpret_cast<const sockaddr_in6*>(address)->sin6_scope_id;
        if (scope != 0)
            host.setScopeId(QString::number(scope));
    }
    return host;
}

} // namespace net
