#include "platform/PrivateTempDir.h"

#include <QDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<QString> privateTempDir(const QString& base)
{
    const QString root = base.isEmpty() ? QDir::tempPath() : base;
    const QString dir = QDir(root).absoluteFilePath(QStringLiteral("tarnova-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(dir);

    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;

    // lstat, so a planted symlink is seen as one and never followed.
    struct stat st
    {};
    if (::lstat(native.constData(), &st) != 0)
        return std::nullopt;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0)
        return std::nullopt;
    return dir + QLatin1Char('/');
}

} // namespace platform
