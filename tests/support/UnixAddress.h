// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <sys/socket.h>
#include <sys/un.h>

// The address of the local socket at `path`; false when the path does not fit.
inline bool unixAddress(const QString& path, sockaddr_un* address)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (native.size() >= qsizetype(sizeof(address->sun_path)))
        return false;
    std::copy(native.begin(), native.end(), address->sun_path);
    return true;
}
