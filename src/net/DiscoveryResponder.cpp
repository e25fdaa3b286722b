#include "net/DiscoveryResponder.h"

#include "net/Discovery.h"
#include "platform/Diagnostics.h"

#include <QByteArrayView>
#include <QUdpSocket>

namespace net {

namespace {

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
    : QObject(parent), m_computerName(std::move(computerName)), m_diagnostic(std::move(diagnostic)),
      m_nameRefresh(nameRefresh), m_socket(new QUdpSocket(this))
{
    if (!m_diagnostic)
        m_diagnostic = platform::writeDiagnosticLine;
    connect(m_socket, &QUdpSocket::readyRead, this, &DiscoveryResponder::readPending);
}

bool DiscoveryResponder::bind(quint16 port)
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->close();
    if (m_socket->bind(QHostAddress::Any, port, QUdpSocket::DontShareAddress))
        return true;
    m_diagnostic(QStringLiteral("UDP port %1: %2: discovery requests will not be answered")
                     .arg(port)
                     .arg(m_socket->errorString()));
    return false;
}

quint16 DiscoveryResponder::port() const
{
    return m_socket->state() == QAbstractSocket::BoundState ? m_socket->localPort() : 0;
}

void DiscoveryResponder::setPrinterSource(std::function<std::optional<SharedPrinter>()> source)
{
    m_printerSource = std::move(source);
}

void DiscoveryResponder::parseData(const QByteArray& data, const std::optional<QString>& fromHost,
                                   std::optional<quint16> port)
{
    respond(data, fromHost, fromHost ? QHostAddress(*fromHost) : QHostAddress(), port);
}

void DiscoveryResponder::readPending()
{
    while (m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        if (size < 0)
            break;
        // One buffer for every datagram: it grows to the largest seen and is never given back.
        if (m_buffer.size() < size)
            m_buffer.resize(size);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = m_socket->readDatagram(m_buffer.data(), size, &sender, &senderPort);
        if (read < 0)
            break;
        std::optional<QString> host;
        if (!sender.isNull())
            host = hostText(sender);
        respond(QByteArray::fromRawData(m_buffer.constData(), read), host, sender, senderPort);
    }
}

void DiscoveryResponder::respond(const QByteArray& data, const std::optional<QString>& fromHost, const QHostAddress& to,
                                 std::optional<quint16> port)
{
    writeLine(data, fromHost, port);

    // Valid UTF-8 decodes to "tarnova:list" from these bytes and no others, so the bytes decide.
    if (QByteArrayView(data) != QByteArrayView(discoveryRequest))
        return;
    const QByteArray* bytes = reply();
    if (!bytes || !fromHost || to.isNull() || !port || *port == 0)
        return;
    m_socket->writeDatagram(*bytes, to, *port);
}

void DiscoveryResponder::writeLine(const QByteArray& data, const std::optional<QString>& fromHost,
                                   std::optional<quint16> port) const
{
    QString line;
    const bool cut = data.size() > shownBytes;
    if (data.isValidUtf8()) {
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
