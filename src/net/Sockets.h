// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QString>

struct sockaddr;

namespace net {

// Why a socket could not be bound or listen, in the words users and scripts already know ("The bound address is
// already in use").
QString bindErrorText(int error);

struct OpenedSocket
{
    int descriptor = -1;
    int family = 0; // AF_INET6, or AF_INET on a system without IPv6
    int error = 0;  // errno of the failure when descriptor < 0
};

// A non-blocking socket of `type` (SOCK_STREAM listens, SOCK_DGRAM is only bound) on every address of `port`: one
// IPv6 socket that takes IPv4 peers too, or an IPv4 one where the system has no IPv6.
OpenedSocket openDualStack(int type, quint16 port);

// The port a socket is bound to; 0 when the system does not say.
quint16 boundPort(int descriptor);

// The address as the peer filter sees it: Qt leaves out the interface of an IPv6 link-local address.
QHostAddress scopedAddress(const sockaddr* address);

} // namespace net
