// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Addresses.h"

#include <array>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace net {

// Walks the linked list that getifaddrs allocates and turns each matching record into numeric
// text. Every record carries one address, so an interface with several gives several entries. An
// empty result means either that the list could not be read or that no interface matched.
QStringList activeAddresses()
{
    QStringList addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;

    for (const ifaddrs* record = list; record; record = record->ifa_next) {
        // Masking three flags but comparing with two also demands that the loopback flag is clear.
        if ((record->ifa_flags & (IFF_UP | IFF_RUNNING | IFF_LOOPBACK)) != (IFF_UP | IFF_RUNNING))
            continue;
        // A record can come without an address, and the family is read through this pointer next.
        if (!record->ifa_addr)
            continue;
        const int family = record->ifa_addr->sa_family;
        socklen_t length = 0;
        if (family == AF_INET)
            length = sizeof(sockaddr_in);
        else if (family == AF_INET6)
            length = sizeof(sockaddr_in6); // longer than sockaddr: the whole structure or the address is cut short
        else
            continue;
        std::array<char, NI_MAXHOST> host = {};
        if (::getnameinfo(record->ifa_addr, length, host.data(), host.size(), nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        addresses.append(QString::fromUtf8(host.data())); // an interface name may hold any UTF-8
    }
    ::freeifaddrs(list);
    return addresses;
}

} // namespace net
