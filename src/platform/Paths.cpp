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
    // Refused, it leaves the recent jobs in memory and the kept jobs in the spool, never through a planted link.
    const Outcome<QString> state = privateStateDir();
    if (state.succeeded()) {
        paths.keptDir = privateFolder(*state.value + QStringLiteral("kept")).value_or(QString());
        paths.recentJobsFile = *state.value + QStringLiteral("recent-jobs.json");
    } else {
        paths.stateRefused = state.error.value_or(Failure{}).message.value_or(QStringLiteral("refused"));
    }
    paths.settingsFile = configHome() + QStringLiteral("/Tarnova/Tarnova.conf");
    paths.vendorBackend = QString::fromLatin1(fixed::vendorBackend);
    paths.installedBackend = QString::fromLatin1(fixed::installedBackend);
    paths.carriedBackend = carriedBackendFor(applicationFilePath);
    paths.autostartDir = configHome() + QStringLiteral("/autostart");
    paths.machineInfo = QString::fromLatin1(fixed::machineInfo);
    return paths;
}

} // namespace platform
