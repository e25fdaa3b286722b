// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

class QSocketNotifier;

namespace net {

// The subnets of this computer's interfaces, and whether a peer is on one of them. They are read at construction,
// by refresh(), and whenever the kernel reports an address added or removed. A peer that looks foreign has them
// read once more first (at most once per `rereadInterval`), for changes the kernel does not report, such as an
// interface brought up; nothing runs while nothing changes. isLocal() and refresh() may be called from any thread.
class LocalNetworks : public QObject
{
    Q_OBJECT

public:
    explicit LocalNetworks(std::function<void(const QString&)> diagnostic = {},
                           std::chrono::milliseconds rereadInterval = std::chrono::seconds(1),
                           QObject* parent = nullptr);
    ~LocalNetworks() override;

    // Loopback, one of this computer's own addresses, or an address inside the subnet of an interface that is up and
    // not point-to-point (a tunnel's far end is another network). IPv4-mapped IPv6 counts as IPv4. An IPv6
    // link-local peer counts only on an interface with a link-local address of its own, named by the peer's scope
    // (a number or a name); without a scope it does not count.
    bool isLocal(const QHostAddress& peer);
    // Whether a peer may print and be answered: a local one always, any other while other networks are accepted.
    bool accepts(const QHostAddress& peer) { return m_acceptOthers || isLocal(peer); }
    // In force for the next peer.
    void setAcceptOthers(bool accept) { m_acceptOthers = accept; }

    void refresh();

signals:
    // The subnets are no longer what they were.
    void changed();

private:
    struct Subnet
    {
        QHostAddress address;
        int prefixLength = 0;
        unsigned interfaceIndex = 0; // IPv6 link-local only
        bool ownAddressOnly = false; // a point-to-point interface

        bool operator==(const Subnet&) const = default;
    };

    bool matches(const QHostAddress& address, unsigned interfaceIndex) const;
    // These three with m_mutex held. read() says whether the subnets changed.
    bool read();
    bool takeReports();
    void closeWatcher();
    // Emits changed() on this object's thread; with m_mutex let go, so that a slot may ask again.
    void tell();

    std::function<void(const QString&)> m_diagnostic;
    std::chrono::steady_clock::duration m_rereadInterval;
    std::chrono::steady_clock::time_point m_readAt;
    QList<Subnet> m_subnets;
    std::atomic<bool> m_acceptOthers = false; // read by discovery's own thread too
    int m_watcher = -1;
    bool m_watcherFailed = false;
    QSocketNotifier* m_notifier = nullptr;
    std::mutex m_mutex;
};

} // namespace net
