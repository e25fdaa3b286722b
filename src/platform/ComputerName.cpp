// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ComputerName.h"

#include <QFile>
#include <QSysInfo>

namespace platform {

QString prettyHostName(const QString& machineInfo)
{
    const QString key = QStringLiteral("PRETTY_HOSTNAME=");
    const auto lines = QStringView(machineInfo).split(QLatin1Char('\n'));
    for (QStringView line : lines) {
        line = line.trimmed();
        if (!line.startsWith(key))
            continue;
        QStringView value = line.mid(key.size());
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // machine-info uses shell-style escapes for quotes and backslashes.
        QString unescaped;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == u'\\' && i + 1 < value.size())
                ++i;
            unescaped += value[i];
        }
        return unescaped;
    }
    return {};
}

QString computerName(const QString& machineInfoFile)
{
    QFile file(machineInfoFile);
    if (file.open(QIODevice::ReadOnly)) {
        QString pretty = prettyHostName(QString::fromUtf8(file.readAll()));
        if (!pretty.isEmpty())
            return pretty;
    }
    return QSysInfo::machineHostName();
}

} // namespace platform
