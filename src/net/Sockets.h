// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QString>

struct sockaddr;

namespace net {

// Why a socket could not be bound or listen, in the words users and scripts already know ("The bound address is
// already in use").
QString bindErrorText(int error);

// The port a socket is bound to; 0 when the system does not say.
quint16 boundPort(int descriptor);

// The address as the peer filter sees it: Qt leaves out the interface of an IPv6 link-local address.
QHostAddress scopedAddress(const sockaddr* address);

} // namespace net
