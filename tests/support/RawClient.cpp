// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RawClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtTest>

#include <array>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawClient::~RawClient()
{
    close();
}

// Resetting m_fd to -1 makes a second call, or the destructor after an explicit close(), do
// nothing.
void RawClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// False when there is no socket or the server refuses; after a refusal the descriptor stays in
// m_fd until close() or the destructor.
bool RawClient::connectTo(quint16 port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    // Without TCP_NODELAY the kernel could hold back a small piece and join it to the next one.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool RawClient::send(const QList<QByteArray>& pieces)
{
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            QTest::qWait(50);
        const QByteArray& piece = pieces.at(i);
        for (qsizetype done = 0; done < piece.size();) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error here, where SIGPIPE
            // would end the test.
            const ssize_t sent = ::send(m_fd, piece.constData() + done, size_t(piece.size() - done), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            // The kernel may take part of a piece: of 3000 bytes with 2000 taken, the next round
            // sends 1000 from offset 2000.
            done += sent;
        }
    }
    return true;
}

void RawClient::halfClose()
{
    // After a reset the kernel says ENOTCONN here; the read below still reports the reset.
    ::shutdown(m_fd, SHUT_WR);
}

bool RawClient::readToEnd(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    std::array<char, 4096> buffer{};
    while (!deadline.hasExpired()) {
        // Polls for at most 10 ms, so that a server on this thread soon gets its events handled
        // below.
        pollfd watched{m_fd, POLLIN, 0};
        if (::poll(&watched, 1, 10) > 0) {
            const ssize_t got = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got > 0) {
                m_received.append(buffer.data(), got);
                // Data that is already waiting is drained before the event loop runs again.
                continue;
            }
            if (got == 0) {
                m_endError = 0;
                return true;
            }
            // These three errors mean "nothing yet"; another one, such as a reset, ends the
            // connection and is kept for endError().
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                m_endError = errno;
                return true;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}
