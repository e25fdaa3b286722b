// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zeroconf {

// How a raw-socket printer announces itself; print dialogs list services of this type.
inline constexpr const char* printerServiceType = "_pdl-datastream._tcp";
// A DNS label, and so a service instance name, holds at most this many bytes.
inline constexpr qsizetype instanceNameLimit = 63;
// One string of a TXT record holds at most this many bytes.
inline constexpr qsizetype txtStringLimit = 255;

// What is announced: an instance of the printer service type on every interface and address family.
struct Service
{
    QString name; // the instance name Avahi is asked for first
    quint16 port = 0;
    QList<QByteArray> txt;

    bool operator==(const Service&) const = default;
};

// The longest prefix of `text` whose UTF-8 form has at most `limit` bytes and that ends between two characters.
QByteArray utf8Prefix(const QString& text, qsizetype limit);

// "printer @ computer", at most 63 bytes: the printer's name is cut first (to one character at the least), then the
// computer's, each between characters. Without a computer name, the printer's name alone; without a printer name, the
// computer's alone. ASCII control characters are left out of both.
QString instanceName(const QString& printerName, const QString& computerName);

// The values of an IEEE 1284 device ID that a printer dialog uses; empty when the ID has none.
struct DeviceId
{
    QString manufacturer; // MFG or MANUFACTURER
    QString model;        // MDL or MODEL
    QString commandSet;   // CMD or COMMAND SET

    bool operator==(const DeviceId&) const = default;
};

DeviceId parseDeviceId(const QString& deviceId);

// The MIME types of the page description languages that a command set names, comma-separated, for those known.
QString pdlList(const QString& commandSet);

// The TXT record of the announcement, one "key=value" string each, as UTF-8 of at most 255 bytes.
QList<QByteArray> txtRecord(const QString& printerName, const QString& deviceId, const QString& computerName);

// The announcement of the shared printer: its instance name and TXT record, on `port`.
Service printerService(const QString& printerName, const QString& deviceId, const QString& computerName, quint16 port);

// What the last page of the setup wizard adds when the printer is announced under `instanceName`.
QString dialogInstructions(const QString& instanceName);

} // namespace zeroconf
