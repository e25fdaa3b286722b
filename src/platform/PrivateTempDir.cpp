// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PrivateTempDir.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// An environment folder only counts when absolute: a relative one would land in whatever folder we started in.
QString absoluteEnvironmentFolder(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : QString();
}

bool makeParents(const QString& dir)
{
    const QString parent = QFileInfo(dir).absolutePath();
    struct stat st
    {};
    if (parent == dir || ::stat(QFile::encodeName(parent).constData(), &st) == 0)
        return true;
    if (!makeParents(parent))
        return false;
    return ::mkdir(QFile::encodeName(parent).constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

std::optional<QString> privateFolder(const QString& dir, bool withParents)
{
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        return std::nullopt;
    const QString clean = QDir::cleanPath(dir);
    const QByteArray native = QFile::encodeName(clean);
    if (withParents && !makeParents(clean))
        return std::nullopt;
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;

    // lstat, so a planted symlink is seen as one and never followed.
    struct stat st
    {};
    if (::lstat(native.constData(), &st) != 0)
        return std::nullopt;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0)
        return std::nullopt;
    return clean + QLatin1Char('/');
}

std::optional<QString> privateTempDir(const QString& base)
{
    const QString root = base.isEmpty() ? QDir::tempPath() : base;
    if (!QDir::isAbsolutePath(root))
        return std::nullopt;
    return privateFolder(QDir(root).absoluteFilePath(QStringLiteral("tarnova-%1").arg(::getuid())));
}

std::optional<QString> privateSpoolDir(const QString& tempBase, const QString& runtimeDir)
{
    if (auto dir = privateTempDir(tempBase))
        return dir;
    const QString runtime = runtimeDir.isEmpty() ? absoluteEnvironmentFolder("XDG_RUNTIME_DIR") : runtimeDir;
    if (!QDir::isAbsolutePath(runtime))
        return std::nullopt;
    return privateFolder(QDir(runtime).absoluteFilePath(QStringLiteral("tarnova")));
}

std::optional<QString> privateKeptDir(const QString& stateHome)
{
    QString state = stateHome.isEmpty() ? absoluteEnvironmentFolder("XDG_STATE_HOME") : stateHome;
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    if (!QDir::isAbsolutePath(state))
        return std::nullopt;
    return privateFolder(QDir(state).absoluteFilePath(QStringLiteral("Tarnova/kept")), true);
}

} // namespace platform
