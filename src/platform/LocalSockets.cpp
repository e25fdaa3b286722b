// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LocalSockets.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace platform {

bool listenedOn(const QString& path)
{
#ifdef Q_OS_LINUX
    // "Num RefCount Protocol Flags Type St Inode Path" per socket; a listening one has __SO_ACCEPTCON in its flags.
    QFile table(QStringLiteral("/proc/net/unix"));
    if (table.open(QIODevice::ReadOnly)) {
        constexpr unsigned acceptConnections = 0x10000;
        // The path may hold blanks: it is whatever follows the seventh column.
        static const QRegularExpression row(QStringLiteral(R"(^\S+\s+\S+\s+\S+\s+(\S+)\s+\S+\s+\S+\s+\S+\s+(.+)$)"));
        const QByteArray wanted = QFile::encodeName(path);
        // Its size reads as 0: read to the end rather than up to it.
        const QByteArray rows = table.readAll();
        for (QByteArray line : rows.split('\n')) {
            line = line.trimmed();
            if (!line.endsWith(wanted))
                continue;
            const QRegularExpressionMatch match = row.match(QString::fromLocal8Bit(line));
            if (match.hasMatch() && match.captured(2) == path &&
                (match.captured(1).toUInt(nullptr, 16) & acceptConnections) != 0)
                return true;
        }
        return false;
    }
#endif
    return QFileInfo::exists(path);
}

} // namespace platform
