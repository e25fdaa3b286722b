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

// The reply that names the shared printer: "tarnova:" name "@" computer "|" queue ";", as UTF-8.
QByteArray discoveryReply(const QString& printerName, const QString& computerName, const QString& queueName);

// An address as a client would write it; IPv4 peers of a dual-stack socket arrive mapped into IPv6.
QString hostText(const QHostAddress& address);

} // namespace net
