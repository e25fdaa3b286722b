// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/JobClient.h"

#include "support/PeerNetworks.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Run on the client's thread, so that an interface name in the scope is looked up in the client's namespace.
socklen_t socketAddress(const QHostAddress& host, quint16 port, sockaddr_storage* out)
{
    // Callers pass zeroed storage, so fields not set here, such as the IPv6 flow information, stay
    // zero.
    if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* address = reinterpret_cast<sockaddr_in6*>(out);
        address->sin6_family = AF_INET6;
        address->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = host.toIPv6Address();
        std::memcpy(&address->sin6_addr, bytes.c, sizeof(bytes.c));
        bool isNumber = false;
        // A scope of "2" is taken as the index itself, while "eth0" fails the conversion and is
        // looked up by name. An empty scope leaves 0, which means none.
        address->sin6_scope_id = host.scopeId().toUInt(&isNumber);
        if (!isNumber && !host.scopeId().isEmpty())
            address->sin6_scope_id = ::if_nametoindex(host.scopeId().toLatin1().constData());
        return sizeof(sockaddr_in6);
    }
    auto* address = reinterpret_cast<sockaddr_in*>(out);
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    address->sin_addr.s_addr = htonl(host.toIPv4Address());
    return sizeof(sockaddr_in);
}

} // namespace

JobClient::JobClient(quint16 port, QByteArray data, qsizetype writeSize, bool reset)
    : m_port(port), m_data(std::move(data)), m_writeSize(writeSize), m_reset(reset)
{}

JobClient::~JobClient()
{
    // Set before joining so that run() leaves its pause or hold loop; otherwise the join could
    // wait for ever.
    m_released = true;
    join();
}

void JobClient::start()
{
    // The connect and pause settings are plain fields the new thread reads without a lock, so they
    // have to be made before this.
    m_thread = std::thread([this] { run(); });
}

void JobClient::join()
{
    // False for a client not started or already joined, so the destructor may follow an explicit
    // join().
    if (m_thread.joinable())
        m_thread.join();
}

// The server never answers, so anything readable is its end of the connection.
bool JobClient::serverClosed(int fd) const
{
    pollfd watched{fd, POLLIN, 0};
    // The wait of up to 1 ms also paces the hold loop in run().
    if (::poll(&watched, 1, 1) <= 0)
        return false;
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // Zero is an orderly end of the stream, and an error such as a reset counts as an end too; the
    // three excluded codes mean just that nothing is known yet.
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void JobClient::run()
{
    if (m_namespace && !m_namespace->enter())
        return;
    sockaddr_storage address{};
    const socklen_t length = socketAddress(m_server, m_port, &address);
    const int fd = ::socket(address.ss_family, SOCK_STREAM, 0);
    if (!m_localAddress.isEmpty()) {
        sockaddr_storage local{};
        const socklen_t localLength = socketAddress(QHostAddress(m_localAddress), 0, &local);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), localLength) != 0) {
            ::close(fd);
            return;
        }
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return;
    }
    m_connected = true;
    for (qsizetype offset = 0; offset < m_data.size();) {
        if (offset == m_pauseAt) {
            m_paused = true;
            while (!m_proceed && !m_released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Writes are cut at the pause point so that the offset lands on it exactly. With 10 bytes,
        // writes of 4 and a pause after 6, full sends carry 4, 2, then 4 after proceed(). The
        // default of -1 matches no offset.
        const qsizetype end = offset < m_pauseAt ? m_pauseAt : m_data.size();
        // MSG_NOSIGNAL makes a connection the server has ended return an error here instead of
        // killing the test process with SIGPIPE.
        const ssize_t written =
            ::send(fd, m_data.constData() + offset, size_t(std::min(m_writeSize, end - offset)), MSG_NOSIGNAL);
        if (written <= 0)
            break;
        offset += written;
    }
    // Reached after a failed send as well, so it marks the end of sending rather than delivery of
    // all the data.
    m_sent = true;
    while (m_hold && !m_released) {
        if (serverClosed(fd)) {
            m_closedByServer = true;
            break;
        }
    }
    if (m_reset) {
        // A zero linger time makes close() send a reset instead of the normal end of stream.
        linger noLinger{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof(noLinger));
    }
    ::close(fd);
}

QByteArray testPattern(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so the same size and seed give the same bytes on
        // each run.
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the lowest one repeats every 256 steps, which would hide a
        // lost or moved chunk of that length.
        data[i] = char(state >> 24);
    }
    return data;
}
