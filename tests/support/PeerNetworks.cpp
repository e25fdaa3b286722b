// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PeerNetworks.h"

#include <QFile>
#include <QProcess>
#include <QUdpSocket>

#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs `work` on a thread that has entered `where`, so the caller's own namespace stays as it is.
template <typename Work> void onThreadIn(const NetworkNamespace& where, Work work)
{
    // Joining before the return lets `work` capture the caller's locals by reference and has its
    // results ready afterwards. If the namespace cannot be entered, `work` is skipped and those
    // locals keep the values they were given.
    std::thread([&] {
        if (where.enter())
            work();
    }).join();
}

// Writes a sysctl of the calling thread's namespace; /proc/sys/net shows the namespace of whoever opens it.
bool writeSysctl(const QString& key, const QString& value)
{
    // A key such as net.ipv4.ip_forward becomes /proc/sys/net/ipv4/ip_forward.
    QFile file(QStringLiteral("/proc/sys/") + QString(key).replace(QLatin1Char('.'), QLatin1Char('/')));
    return file.open(QIODevice::WriteOnly) && file.write(value.toLatin1()) == value.size();
}

} // namespace

NetworkNamespace::NetworkNamespace()
{
    // unshare() moves just the thread that calls it, so a short-lived thread makes the namespace
    // and the caller stays in its own. The open descriptor keeps the namespace alive once that
    // thread has ended. The path has to say thread-self, as /proc/self would show the main
    // thread's namespace.
    std::thread([this] {
        if (::unshare(CLONE_NEWNET) == 0)
            m_descriptor = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    }).join();
}

NetworkNamespace::~NetworkNamespace()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QString NetworkNamespace::path() const
{
    // Names the descriptor through this process's id because other programs open the path: nsenter
    // and ip do not inherit the descriptor, which is closed on exec. The path works as long as
    // this object lives.
    return QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(m_descriptor);
}

bool NetworkNamespace::enter() const
{
    // The calling thread stays in the namespace afterwards, so callers use a thread made for the
    // purpose, as onThreadIn() and JobClient::run() do.
    return m_descriptor >= 0 && ::setns(m_descriptor, CLONE_NEWNET) == 0;
}

int NetworkNamespace::socket(int family, int type) const
{
    int descriptor = -1;
    // A socket belongs to the namespace it was created in, whichever thread uses it later, so just
    // the creation has to happen there. The caller owns the descriptor; -1 means that entering or
    // creating failed.
    onThreadIn(*this, [&] { descriptor = ::socket(family, type | SOCK_CLOEXEC, 0); });
    return descriptor;
}

unsigned NetworkNamespace::interfaceIndex(const QString& name) const
{
    unsigned index = 0;
    // Interface indexes are counted separately in each namespace, so the lookup has to run inside
    // this one. The result is 0 when there is no such interface or the namespace cannot be
    // entered.
    onThreadIn(*this, [&] { index = ::if_nametoindex(name.toLatin1().constData()); });
    return index;
}

std::unique_ptr<QUdpSocket> udpSocketIn(const NetworkNamespace* where, QAbstractSocket::NetworkLayerProtocol protocol,
                                        const QHostAddress& local)
{
    const bool v6 = protocol == QAbstractSocket::IPv6Protocol;
    const int family = v6 ? AF_INET6 : AF_INET;
    // A null `where` means the namespace of the calling thread.
    const int descriptor = where ? where->socket(family, SOCK_DGRAM) : ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return nullptr;
    // Zeroed, so the port is 0 and the system picks one; for IPv6 the zero address also serves as
    // "any" when `local` is null.
    sockaddr_storage address{};
    socklen_t length = 0;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        if (!local.isNull())
            std::memcpy(&in6->sin6_addr, local.toIPv6Address().c, 16);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_addr.s_addr = local.isNull() ? htonl(INADDR_ANY) : htonl(local.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    auto socket = std::make_unique<QUdpSocket>();
    // The socket is bound by hand and then adopted as already bound. Calling bind() on the
    // QUdpSocket itself would make it create a new socket in the caller's namespace.
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        !socket->setSocketDescriptor(descriptor, QAbstractSocket::BoundState)) {
        ::close(descriptor);
        return nullptr;
    }
    return socket;
}

bool runIn(const NetworkNamespace* where, const QStringList& command, QString* error)
{
    QProcess process;
    // nsenter changes the network namespace alone and then becomes the command, so the exit code
    // checked below is the command's own.
    if (where)
        process.start(QStringLiteral("nsenter"), QStringList{QStringLiteral("--net=") + where->path()} + command);
    else
        process.start(command.first(), command.mid(1));
    // waitForFinished() also returns false when the program could not be started or is still
    // running after 10 seconds.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = command.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(process.readAllStandardError()).trimmed() + process.errorString();
        return false;
    }
    return true;
}

PeerNetworks::~PeerNetworks()
{
    // Without this check, a build that was refused early would still try to delete links it had
    // not made.
    if (!m_built)
        return;
    // A veth pair goes with either end; the peers' namespaces go with their descriptors.
    QString ignored;
    // A failure is ignored here because a build that stopped half-way may not have made this link.
    // Deleting the two ends on the caller's side is enough for the pairs that cross into it.
    runIn(nullptr, {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("tn-near")},
          &ignored);
    runIn(nullptr, {QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("tn-up")},
          &ignored);
}

bool PeerNetworks::build(QString* why)
{
    if (::geteuid() != 0) {
        *why = QStringLiteral("needs root for network namespaces");
        return false;
    }
    if (!near.isValid() || !router.isValid() || !far.isValid()) {
        *why = QStringLiteral("cannot make network namespaces");
        return false;
    }
    // Set before the first change, so that the destructor also clears up after a build that fails
    // part of the way.
    m_built = true;

    // No address the test did not ask for (no automatic link-local), and none of them tentative.
    bool sysctls = writeSysctl(QStringLiteral("net.ipv6.conf.default.addr_gen_mode"), QStringLiteral("1")) &&
                   writeSysctl(QStringLiteral("net.ipv6.conf.default.accept_dad"), QStringLiteral("0"));
    // Each namespace has its own defaults, and an interface takes them over when it is created, so
    // they are written before the links are added.
    for (const NetworkNamespace* peer : {&near, &router, &far}) {
        onThreadIn(*peer, [&] {
            sysctls = sysctls &&
                      writeSysctl(QStringLiteral("net.ipv6.conf.default.addr_gen_mode"), QStringLiteral("1")) &&
                      writeSysctl(QStringLiteral("net.ipv6.conf.default.accept_dad"), QStringLiteral("0"));
        });
    }
    // Forwarding is switched on in the router alone, because far can be reached just through it:
    // its one link ends there.
    onThreadIn(router, [&] {
        sysctls = sysctls && writeSysctl(QStringLiteral("net.ipv4.ip_forward"), QStringLiteral("1")) &&
                  writeSysctl(QStringLiteral("net.ipv6.conf.all.forwarding"), QStringLiteral("1"));
    });
    if (!sysctls) {
        *why = QStringLiteral("cannot set the namespaces' sysctls");
        return false;
    }

    // Arguments are split at single spaces, so a doubled space would pass an empty argument to ip.
    // On failure `why` holds the command and its error output, and the chain of && below stops
    // there.
    const auto ip = [why](const NetworkNamespace* where, const QString& arguments) {
        return runIn(where, QStringList{QStringLiteral("ip")} + arguments.split(QLatin1Char(' ')), why);
    };
    // Given after "netns", these paths make each pair's second end directly in the other
    // namespace. That is why near, router and far can all have an interface called tn-peer.
    const QString nearPath = near.path();
    const QString routerPath = router.path();
    const QString farPath = far.path();
    // The caller shares one link with near (tn-near) and one with the router (tn-up), and the
    // router shares tn-far with far. A packet for far leaves by tn-up, is forwarded out of tn-far,
    // and its answer returns by the default routes of far and the router. The order matters: links
    // exist before they get addresses, and the routes come last because a gateway is accepted just
    // when it is reachable over an interface that is up.
    return ip(&near, QStringLiteral("link set lo up")) && ip(&router, QStringLiteral("link set lo up")) &&
           ip(&far, QStringLiteral("link set lo up")) &&
           ip(nullptr, QStringLiteral("link add tn-near type veth peer name tn-peer netns ") + nearPath) &&
           ip(nullptr, QStringLiteral("link add tn-up type veth peer name tn-peer netns ") + routerPath) &&
           ip(&router, QStringLiteral("link add tn-far type veth peer name tn-peer netns ") + farPath) &&

           ip(nullptr, QStringLiteral("addr add 198.18.0.1/24 dev tn-near")) &&
           ip(nullptr, QStringLiteral("addr add fd00:18::1/64 dev tn-near")) &&
           ip(nullptr, QStringLiteral("addr add fe80::1/64 dev tn-near")) &&
           ip(&near, QStringLiteral("addr add 198.18.0.2/24 dev tn-peer")) &&
           ip(&near, QStringLiteral("addr add fd00:18::2/64 dev tn-peer")) &&
           ip(&near, QStringLiteral("addr add fe80::2/64 dev tn-peer")) &&

           ip(nullptr, QStringLiteral("addr add 198.18.1.1/24 dev tn-up")) &&
           ip(nullptr, QStringLiteral("addr add fd00:181::1/64 dev tn-up")) &&
           ip(&router, QStringLiteral("addr add 198.18.1.254/24 dev tn-peer")) &&
           ip(&router, QStringLiteral("addr add fd00:181::fe/64 dev tn-peer")) &&
           ip(&router, QStringLiteral("addr add 198.19.0.254/24 dev tn-far")) &&
           ip(&router, QStringLiteral("addr add fd00:19::fe/64 dev tn-far")) &&
           // Neighbour discovery for a forwarded packet is asked from the router's link-local address.
           ip(&router, QStringLiteral("addr add fe80::fe/64 dev tn-peer")) &&
           ip(&router, QStringLiteral("addr add fe80::fe/64 dev tn-far")) &&
           ip(&far, QStringLiteral("addr add 198.19.0.2/24 dev tn-peer")) &&
           ip(&far, QStringLiteral("addr add fd00:19::2/64 dev tn-peer")) &&

           ip(nullptr, QStringLiteral("link set tn-near up")) && ip(nullptr, QStringLiteral("link set tn-up up")) &&
           ip(&near, QStringLiteral("link set tn-peer up")) && ip(&router, QStringLiteral("link set tn-peer up")) &&
           ip(&router, QStringLiteral("link set tn-far up")) && ip(&far, QStringLiteral("link set tn-peer up")) &&

           ip(nullptr, QStringLiteral("route add 198.19.0.0/24 via 198.18.1.254")) &&
           ip(nullptr, QStringLiteral("-6 route add fd00:19::/64 via fd00:181::fe")) &&
           ip(&router, QStringLiteral("route add default via 198.18.1.1")) &&
           ip(&router, QStringLiteral("-6 route add default via fd00:181::1")) &&
           ip(&far, QStringLiteral("route add default via 198.19.0.254")) &&
           ip(&far, QStringLiteral("-6 route add default via fd00:19::fe"));
}

QHostAddress PeerNetworks::hostLinkLocalFromNear() const
{
    QHostAddress address(QStringLiteral("fe80::1"));
    // A link-local address says nothing about which link it is on, so the scope carries the index
    // of near's own interface. Being a number, it needs no lookup by name and holds for sockets
    // inside near, not for the caller's. Before build() has made the interface the index is 0,
    // which names no link.
    address.setScopeId(QString::number(near.interfaceIndex(QStringLiteral("tn-peer"))));
    return address;
}
