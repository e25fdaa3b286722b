// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

// A TCP client on loopback that the test drives step by step on its own thread: it sends, half-closes and reads what
// the server answers, and tells an orderly end of the connection from a reset. Sends are for a few kilobytes, which
// the kernel takes at once; reading runs the event loop, so a server on the same thread gets its turn.
class RawClient
{
public:
    RawClient() = default;
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connectTo(quint16 port);
    // Each piece as a segment of its own, the server's event loop running between them.
    bool send(const QList<QByteArray>& pieces);
    bool send(const QByteArray& bytes) { return send(QList<QByteArray>{bytes}); }
    // The end of the job, as a raw-socket client says it: shutdown(SHUT_WR).
    void halfClose();
    // Reads until the server ends the connection or `timeoutMs` pass; true once it has ended.
    bool readToEnd(int timeoutMs = 20000);
    void close();

    // What the server sent.
    const QByteArray& received() const { return m_received; }
    // 0 after an orderly end (the server's FIN), else the error the read gave, such as ECONNRESET.
    int endError() const { return m_endError; }

private:
    int m_fd = -1;
    QByteArray m_received;
    int m_endError = -1;
};
