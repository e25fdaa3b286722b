// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Sizes.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <atomic>
#include <thread>

class NetworkNamespace;

// Sends `data` over TCP to 127.0.0.1:`port` (or the address of connectTo()) in writes of `writeSize` bytes on a
// thread of its own, then closes normally or, with `reset`, aborts with a reset. With holdOpen() it waits for
// release(), or for the server to end the connection, before ending.
class JobClient
{
public:
    JobClient(quint16 port, QByteArray data, qsizetype writeSize = 64 * KiB, bool reset = false);
    ~JobClient();
    JobClient(const JobClient&) = delete;
    JobClient& operator=(const JobClient&) = delete;

    // Connects from this address of the machine (127.0.0.2 is one too) rather than the one the system picks.
    void connectFrom(const QString& localAddress) { m_localAddress = localAddress; }
    // IPv4 or IPv6; a link-local address names its interface in its scope.
    void connectTo(const QHostAddress& server) { m_server = server; }
    // Connects from inside a network namespace the test made; its thread enters it first.
    void connectIn(const NetworkNamespace* where) { m_namespace = where; }
    void holdOpen() { m_hold = true; }
    // Sends the first `bytes`, then waits for proceed() before the rest.
    void pauseAfter(qsizetype bytes) { m_pauseAt = bytes; }
    void start();
    void proceed() { m_proceed = true; }
    bool paused() const { return m_paused; }
    void release() { m_released = true; }
    void join();
    bool connected() const { return m_connected; }
    bool sent() const { return m_sent; }
    // The server ended the connection while the client held it open.
    bool closedByServer() const { return m_closedByServer; }

private:
    void run();
    bool serverClosed(int fd) const;

    quint16 m_port;
    QByteArray m_data;
    qsizetype m_writeSize;
    bool m_reset;
    QString m_localAddress;
    QHostAddress m_server{QHostAddress::LocalHost};
    const NetworkNamespace* m_namespace = nullptr;
    qsizetype m_pauseAt = -1;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_proceed{false};
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_sent{false};
    std::atomic<bool> m_closedByServer{false};
    std::thread m_thread;
};

// A binary pattern that catches reordered, lost and duplicated chunks.
QByteArray testPattern(qsizetype size, quint32 seed);
