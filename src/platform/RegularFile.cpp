// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegularFile.h"

#include "platform/Diagnostics.h"

#include <QFile>

#include <algorithm>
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

} // namespace

Outcome<int> openRegularFile(const QString& path)
{
    // Non-blocking, so that opening a FIFO returns at once; the check below turns it away.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {std::nullopt, failure(errno)};
    struct stat st
    {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (st.st_uid != ::getuid())
        error = EPERM;
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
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
    if (::fstat(fd, &st) != 0 || st.st_size > maxBytes) {
        const int error = st.st_size > maxBytes ? EFBIG : errno;
        ::close(fd);
        return {std::nullopt, failure(error)};
    }
    // Read to the limit and one byte beyond, so that a file that grew meanwhile is still caught.
    const qsizetype limit = qsizetype(maxBytes) + 1;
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
        return {std::nullopt, failure(EFBIG)};
    content.truncate(have);
    return {content, std::nullopt};
}

} // namespace platform
