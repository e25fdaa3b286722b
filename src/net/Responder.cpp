// AppDelegate: the UDP discovery responder.

#include "app/AppDelegate.h"
#include "net/Discovery.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

// Keeps the diagnostic to one line whatever the datagram holds.
QString printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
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
    return out;
}

} // namespace

quint16 AppDelegate::discoveryPort() const
{
    return listSocket && listSocket->state() == QAbstractSocket::BoundState ? listSocket->localPort() : 0;
}

void AppDelegate::udpSocketDidReceive()
{
    while (listSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = listSocket->receiveDatagram();
        std::optional<QString> host;
        if (!datagram.senderAddress().isNull())
            host = net::hostText(datagram.senderAddress());
        const int port = datagram.senderPort();
        parseData(datagram.data(), host, port >= 0 ? std::optional<quint16>(quint16(port)) : std::optional<quint16>(0));
    }
}

void AppDelegate::parseData(const QByteArray& data, const std::optional<QString>& fromHost, std::optional<quint16> port)
{
    const QString computer = m_services.computerName();
    const std::optional<QString> text = net::decodeUtf8(data);

    diagnostic(QStringList{text ? printable(*text) : QStringLiteral("(not UTF-8)"),
                           fromHost.value_or(QStringLiteral("No Host")),
                           port ? QString::number(*port) : QStringLiteral("No Port")}
                   .join(QLatin1Char(' ')));

    if (!text || *text != QLatin1String(net::discoveryRequest) || !selectedPrinter)
        return;
    if (!fromHost || !listSocket)
        return;
    const QByteArray reply = net::discoveryReply(selectedPrinter->name, computer, selectedPrinter->internalName);
    listSocket->writeDatagram(reply, QHostAddress(*fromHost), *port);
}
