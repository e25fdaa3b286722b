// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"

#include "platform/PlatformPaths.h"
#include "platform/PrivateTempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {

QString configHome()
{
    QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

// Qt 6.4 has no state location: the same rule as the kept jobs' folder.
QString stateHome()
{
    QString xdg = qEnvironmentVariable("XDG_STATE_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.local/state");
}

// Installed as <prefix>/bin/tarnova with the backend in <prefix>/lib/tarnova/vusb; in the build tree the two sit side
// by side.
QString carriedBackendFor(const QString& applicationFilePath)
{
    const QDir binDir = QFileInfo(applicationFilePath).absoluteDir();
    const QString installed = binDir.absoluteFilePath(QStringLiteral("../lib/tarnova/vusb"));
    if (binDir.dirName() == QLatin1String("bin") && QFileInfo::exists(installed))
        return QDir::cleanPath(installed);
    return binDir.absoluteFilePath(QStringLiteral("vusb"));
}

} // namespace

Paths Paths::standard(const QString& applicationFilePath)
{
    Paths paths;
    paths.tempDir = privateSpoolDir().value_or(QString());
    paths.keptDir = privateKeptDir().value_or(QString());
    paths.recentJobsFile = stateHome() + QStringLiteral("/Tarnova/recent-jobs.json");
    paths.settingsFile = configHome() + QStringLiteral("/Tarnova/Tarnova.conf");
    paths.vendorBackend = QString::fromLatin1(fixed::vendorBackend);
    paths.installedBackend = QString::fromLatin1(fixed::installedBackend);
    paths.carriedBackend = carriedBackendFor(applicationFilePath);
    paths.autostartDir = configHome() + QStringLiteral("/autostart");
    paths.machineInfo = QString::fromLatin1(fixed::machineInfo);
    return paths;
}

} // namespace platform
