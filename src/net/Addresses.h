// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace net {

// The numeric addresses of the interfaces that are up and running and not loopback, IPv4 and IPv6, in the order
// the system lists them and exactly as getnameinfo writes them.
QStringList activeAddresses();

} // namespace net
