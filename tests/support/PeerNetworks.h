// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <memory>

class QUdpSocket;

// A network namespace that the test made, held by a descriptor of this process and gone with it, interfaces and
// all. Nothing on the machine names it.
class NetworkNamespace
{
public:
    NetworkNamespace();
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    bool isValid() const { return m_descriptor >= 0; }
    // Names it to other programs: `ip link … netns PATH`, `nsenter --net=PATH`.
    QString path() const;
    // Moves the calling thread into it; a thread of its own, since the test's sockets live where they were made.
    bool enter() const;
    // A socket of this namespace, made on a passing thread; -1 on failure.
    int socket(int family, int type) const;
    // The number of one of its interfaces; 0 when it has none of that name.
    unsigned interfaceIndex(const QString& name) const;

private:
    int m_descriptor = -1;
};

// A UDP socket of `where` (the test's own namespace when null) on `local` (any address of the protocol when null) and
// a port the system picks; null on failure.
std::unique_ptr<QUdpSocket> udpSocketIn(const NetworkNamespace* where, QAbstractSocket::NetworkLayerProtocol protocol,
                                        const QHostAddress& local = QHostAddress());

// Runs a program inside `where` (the test's own namespace when null); false with its standard error in `error`.
bool runIn(const NetworkNamespace* where, const QStringList& command, QString* error);

// This computer (the test's own network namespace) and three peers it made around it:
//   near    on link tn-near: 198.18.0.0/24, fd00:18::/64, link-local; this computer .1, ::1, fe80::1; near .2 ::2
//   router  on link tn-up:   198.18.1.0/24, fd00:181::/64; this computer .1, ::1 (no link-local); the router .254,
//           ::fe, fe80::fe; it forwards, and its default route is this computer
//   far     behind the router: 198.19.0.0/24, fd00:19::/64; far .2, ::2
// Each peer calls its end of its link tn-peer. Nothing leaves these namespaces.
class PeerNetworks
{
public:
    PeerNetworks() = default;
    ~PeerNetworks();
    PeerNetworks(const PeerNetworks&) = delete;
    PeerNetworks& operator=(const PeerNetworks&) = delete;

    // Needs root, and the test already in private namespaces; false with the reason otherwise.
    bool build(QString* why);

    // This computer's link-local address as the near peer reaches it.
    QHostAddress hostLinkLocalFromNear() const;

    NetworkNamespace near;
    NetworkNamespace router;
    NetworkNamespace far;

private:
    bool m_built = false;
};
