// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LocalSockets.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Whether one row of the table, trimmed, is a listening socket bound to `wanted`.
bool rowListensOn(const QByteArray& row, const QByteArray& wanted)
{
    constexpr unsigned acceptConnections = 0x10000;
    constexpr int flagsColumn = 3;
    constexpr int columnsBeforePath = 7;
    qsizetype at = 0;
    QByteArray flags;
    for (int column = 0; column < columnsBeforePath; ++column) {
        while (at < row.size() && isBlank(row.at(at)))
            ++at;
        const qsizetype start = at;
        while (at < row.size() && !isBlank(row.at(at)))
            ++at;
        if (at == start)
            return false;
        if (column == flagsColumn)
            flags = row.sliced(start, at - start);
    }
    const qsizetype afterColumns = at;
    while (at < row.size() && isBlank(row.at(at)))
        ++at;
    if (at == afterColumns || row.sliced(at) != wanted)
        return false;
    bool ok = false;
    const unsigned value = flags.toUInt(&ok, 16);
    return ok && (value & acceptConnections) != 0;
}

} // namespace

bool listenedOn(const QString& path)
{
#ifdef Q_OS_LINUX
    // "Num RefCount Protocol Flags Type St Inode Path" per socket; a listening one has __SO_ACCEPTCON in its flags.
    // The path may hold blanks: it is whatever follows the seventh column. Read by hand: a regular expression here
    // would bring in its compiler and its machine code for good (about half a MiB resident), for one table.
    QFile table(QStringLiteral("/proc/net/unix"));
    if (table.open(QIODevice::ReadOnly)) {
        const QByteArray wanted = QFile::encodeName(path);
        // Its size reads as 0: read to the end rather than up to it.
        const QByteArray rows = table.readAll();
        for (QByteArray line : rows.split('\n')) {
            line = line.trimmed();
            if (line.endsWith(wanted) && rowListensOn(line, wanted))
                return true;
        }
        return false;
    }
#endif
    return QFileInfo::exists(path);
}

} // namespace platform
