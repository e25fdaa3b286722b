// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegularFile.h"

#include "platform/Diagnostics.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The system's texts for these say little about a file that is the wrong kind.
Failure failure(int error)
{
    switch (error) {
    case ELOOP:
        return Failure{error, QStringLiteral("a symlink, not followed")};
    case EINVAL:
        return Failure{error, QStringLiteral("not a regular file")};
    case EPERM:
        return Failure{error, QStringLiteral("a file of another user")};
    default:
        return Failure{error, errorText(error)};
    }
}

Failure tooLarge(qint64 maxBytes)
{
    return Failure{EFBIG, QStringLiteral("larger than %1 bytes").arg(maxBytes)};
}

// Why the open `fd` is not a regular file of this user's, or 0; it blocks again when it is one.
int notRegular(int fd)
{
    struct stat st
    {};
    if (::fstat(fd, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    if (st.st_uid != ::getuid())
        return EPERM;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return errno;
    return 0;
}

} // namespace

Outcome<int> openRegularFile(const QString& path)
{
    // Non-blocking, so that opening a FIFO returns at once; the check below turns it away.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {std::nullopt, failure(errno)};
    const int error = notRegular(fd);
    if (error != 0) {
        ::close(fd);
        return {std::nullopt, failure(error)};
    }
    return {fd, std::nullopt};
}

Outcome<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    const Outcome<int> opened = openRegularFile(path);
    if (!opened.succeeded())
        return {std::nullopt, opened.error};
    const int fd = *opened.value;
    struct stat st
    {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return {std::nullopt, failure(error)};
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return {std::nullopt, tooLarge(maxBytes)};
    }
    // Read to the limit and one byte beyond, so that a file that grew meanwhile is still caught.
    const qsizetype limit = qsizetype(std::min<qint64>(maxBytes, std::numeric_limits<qsizetype>::max() - 1)) + 1;
    QByteArray content(std::min<qsizetype>(qsizetype(st.st_size) + 1, limit), Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (have == content.size()) {
            if (have >= limit)
                break;
            content.resize(std::min(limit, have * 2));
        }
        const ssize_t got = ::read(fd, content.data() + have, size_t(content.size() - have));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return {std::nullopt, failure(error)};
        }
        have += got;
    }
    ::close(fd);
    if (have > maxBytes)
        return {std::nullopt, tooLarge(maxBytes)};
    content.truncate(have);
    return {content, std::nullopt};
}

} // namespace platform
