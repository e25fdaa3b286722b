// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Discovery.h"

#include <QStringDecoder>

namespace net {

std::optional<QString> decodeUtf8(const QByteArray& payload)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(payload);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QByteArray discoveryReply(const QString& printerName, const QString& computerName, const QString& queueName)
{
    return (QStringLiteral("tarnova:") + printerName + QLatin1Char('@') + computerName + QLatin1Char('|') + queueName +
            QLatin1Char(';'))
        .toUtf8();
}

QString hostText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    return address.toString();
}

} // namespace net
