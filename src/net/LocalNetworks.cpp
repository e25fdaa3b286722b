// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/LocalNetworks.h"

#include "platform/Diagnostics.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>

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
            std::unique_lock lock(m_mutex);
            const bool changedNow = takeReports() && read();
            lock.unlock();
            if (changedNow)
                tell();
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
    std::unique_lock lock(m_mutex);
    const bool changedNow = read();
    lock.unlock();
    if (changedNow)
        tell();
}

bool LocalNetworks::read()
{
    m_readAt = std::chrono::steady_clock::now();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        // The subnets read last stay: a failed reading is no reason to turn every peer away.
        m_diagnostic(platform::diagnosticLine({QStringLiteral("reading the interfaces failed:"), errorText(errno)}));
        return false;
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
        return false;
    m_subnets = std::move(subnets);
    return true;
}

void LocalNetworks::tell()
{
    // On this object's thread, whichever thread read them.
    if (QThread::currentThread() == thread())
        emit changed();
    else
        QMetaObject::invokeMethod(this, &LocalNetworks::changed, Qt::QueuedConnection);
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
    std::unique_lock lock(m_mutex);
    // Reports that wait behind this peer in the event loop count already: an address just removed no longer does.
    bool changedNow = takeReports() && read();
    const unsigned interfaceIndex = isIPv4 ? 0 : scopeIndex(peer.scopeId());
    bool local = matches(address, interfaceIndex);
    // Some changes are never reported, such as an interface brought up.
    if (!local && std::chrono::steady_clock::now() - m_readAt >= m_rereadInterval) {
        changedNow = read() || changedNow;
        local = matches(address, interfaceIndex);
    }
    lock.unlock();
    if (changedNow)
        tell();
    return local;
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
    if (m_watcher < 0 || m_watcherFailed)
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
            // Its notifier belongs to this object's thread, which may not be this one.
            m_watcherFailed = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const std::scoped_lock lock(m_mutex);
                    closeWatcher();
                },
                Qt::QueuedConnection);
            reported = true;
        }
        break;
    }
    return reported;
}

} // namespace net
