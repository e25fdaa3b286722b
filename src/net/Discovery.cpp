// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Discovery.h"

#include <QStringDecoder>

namespace net {

namespace {

// The longest prefix of UTF-8 `text` of at most `limit` bytes that ends between two characters.
qsizetype utf8Boundary(QByteArrayView text, qsizetype limit)
{
    if (text.size() <= limit)
        return text.size();
    // The byte at `cut` is the first one dropped; while it is a continuation byte, the cut would
    // split a character. For the bytes 61 C3 A9 and a limit of 2, A9 moves the cut back to 1,
    // where C3 starts a character, so one byte is kept.
    qsizetype cut = limit;
    while (cut > 0 && (uchar(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

std::optional<QString> decodeUtf8(const QByteArray& payload)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoding runs in this conversion to QString, so hasError() means something only
    // afterwards.
    QString text = decoder(payload);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

DiscoveryReply discoveryReply(const QString& printerName, const QString& computerName, const QString& queueName,
                              qsizetype limit)
{
    static constexpr QByteArrayView protocol("tarnova:");
    const QByteArray printer = printerName.toUtf8();
    const QByteArray computer = computerName.toUtf8();
    const QByteArray queue = queueName.toUtf8();
    // The queue and the separators always go: a client reads the queue from the end.
    const qsizetype fixed = protocol.size() + 1 + 1 + queue.size() + 1;
    // The computer name takes its room first, so the printer name is the first to shrink. With a
    // limit of 30, a one-byte queue and a ten-byte computer name, `fixed` is 12 and the printer
    // name gets 8 bytes. The floor of 0 keeps utf8Boundary from returning a negative length.
    const qsizetype computerKept = utf8Boundary(computer, qMax<qsizetype>(limit - fixed, 0));
    const qsizetype printerKept = utf8Boundary(printer, qMax<qsizetype>(limit - fixed - computerKept, 0));

    DiscoveryReply reply;
    reply.printerNameBytes = printer.size();
    reply.sentPrinterNameBytes = printerKept;
    reply.computerNameBytes = computer.size();
    reply.sentComputerNameBytes = computerKept;
    reply.bytes.reserve(fixed + printerKept + computerKept);
    reply.bytes.append(protocol)
        .append(printer.constData(), printerKept)
        .append('@')
        .append(computer.constData(), computerKept)
        .append('|')
        .append(queue)
        .append(';');
    return reply;
}

QString hostText(const QHostAddress& address)
{
    bool isV4 = false;
    // The flag tells success from failure, as 0 is also a valid IPv4 address.
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    return address.toString();
}

} // namespace net
