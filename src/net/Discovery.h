// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <optional>

namespace net {

inline constexpr QByteArrayView discoveryRequest("tarnova:list");

// The payload as UTF-8 text; absent when it is not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& payload);

// The most a UDP datagram carries over IPv4, the smaller of the two families.
inline constexpr qsizetype largestDiscoveryReply = 65507;

struct DiscoveryReply
{
    QByteArray bytes;
    // The UTF-8 bytes of each name, whole and as the reply carries them.
    qsizetype printerNameBytes = 0;
    qsizetype sentPrinterNameBytes = 0;
    qsizetype computerNameBytes = 0;
    qsizetype sentComputerNameBytes = 0;

    bool isCut() const { return sentPrinterNameBytes < printerNameBytes || sentComputerNameBytes < computerNameBytes; }
};

// The reply that names the shared printer: "tarnova:" name "@" computer "|" queue ";", as UTF-8. When it would be
// longer than `limit`, the printer's name is cut between characters, then the computer's, so that it fits and still
// ends with the queue.
DiscoveryReply discoveryReply(const QString& printerName, const QString& computerName, const QString& queueName,
                              qsizetype limit = largestDiscoveryReply);

// An address as a client would write it; IPv4 peers of a dual-stack socket arrive mapped into IPv6.
QString hostText(const QHostAddress& address);

} // namespace net
