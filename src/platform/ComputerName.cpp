// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ComputerName.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QSysInfo>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

// Determines the computer's name for display and signals when it may have changed. computerName()
// prefers the PRETTY_HOSTNAME entry that prettyHostName() finds in the machine-info text and falls
// back to the system's host name. ComputerNameWatch follows the file, its folder and the kernel's
// host name; its signal carries no name, so a receiver has to call computerName() again.
QString prettyHostName(const QString& machineInfo)
{
    const QString key = QStringLiteral("PRETTY_HOSTNAME=");
    const auto lines = QStringView(machineInfo).split(QLatin1Char('\n'));
    for (QStringView line : lines) {
        line = line.trimmed();
        if (!line.startsWith(key))
            continue;
        QStringView value = line.mid(key.size());
        // Quotes come off only as a matching pair; the size check keeps a single quote character
        // from counting as both ends.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // machine-info uses shell-style escapes for quotes and backslashes.
        QString unescaped;
        for (qsizetype i = 0; i < value.size(); ++i) {
            // The backslash is dropped and the character after it taken as it is, so Bob\'s
            // becomes Bob's. One at the very end stays.
            if (value[i] == u'\\' && i + 1 < value.size())
                ++i;
            unescaped += value[i];
        }
        return unescaped;
    }
    return {};
}

QString computerName(const QString& machineInfoFile)
{
    QFile file(machineInfoFile);
    if (file.open(QIODevice::ReadOnly)) {
        QString pretty = prettyHostName(QString::fromUtf8(file.readAll()));
        // An empty entry counts like a missing file.
        if (!pretty.isEmpty())
            return pretty;
    }
    return QSysInfo::machineHostName();
}

ComputerNameWatch::ComputerNameWatch(const QString& machineInfoFile, QObject* parent)
    : QObject(parent), m_file(machineInfoFile), m_watcher(new QFileSystemWatcher(this))
{
    const QString folder = QFileInfo(machineInfoFile).absolutePath();
    // Watching the folder also catches a file that does not exist yet and is created later.
    if (QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    watchFile();
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        watchFile();
        emit mayHaveChanged();
    });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        watchFile();
        emit mayHaveChanged();
    });

    // The kernel marks this file with POLLPRI when the host name is set; poll() itself takes the mark off.
    m_hostNameFd = ::open("/proc/sys/kernel/hostname", O_RDONLY | O_CLOEXEC);
    if (m_hostNameFd >= 0) {
        // Exception is the notifier type that stands for POLLPRI.
        m_hostName = new QSocketNotifier(m_hostNameFd, QSocketNotifier::Exception, this);
        connect(m_hostName, &QSocketNotifier::activated, this, &ComputerNameWatch::mayHaveChanged);
    }
}

ComputerNameWatch::~ComputerNameWatch()
{
    // Deleted before the descriptor is closed; left to the parent's clean-up, the notifier would
    // still be watching a closed descriptor.
    delete m_hostName;
    if (m_hostNameFd >= 0)
        ::close(m_hostNameFd);
}

void ComputerNameWatch::watchFile()
{
    // A file replaced by rename drops out of the watch; the folder's signal brings it back.
    if (QFileInfo::exists(m_file) && !m_watcher->files().contains(m_file))
        m_watcher->addPath(m_file);
}

} // namespace platform
