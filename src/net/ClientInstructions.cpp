// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/ClientInstructions.h"

#include <QCoreApplication>

namespace net {

// Builds the text a user copies to another computer, with the port joined to the address by a
// colon. Since IPv6 addresses contain colons themselves, they get brackets: a bare "fd00::2:6632"
// would read as one longer address. Only the first address in the list is used, so the caller's
// order decides which one is shown.
QString addressWithPort(const QString& address, quint16 port)
{
    const QString host = address.contains(QLatin1Char(':')) ? QLatin1Char('[') + address + QLatin1Char(']') : address;
    return host + QLatin1Char(':') + QString::number(port);
}

QString clientInstructions(const QStringList& addresses, quint16 port)
{
    // This test has to precede the call to first() below, which needs a list that is not empty.
    if (addresses.isEmpty()) {
        return QCoreApplication::translate(
                   "ClientInstructions",
                   "No network connection was found.\n\nConnect this computer to the network, then add the "
                   "printer on the other computers as an IP connected printer at this computer's address "
                   "and port %1, with the protocol set to HP Jetdirect - Socket.")
            .arg(port);
    }
    //: The address and port between the two blank lines is filled in.
    return QCoreApplication::translate(
               "ClientInstructions",
               "When adding the printer select IP connected printer and enter\n\n%1\n\nas the address.\n"
               "Ensure that the protocol is set to HP Jetdirect - Socket and "
               "select the appropriate driver to use.")
        .arg(addressWithPort(addresses.first(), port));
}

} // namespace net
