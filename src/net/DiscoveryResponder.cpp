// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/DiscoveryResponder.h"

#include "net/Discovery.h"
#include "net/Sockets.h"
#include "platform/Diagnostics.h"

#include <QByteArrayView>
#include <QSocketNotifier>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

// The largest datagram UDP carries; a larger buffer would never fill.
constexpr qsizetype largestDatagram = 65536;
// Datagrams per wake-up before the event loop gets a turn.
constexpr int datagramsPerWakeUp = 256;

// A datagram can hold 64 KiB; the diagnostic line shows no more than this of its text.
constexpr qsizetype shownBytes = 200;

// Keeps the diagnostic to one line whatever the datagram holds.
void appendPrintable(QString& out, const QString& text)
{
    for (QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
}

// The longest prefix of valid UTF-8 `data` that has at most `limit` bytes and ends between two characters.
qsizetype characterBoundary(const QByteArray& data, qsizetype limit)
{
    if (data.size() <= limit)
        return data.size();
    qsizetype cut = limit;
    while (cut > 0 && (uchar(data[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

DiscoveryResponder::DiscoveryResponder(std::function<QString()> computerName,
                                       std::function<void(const QString&)> diagnostic,
                                       std::chrono::milliseconds nameRefresh, QObject* parent)
    : QObject(parent), m_computerName(std::move(computerName)),
      m_diagnostic(platform::orStandardOutput(std::move(diagnostic))), m_nameRefresh(nameRefresh),
      m_buffer(largestDatagram, Qt::Uninitialized)
{}

DiscoveryResponder::~DiscoveryResponder()
{
    close();
}

void DiscoveryResponder::close()
{
    // The notifier goes before its descriptor does.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_port = 0;
}

namespace {

// A socket of our own rather than QUdpSocket: each datagram then costs one receive and one send, not the peeks
// that find its size first.
int openSocket(int family, quint16 port, int& error)
{
    const int descriptor = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        error = errno;
        return -1;
    }
    bool ok = true;
    if (family == AF_INET6) {
        const int off = 0;
        ok = ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) == 0;
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(port);
        ok = ok && ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        ok = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    if (!ok) {
        error = errno;
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// The sender as a client would write it; IPv4 peers of the dual-stack socket arrive mapped into IPv6.
QString senderText(const sockaddr_storage& from)
{
    // Written out by hand: the C library's formatting costs more than the rest of a reply.
    auto dotted = [](const unsigned char* bytes) {
        QString text;
        text.reserve(15);
        for (int i = 0; i < 4; ++i) {
            if (i > 0)
                text += QLatin1Char('.');
            text += QString::number(bytes[i]);
        }
        return text;
    };
    if (from.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&from);
        return dotted(reinterpret_cast<const unsigned char*>(&v4->sin_addr));
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&from);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
        return dotted(&v6->sin6_addr.s6_addr[12]);
    return hostText(QHostAddress(reinterpret_cast<const sockaddr*>(&from)));
}

quint16 senderPort(const sockaddr_storage& from)
{
    if (from.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&from)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&from)->sin6_port);
}

} // namespace

bool DiscoveryResponder::bind(quint16 port)
{
    close();
    int error = 0;
    m_family = AF_INET6;
    int descriptor = openSocket(AF_INET6, port, error);
    if (descriptor < 0 && (error == EAFNOSUPPORT || error == EPROTONOSUPPORT || error == EADDRNOTAVAIL)) {
        m_family = AF_INET;
        descriptor = openSocket(AF_INET, port, error);
    }
    if (descriptor < 0) {
        m_diagnostic(QStringLiteral("UDP port %1: %2: discovery requests will not be answered")
                         .arg(port)
                         .arg(bindErrorText(error)));
        return false;
    }
    m_descriptor = descriptor;
    m_port = boundPort(descriptor);
    m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DiscoveryResponder::readPending);
    return true;
}

void DiscoveryResponder::setPrinterSource(std::function<std::optional<SharedPrinter>()> source)
{
    m_printerSource = std::move(source);
}

void DiscoveryResponder::setPeerFilter(std::function<bool(const QHostAddress&)> filter)
{
    m_peerFilter = std::move(filter);
}

void DiscoveryResponder::parseData(const QByteArray& data, const std::optional<QString>& fromHost,
                                   std::optional<quint16> port)
{
    sockaddr_storage to{};
    unsigned length = 0;
    if (fromHost && port) {
        const QHostAddress host(*fromHost);
        bool isV4 = false;
        const quint32 v4 = host.toIPv4Address(&isV4);
        // The socket is IPv6 unless the system has none; an IPv4 peer is then reached by its mapped address.
        if (isV4 && m_family == AF_INET) {
            auto* plain = reinterpret_cast<sockaddr_in*>(&to);
            plain->sin_family = AF_INET;
            plain->sin_port = htons(*port);
            plain->sin_addr.s_addr = htonl(v4);
            respond(data, fromHost, port, reinterpret_cast<const sockaddr*>(&to), sizeof(sockaddr_in));
            return;
        }
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(*port);
        if (isV4) {
            v6->sin6_addr.s6_addr[10] = 0xff;
            v6->sin6_addr.s6_addr[11] = 0xff;
            const quint32 network = htonl(v4);
            std::memcpy(&v6->sin6_addr.s6_addr[12], &network, 4);
        } else if (host.protocol() == QAbstractSocket::IPv6Protocol) {
            const Q_IPV6ADDR bytes = host.toIPv6Address();
            std::memcpy(&v6->sin6_addr, &bytes, 16);
            v6->sin6_scope_id = host.scopeId().toUInt();
        }
        length = sizeof(sockaddr_in6);
    }
    respond(data, fromHost, port, length ? reinterpret_cast<const sockaddr*>(&to) : nullptr, length);
}

void DiscoveryResponder::readPending()
{
    for (int i = 0; i < datagramsPerWakeUp && m_descriptor >= 0; ++i) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t got = ::recvfrom(m_descriptor, m_buffer.data(), size_t(m_buffer.size()), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::optional<QString> host;
        std::optional<quint16> port;
        if (fromLength > 0 && (from.ss_family == AF_INET || from.ss_family == AF_INET6)) {
            host = senderText(from);
            port = senderPort(from);
        }
        respond(QByteArray::fromRawData(m_buffer.constData(), got), host, port.value_or(0),
                host ? reinterpret_cast<const sockaddr*>(&from) : nullptr, fromLength);
    }
}

void DiscoveryResponder::respond(const QByteArray& data, const std::optional<QString>& fromHost,
                                 std::optional<quint16> port, const sockaddr* to, unsigned toLength)
{
    // The sender of a datagram is easily forged: a reply off our networks could be aimed at someone else.
    const bool refused = m_peerFilter && to && !m_peerFilter(scopedAddress(to));
    writeLine(data, fromHost, port, refused);
    if (refused)
        return;

    // Valid UTF-8 decodes to "tarnova:list" from these bytes and no others, so the bytes decide.
    if (QByteArrayView(data) != QByteArrayView(discoveryRequest))
        return;
    const QByteArray* bytes = reply();
    if (!bytes || !fromHost || !to || !port || *port == 0 || m_descriptor < 0)
        return;
    ::sendto(m_descriptor, bytes->constData(), size_t(bytes->size()), 0, to, socklen_t(toLength));
}

void DiscoveryResponder::writeLine(const QByteArray& data, const std::optional<QString>& fromHost,
                                   std::optional<quint16> port, bool refused) const
{
    QString line;
    const bool cut = data.size() > shownBytes;
    // Most datagrams are short plain text, which needs neither decoding nor escaping.
    const bool plain =
        !cut && std::all_of(data.cbegin(), data.cend(), [](char c) { return c >= 0x20 && c < 0x7f && c != '\\'; });
    if (plain) {
        line = QString::fromLatin1(data);
    } else if (data.isValidUtf8()) {
        const qsizetype shown = characterBoundary(data, shownBytes);
        const std::optional<QString> text = decodeUtf8(QByteArray::fromRawData(data.constData(), shown));
        line.reserve(text->size() + 48);
        appendPrintable(line, *text);
        if (cut)
            line += QChar(0x2026);
    } else {
        line = QStringLiteral("(not UTF-8)");
    }
    if (cut)
        line += QStringLiteral(" (%1 bytes)").arg(data.size());
    line += QLatin1Char(' ');
    line += fromHost.value_or(QStringLiteral("No Host"));
    line += QLatin1Char(' ');
    line += port ? QString::number(*port) : QStringLiteral("No Port");
    if (refused)
        line += QStringLiteral(" (not on a local network: no reply)");
    m_diagnostic(line);
}

const QByteArray* DiscoveryResponder::reply()
{
    const std::optional<SharedPrinter> printer = m_printerSource ? m_printerSource() : std::nullopt;
    if (!printer)
        return nullptr;
    const QString& computer = computerName();
    if (m_reply.isEmpty() || *printer != m_replyPrinter || computer != m_replyComputer) {
        m_reply = discoveryReply(printer->name, computer, printer->queueName);
        m_replyPrinter = *printer;
        m_replyComputer = computer;
    }
    return &m_reply;
}

const QString& DiscoveryResponder::computerName()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_computerReadAt || now - *m_computerReadAt >= m_nameRefresh) {
        m_computer = m_computerName ? m_computerName() : QString();
        m_computerReadAt = now;
    }
    return m_computer;
}

} // namespace net
