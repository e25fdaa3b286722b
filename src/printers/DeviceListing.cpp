// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/DeviceListing.h"

#include "printers/Names.h"

namespace printers {

namespace {

// The text after the first `key` in the line up to the next ";", without full stops.
QString deviceIdValue(const QString& line, QLatin1String key)
{
    const qsizetype start = line.indexOf(key);
    if (start < 0)
        return {};
    const qsizetype from = start + key.size();
    const qsizetype end = line.indexOf(QLatin1Char(';'), from);
    QString value = line.mid(from, end < 0 ? -1 : end - from);
    value.remove(QLatin1Char('.'));
    return value;
}

} // namespace

QList<ListedDevice> parseDeviceListing(const std::optional<QString>& output)
{
    QList<ListedDevice> devices;
    if (!output)
        return devices;
    // Only the line feed ends a line: a carriage return stays part of it.
    for (const QString& line : output->split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1String("DEBUG:")))
            continue;
        // class uri "make and model" "info" "device id" "location"
        const QStringList quoted = line.split(QLatin1Char('"'));
        const QStringList words = line.split(QLatin1Char(' '));
        if (quoted.size() < 4 || words.size() < 2)
            continue;
        QString name = quoted.at(3);
        if (name.isEmpty() || name == QLatin1String("Unknown")) {
            name = (deviceIdValue(line, QLatin1String("MFG:")) + QLatin1Char(' ') +
                    deviceIdValue(line, QLatin1String("MDL:")))
                       .trimmed();
        }
        devices.append({name, words.at(1), internalNameFor(name)});
    }
    return devices;
}

QHash<QString, QString> deviceIdsOfListing(const std::optional<QString>& output)
{
    QHash<QString, QString> ids;
    if (!output)
        return ids;
    for (const QString& line : output->split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("DEBUG:")))
            continue;
        const QStringList quoted = line.split(QLatin1Char('"'));
        const QStringList words = line.split(QLatin1Char(' '));
        const QString id = quoted.value(5);
        if (words.size() >= 2 && !id.isEmpty())
            ids.insert(words.at(1), id);
    }
    return ids;
}

} // namespace printers
