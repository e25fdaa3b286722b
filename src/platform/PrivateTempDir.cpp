// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PrivateTempDir.h"

#include "platform/Diagnostics.h"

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

Outcome<QString> refused(int error, const QString& why)
{
    return {std::nullopt, Failure{error, why}};
}

// What stands at `dir`, seen by lstat so that a planted symlink is seen as one and never followed.
std::optional<Failure> notPrivate(const QString& dir)
{
    struct stat st
    {};
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0) {
        const int error = errno;
        return Failure{error, QStringLiteral("%1: %2").arg(dir, errorText(error))};
    }
    if (S_ISLNK(st.st_mode))
        return Failure{ELOOP, QStringLiteral("%1 is a symlink, not followed").arg(dir)};
    if (!S_ISDIR(st.st_mode))
        return Failure{ENOTDIR, QStringLiteral("%1 is not a folder").arg(dir)};
    if (st.st_uid != ::getuid())
        return Failure{EPERM, QStringLiteral("%1 belongs to another user").arg(dir)};
    if ((st.st_mode & 0077) != 0)
        return Failure{
            EACCES,
            QStringLiteral("%1 is open to others (mode %2)").arg(dir).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))};
    return std::nullopt;
}

// Makes `dir` private when missing; a folder someone else made meanwhile counts as there already.
std::optional<Failure> makeFolder(const QString& dir, bool* made)
{
    *made = ::mkdir(QFile::encodeName(dir).constData(), 0700) == 0;
    if (*made || errno == EEXIST)
        return std::nullopt;
    const int error = errno;
    return Failure{error, QStringLiteral("%1 cannot be made: %2").arg(dir, errorText(error))};
}

// The missing parents of `dir`, outermost first, each made private and checked; those already there are the user's
// own business (a ~/.local on another disk through a symlink is fine).
std::optional<Failure> makeParents(const QString& dir)
{
    const QString parent = QFileInfo(dir).absolutePath();
    struct stat st
    {};
    if (parent == dir || ::stat(QFile::encodeName(parent).constData(), &st) == 0)
        return std::nullopt;
    if (auto failed = makeParents(parent))
        return failed;
    bool made = false;
    if (auto failed = makeFolder(parent, &made))
        return failed;
    return made ? notPrivate(parent) : std::nullopt;
}

} // namespace

Outcome<QString> makePrivateFolder(const QString& dir, bool withParents)
{
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        return refused(EINVAL, QStringLiteral("%1 is not an absolute path").arg(dir));
    const QString clean = QDir::cleanPath(dir);
    if (withParents) {
        if (auto failed = makeParents(clean))
            return {std::nullopt, failed};
    }
    bool made = false;
    if (auto failed = makeFolder(clean, &made))
        return {std::nullopt, failed};
    if (auto failed = notPrivate(clean))
        return {std::nullopt, failed};
    return {clean + QLatin1Char('/'), std::nullopt};
}

std::optional<QString> privateFolder(const QString& dir, bool withParents)
{
    return makePrivateFolder(dir, withParents).value;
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

Outcome<QString> privateStateDir(const QString& stateHome)
{
    QString state = stateHome.isEmpty() ? absoluteEnvironmentFolder("XDG_STATE_HOME") : stateHome;
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    if (!QDir::isAbsolutePath(state))
        return refused(EINVAL, QStringLiteral("%1 is not an absolute path").arg(state));
    return makePrivateFolder(QDir(state).absoluteFilePath(QStringLiteral("Tarnova")), true);
}

std::optional<QString> privateKeptDir(const QString& stateHome)
{
    // The state folder first, by itself: a symlink there would otherwise be followed on the way to its kept folder.
    const Outcome<QString> state = privateStateDir(stateHome);
    if (!state.succeeded())
        return std::nullopt;
    return privateFolder(*state.value + QStringLiteral("kept"));
}

} // namespace platform
