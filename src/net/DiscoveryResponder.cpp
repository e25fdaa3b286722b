// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/DiscoveryResponder.h"

#include "net/Discovery.h"
#include "net/Sockets.h"
#include "platform/Diagnostics.h"
#include "platform/Threads.h"

#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

// The largest datagram UDP carries; a larger buffer would never fill.
constexpr qsizetype largestDatagram = 65536;
// Datagrams per wake-up before the stop request is looked at again.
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
qsizetype characterBoundary(QByteArrayView data, qsizetype limit)
{
    if (data.size() <= limit)
        return data.size();
    qsizetype cut = limit;
    while (cut > 0 && (uchar(data[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

void appendNumber(QByteArray& out, unsigned number)
{
    std::array<char, 10> digits{};
    qsizetype at = digits.size();
    do {
        digits.at(--at) = char('0' + number % 10);
        number /= 10;
    } while (number != 0);
    out.append(digits.data() + at, qsizetype(digits.size()) - at);
}

// One line for one datagram, written as bytes: a burst of them would otherwise cost more in text conversions than in
// receiving and replying.
void appendLine(QByteArray& out, QByteArrayView data, std::optional<QByteArrayView> host, std::optional<quint16> port,
                bool refused)
{
    const bool cut = data.size() > shownBytes;
    // Most datagrams are short plain text, which needs neither decoding nor escaping.
    const bool plain =
        !cut && std::all_of(data.begin(), data.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '\\'; });
    if (plain) {
        out.append(data);
    } else if (data.isValidUtf8()) {
        const qsizetype shown = characterBoundary(data, shownBytes);
        const std::optional<QString> text = decodeUtf8(QByteArray::fromRawData(data.data(), shown));
        QString line;
        line.reserve(text->size() + 8);
        appendPrintable(line, *text);
        if (cut)
            line += QChar(0x2026);
        out.append(line.toUtf8());
    } else {
        out.append("(not UTF-8)");
    }
    if (cut) {
        out.append(" (");
        appendNumber(out, unsigned(data.size()));
        out.append(" bytes)");
    }
    out.append(' ');
    out.append(host ? *host : QByteArrayView("No Host"));
    out.append(' ');
    if (port)
        appendNumber(out, *port);
    else
        out.append("No Port");
    if (refused)
        out.append(" (not on a local network: no reply)");
    out.append('\n');
}

// The sender as a client would write it; IPv4 peers of the dual-stack socket arrive mapped into IPv6. `text` holds
// the characters of an IPv4 sender, `other` those of any other.
QByteArrayView senderText(const sockaddr_storage& from, std::array<char, 16>& text, QByteArray& other)
{
    // Written out by hand: the C library's formatting costs more than the rest of a reply.
    auto dotted = [&text](const unsigned char* bytes) {
        qsizetype at = 0;
        for (int i = 0; i < 4; ++i) {
            if (i > 0)
                text.at(at++) = '.';
            const unsigned byte = bytes[i];
            if (byte >= 100)
                text.at(at++) = char('0' + byte / 100);
            if (byte >= 10)
                text.at(at++) = char('0' + byte / 10 % 10);
            text.at(at++) = char('0' + byte % 10);
        }
        return QByteArrayView(text.data(), at);
    };
    if (from.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&from);
        return dotted(reinterpret_cast<const unsigned char*>(&v4->sin_addr));
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&from);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
        return dotted(&v6->sin6_addr.s6_addr[12]);
    other = hostText(QHostAddress(reinterpret_cast<const sockaddr*>(&from))).toUtf8();
    return other;
}

quint16 senderPort(const sockaddr_storage& from)
{
    if (from.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&from)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&from)->sin6_port);
}

// The same host, whatever the port.
bool sameHost(const sockaddr* a, const sockaddr* b)
{
    if (a->sa_family != b->sa_family)
        return false;
    if (a->sa_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
    }
    const auto* x = reinterpret_cast<const sockaddr_in6*>(a);
    const auto* y = reinterpret_cast<const sockaddr_in6*>(b);
    return x->sin6_scope_id == y->sin6_scope_id && std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof(in6_addr)) == 0;
}

QString cutLine(const DiscoveryReply& reply)
{
    QStringList items{QStringLiteral("discovery reply too long for one datagram: the printer name is cut from"),
                      QString::number(reply.printerNameBytes), QStringLiteral("to"),
                      QString::number(reply.sentPrinterNameBytes), QStringLiteral("bytes")};
    if (reply.sentComputerNameBytes < reply.computerNameBytes) {
        items << QStringLiteral("and the computer name from") << QString::number(reply.computerNameBytes)
              << QStringLiteral("to") << QString::number(reply.sentComputerNameBytes) << QStringLiteral("bytes");
    }
    return platform::diagnosticLine(items);
}

} // namespace

// What one call of recvmmsg() takes and one call of sendmmsg() answers.
struct DiscoveryResponder::Batch
{
    static constexpr int size = 32;

    Batch() : buffers(size * largestDatagram, Qt::Uninitialized)
    {
        for (int i = 0; i < size; ++i) {
            areas.at(i) = {buffers.data() + i * largestDatagram, size_t(largestDatagram)};
            received.at(i).msg_hdr.msg_iov = &areas.at(i);
            received.at(i).msg_hdr.msg_iovlen = 1;
        }
    }

    std::array<mmsghdr, size> received{};
    std::array<iovec, size> areas{};
    std::array<sockaddr_storage, size> senders{};
    // Of the areas only what datagrams fill is ever touched, a page each for requests.
    QByteArray buffers;
    std::array<mmsghdr, size> replies{};
    iovec reply{};
};

struct DiscoveryResponder::Verdicts
{
    struct Verdict
    {
        sockaddr_storage address;
        bool refused;
    };

    // Whether the filter turns the sender down, asked once per host.
    bool refuses(const std::function<bool(const QHostAddress&)>& filter, const sockaddr* sender, unsigned length)
    {
        for (int i = 0; i < count; ++i) {
            if (sameHost(reinterpret_cast<const sockaddr*>(&known.at(i).address), sender))
                return known.at(i).refused;
        }
        const bool refused = !filter(scopedAddress(sender));
        if (count < int(known.size()) && length <= sizeof(sockaddr_storage)) {
            std::memcpy(&known.at(count).address, sender, length);
            known.at(count).refused = refused;
            ++count;
        }
        return refused;
    }

    std::array<Verdict, 4> known;
    int count = 0;
};

DiscoveryResponder::DiscoveryResponder(std::function<QString()> computerName,
                                       std::function<void(const QString&)> diagnostic,
                                       std::chrono::milliseconds nameRefresh, QObject* parent)
    : QObject(parent), m_computerName(std::move(computerName)),
      m_diagnostic(platform::orStandardOutput(std::move(diagnostic))),
      m_toStandardOutput(platform::isStandardOutput(m_diagnostic)), m_nameRefresh(nameRefresh)
{}

DiscoveryResponder::~DiscoveryResponder()
{
    close();
}

void DiscoveryResponder::close()
{
    // The thread goes before its descriptors do.
    if (m_serving.joinable()) {
        const quint64 one = 1;
        while (::write(m_stop, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
        m_serving.join();
    }
    if (m_stop >= 0)
        ::close(m_stop);
    m_stop = -1;
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_port = 0;
}

bool DiscoveryResponder::bind(quint16 port)
{
    close();
    // A socket of our own rather than QUdpSocket: a batch of datagrams then costs one receive and one send, not the
    // peeks that find each one's size first.
    const OpenedSocket opened = openDualStack(SOCK_DGRAM, port);
    m_family = opened.family;
    if (opened.descriptor < 0) {
        m_diagnostic(QStringLiteral("UDP port %1: %2: discovery requests will not be answered")
                         .arg(port)
                         .arg(bindErrorText(opened.error)));
        return false;
    }
    m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stop < 0) {
        m_diagnostic(QStringLiteral("UDP port %1: %2: discovery requests will not be answered")
                         .arg(port)
                         .arg(bindErrorText(errno)));
        ::close(opened.descriptor);
        return false;
    }
    m_descriptor = opened.descriptor;
    m_port = boundPort(m_descriptor);
    if (!m_batch)
        m_batch = std::make_unique<Batch>();
    m_serving = platform::startThread([this] { serve(); });
    return true;
}

void DiscoveryResponder::setSharedPrinter(const std::optional<SharedPrinter>& printer)
{
    const std::scoped_lock lock(m_mutex);
    m_printer = printer;
}

void DiscoveryResponder::setPeerFilter(std::function<bool(const QHostAddress&)> filter)
{
    const std::scoped_lock lock(m_mutex);
    m_peerFilter = std::move(filter);
}

void DiscoveryResponder::serve()
{
    ::pthread_setname_np(::pthread_self(), "discovery");
    std::array<pollfd, 2> watched{pollfd{m_descriptor, POLLIN, 0}, pollfd{m_stop, POLLIN, 0}};
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents != 0)
            return;
        if (watched[0].revents & (POLLERR | POLLNVAL))
            return;
        if (watched[0].revents != 0)
            readPending();
    }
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
            length = sizeof(sockaddr_in);
        } else {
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
    }
    const auto* sender = length ? reinterpret_cast<const sockaddr*>(&to) : nullptr;
    const QByteArray hostBytes = fromHost ? fromHost->toUtf8() : QByteArray();
    const std::optional<QByteArrayView> host = fromHost ? std::optional<QByteArrayView>(hostBytes) : std::nullopt;

    QByteArray lines;
    QByteArray bytes;
    {
        const std::scoped_lock lock(m_mutex);
        Verdicts verdicts;
        const bool answer = consider(data, host, port, sender, length, lines, verdicts);
        const QByteArray* made = answer ? reply(lines) : nullptr;
        if (made)
            bytes = *made;
    }
    writeLines(lines, false);
    if (bytes.isEmpty() || !fromHost || !sender || !port || *port == 0 || m_descriptor < 0)
        return;
    ::sendto(m_descriptor, bytes.constData(), size_t(bytes.size()), 0, sender, socklen_t(length));
}

void DiscoveryResponder::readPending()
{
    Batch& batch = *m_batch;
    for (int taken = 0; taken < datagramsPerWakeUp && m_descriptor >= 0;) {
        for (int i = 0; i < Batch::size; ++i) {
            batch.received.at(i).msg_hdr.msg_name = &batch.senders.at(i);
            batch.received.at(i).msg_hdr.msg_namelen = sizeof(sockaddr_storage);
        }
        // Until none is waiting: the senders answered meanwhile ask again sooner than poll() comes round.
        const int got = ::recvmmsg(m_descriptor, batch.received.data(), Batch::size, MSG_DONTWAIT, nullptr);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        taken += got;

        m_lines.resize(0);
        std::unique_lock lock(m_mutex);
        Verdicts verdicts;
        // A copy: the owner's thread may make a new reply once the lock is let go.
        QByteArray answer;
        bool asked = false;
        int replies = 0;
        for (int i = 0; i < got; ++i) {
            const msghdr& header = batch.received.at(i).msg_hdr;
            sockaddr_storage& from = batch.senders.at(i);
            const QByteArrayView data(static_cast<const char*>(header.msg_iov->iov_base),
                                      qsizetype(batch.received.at(i).msg_len));
            std::array<char, 16> text{};
            QByteArray other;
            std::optional<QByteArrayView> host;
            quint16 port = 0;
            const bool known = header.msg_namelen > 0 && (from.ss_family == AF_INET || from.ss_family == AF_INET6);
            if (known) {
                host = senderText(from, text, other);
                port = senderPort(from);
            }
            const auto* sender = known ? reinterpret_cast<const sockaddr*>(&from) : nullptr;
            if (!consider(data, host, port, sender, header.msg_namelen, m_lines, verdicts))
                continue;
            // Every request of a batch was queued before the first is answered: they all get the same reply.
            if (!asked) {
                if (const QByteArray* made = reply(m_lines))
                    answer = *made;
                asked = true;
            }
            if (answer.isEmpty() || !sender || port == 0)
                continue;
            msghdr& out = batch.replies.at(replies++).msg_hdr;
            out.msg_name = &from;
            out.msg_namelen = header.msg_namelen;
            out.msg_iov = &batch.reply;
            out.msg_iovlen = 1;
        }
        lock.unlock();
        writeLines(m_lines, true);
        if (!answer.isEmpty())
            batch.reply = {const_cast<char*>(answer.constData()), size_t(answer.size())};
        for (int sent = 0; sent < replies && m_descriptor >= 0;) {
            const int done = ::sendmmsg(m_descriptor, batch.replies.data() + sent, unsigned(replies - sent), 0);
            if (done > 0)
                sent += done;
            else if (errno != EINTR)
                ++sent; // a reply that cannot be sent is not noticed; the ones after it still go
        }
    }
}

bool DiscoveryResponder::consider(QByteArrayView data, std::optional<QByteArrayView> host, std::optional<quint16> port,
                                  const sockaddr* to, unsigned toLength, QByteArray& lines, Verdicts& verdicts)
{
    // The sender of a datagram is easily forged: a reply off our networks could be aimed at someone else.
    const bool refused = m_peerFilter && to && verdicts.refuses(m_peerFilter, to, toLength);
    appendLine(lines, data, host, port, refused);
    // Valid UTF-8 decodes to "tarnova:list" from these bytes and no others, so the bytes decide.
    return !refused && data == QByteArrayView(discoveryRequest);
}

void DiscoveryResponder::writeLines(const QByteArray& lines, bool serving)
{
    if (lines.isEmpty())
        return;
    if (m_toStandardOutput) {
        platform::writeDiagnosticLines(lines);
        return;
    }
    if (serving) {
        QMetaObject::invokeMethod(
            this, [this, lines] { writeLines(lines, false); }, Qt::QueuedConnection);
        return;
    }
    for (qsizetype at = 0; at < lines.size();) {
        const qsizetype end = lines.indexOf('\n', at);
        m_diagnostic(QString::fromUtf8(lines.constData() + at, end - at));
        at = end + 1;
    }
}

const QByteArray* DiscoveryResponder::reply(QByteArray& lines)
{
    const std::optional<SharedPrinter>& printer = m_printer;
    if (!printer)
        return nullptr;
    const QString& computer = computerName();
    if (m_reply.isEmpty() || *printer != m_replyPrinter || computer != m_replyComputer) {
        const DiscoveryReply made = discoveryReply(printer->name, computer, printer->queueName);
        m_reply = made.bytes;
        m_replyPrinter = *printer;
        m_replyComputer = computer;
        // Said once for each name that is too long, not for every request.
        if (made.isCut())
            lines.append(cutLine(made).toUtf8()).append('\n');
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
