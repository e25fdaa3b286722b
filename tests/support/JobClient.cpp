#include "support/JobClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

JobClient::JobClient(quint16 port, QByteArray data, qsizetype writeSize, bool reset)
    : m_port(port), m_data(std::move(data)), m_writeSize(writeSize), m_reset(reset)
{}

JobClient::~JobClient()
{
    m_released = true;
    join();
}

void JobClient::start()
{
    m_thread = std::thread([this] { run(); });
}

void JobClient::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

// The server never answers, so anything readable is its end of the connection.
bool JobClient::serverClosed(int fd) const
{
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, 1) <= 0)
        return false;
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void JobClient::run()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (!m_localAddress.isEmpty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, m_localAddress.toLatin1().constData(), &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            ::close(fd);
            return;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return;
    }
    m_connected = true;
    for (qsizetype offset = 0; offset < m_data.size();) {
        const ssize_t written = ::send(fd, m_data.constData() + offset,
                                       size_t(std::min(m_writeSize, m_data.size() - offset)), MSG_NOSIGNAL);
        if (written <= 0)
            break;
        offset += written;
    }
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
        state = state * 1664525u + 1013904223u;
        data[i] = char(state >> 24);
    }
    return data;
}
