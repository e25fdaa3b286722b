// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/SocketError.h"

#include <cerrno>
#include <cstring>

namespace net {

// Gives three common bind errors a fixed English text and leaves any other errno to strerror(),
// whose bytes are read in the locale's encoding.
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

} // namespace net
