// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PrivateFile.h"

#include "platform/Diagnostics.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Failure failure(int error)
{
    return Failure{error, errorText(error)};
}

// Opens `folder` itself, never what a symlink there points to.
Outcome<int> openFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return {fd, std::nullopt};
    const int error = errno;
    struct stat st
    {};
    // Linux says ENOTDIR for a symlink to a folder, as O_DIRECTORY is checked first.
    if ((error == ELOOP || error == ENOTDIR) && ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return {std::nullopt, Failure{ELOOP, QStringLiteral("%1 is a symlink, not followed").arg(folder)}};
    return {std::nullopt, failure(error)};
}

// A name no one guesses ahead, hidden from a listing, that tells what it was for should it ever stay behind.
QByteArray unfinishedName(const QString& name)
{
    return QFile::encodeName(
        QStringLiteral(".%1.%2").arg(name).arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
}

int writeAll(int fd, QByteArrayView content)
{
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t wrote = ::write(fd, content.data() + done, size_t(content.size() - done));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += wrote;
    }
    return 0;
}

} // namespace

Outcome<bool> replacePrivateFile(const QString& path, QByteArrayView content)
{
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    // Everything below goes through the folder opened once, so that a folder swapped meanwhile is not written to.
    const Outcome<int> opened = openFolder(info.absolutePath());
    if (!opened.succeeded())
        return {std::nullopt, opened.error};
    const int dir = *opened.value;

    QByteArray unfinished;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        unfinished = unfinishedName(info.fileName());
        fd = ::openat(dir, unfinished.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        ::close(dir);
        return {std::nullopt, failure(error)};
    }
    // The umask may have taken bits off 0600.
    int error = ::fchmod(fd, 0600) != 0 ? errno : writeAll(fd, content);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::renameat(dir, unfinished.constData(), dir, name.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlinkat(dir, unfinished.constData(), 0);
    else
        ::fsync(dir);
    ::close(dir);
    if (error != 0)
        return {std::nullopt, failure(error)};
    return {true, std::nullopt};
}

} // namespace platform
