// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/LocalNetworks.h"

#include "platform/Diagnostics.h"

#include <QSocketNotifier>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

// Reports drained in one go; more wake the notifier again, so a storm of changes cannot hold the event loop.
constexpr int reportsPerWakeUp = 64;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Without a mask an address stands for itself alone, never for every address of its family.
int prefixLength(int family, const sockaddr* netmask)
{
    const int size = family == AF_INET6 ? 16 : 4;
    if (!netmask || netmask->sa_family != family)
        return size * 8;
    const auto* bytes =
        family == AF_INET6 ? reinterpret_cast<const quint8*>(&reinterpret_cast<const sockaddr_in6*>(netmask)->sin6_addr)
                           : reinterpret_cast<const quint8*>(&reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr);
    int length = 0;
    for (int i = 0; i < size && bytes[i] == 0xFF; ++i)
        length += 8;
    if (length < size * 8)
        length += std::countl_one(bytes[length / 8]);
    return length;
}

// The interface an IPv6 scope names; 0 when it names none.
unsigned scopeIndex(const QString& scope)
{
    if (scope.isEmpty())
        return 0;
    bool isNumber = false;
    const unsigned number = scope.toUInt(&isNumber);
    if (isNumber)
        return number;
    return ::if_nametoindex(scope.toLocal8Bit().constData());
}

int openWatcher(int* error)
{
    const int descriptor = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (descriptor < 0) {
        *error = errno;
        return -1;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        *error = errno;
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

LocalNetworks::LocalNetworks(std::function<void(const QString&)> diagnostic, std::chrono::milliseconds rereadInterval,
                             QObject* parent)
    : QObject(parent), m_diagnostic(platform::orStandardOutput(std::move(diagnostic))), m_rereadInterval(rereadInterval)
{
    // Watching starts before the first reading, so that no change falls between the two.
    int error = 0;
    m_watcher = openWatcher(&error);
    if (m_watcher >= 0) {
        m_notifier = new QSocketNotifier(m_watcher, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            if (takeReports())
                refresh();
        });
    } else {
        m_diagnostic(platform::diagnosticLine({QStringLiteral("address changes are not watched:"), errorText(error)}));
    }
    refresh();
}

LocalNetworks::~LocalNetworks()
{
    closeWatcher();
}

void LocalNetworks::closeWatcher()
{
    // The notifier goes before its descriptor does.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_watcher >= 0)
        ::close(m_watcher);
    m_watcher = -1;
}

void LocalNetworks::refresh()
{
    m_readAt = std::chrono::steady_clock::now();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        // The subnets read last stay: a failed reading is no reason to turn every peer away.
        m_diagnostic(platform::diagnosticLine({QStringLiteral("reading the interfaces failed:"), errorText(errno)}));
        return;
    }
    QList<Subnet> subnets;
    for (const ifaddrs* record = list; record; record = record->ifa_next) {
        if (!(record->ifa_flags & IFF_UP) || !record->ifa_addr)
            continue;
        const int family = record->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        Subnet subnet;
        subnet.address = QHostAddress(record->ifa_addr);
        subnet.prefixLength = prefixLength(family, record->ifa_netmask);
        subnet.ownAddressOnly = (record->ifa_flags & IFF_POINTOPOINT) != 0;
        if (family == AF_INET6 && subnet.address.isLinkLocal())
            subnet.interfaceIndex = reinterpret_cast<const sockaddr_in6*>(record->ifa_addr)->sin6_scope_id;
        subnets.append(subnet);
    }
    ::freeifaddrs(list);
    if (subnets == m_subnets)
        return;
    m_subnets = std::move(subnets);
    emit changed();
}

bool LocalNetworks::isLocal(const QHostAddress& peer)
{
    bool isIPv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIPv4);
    const QHostAddress address = isIPv4 ? QHostAddress(ipv4) : peer;
    if (address.protocol() != QAbstractSocket::IPv4Protocol && address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    if (address.isLoopback())
        return true;
    // Reports that wait behind this peer in the event loop count already: an address just removed no longer does.
    if (takeReports())
        refresh();
    const unsigned interfaceIndex = isIPv4 ? 0 : scopeIndex(peer.scopeId());
    if (matches(address, interfaceIndex))
        return true;
    // Some changes are never reported, such as an interface brought up.
    if (std::chrono::steady_clock::now() - m_readAt < m_rereadInterval)
        return false;
    refresh();
    return matches(address, interfaceIndex);
}

bool LocalNetworks::matches(const QHostAddress& address, unsigned interfaceIndex) const
{
    const bool linkLocal = address.protocol() == QAbstractSocket::IPv6Protocol && address.isLinkLocal();
    const int fullLength = address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
    for (const Subnet& subnet : m_subnets) {
        if (subnet.address.protocol() != address.protocol())
            continue;
        // The same link-local prefix is on every link: only the link the peer came through tells.
        if (linkLocal && (interfaceIndex == 0 || subnet.interfaceIndex != interfaceIndex))
            continue;
        if (address.isInSubnet(subnet.address, subnet.ownAddressOnly ? fullLength : subnet.prefixLength))
            return true;
    }
    return false;
}

bool LocalNetworks::takeReports()
{
    if (m_watcher < 0)
        return false;
    bool reported = false;
    // Their content does not matter: any report means reading the interfaces again.
    std::array<char, 4096> buffer{};
    for (int i = 0; i < reportsPerWakeUp; ++i) {
        const ssize_t got = ::recv(m_watcher, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got >= 0) {
            reported = true;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == ENOBUFS) {
            // Reports were lost: the reading afterwards makes up for them.
            reported = true;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_diagnostic(
                platform::diagnosticLine({QStringLiteral("address changes are not watched:"), errorText(errno)}));
            closeWatcher();
            reported = true;
        }
        break;
    }
    return reported;
}

} // namespace net
