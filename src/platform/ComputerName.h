// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QSocketNotifier;

namespace platform {

// The name the user gave this computer: PRETTY_HOSTNAME from `machineInfoFile`, else the host name.
QString computerName(const QString& machineInfoFile);

// The PRETTY_HOSTNAME value of a machine-info text, unquoted; empty when there is none.
QString prettyHostName(const QString& machineInfo);

// Says when the computer's name may have changed, with nothing running in between: the machine-info file written,
// made, replaced or removed (it is often absent and is replaced by rename, so its folder is watched too), or the
// kernel's host name set.
class ComputerNameWatch : public QObject
{
    Q_OBJECT

public:
    explicit ComputerNameWatch(const QString& machineInfoFile, QObject* parent = nullptr);
    ~ComputerNameWatch() override;

signals:
    void mayHaveChanged();

private:
    void watchFile();

    QString m_file;
    QFileSystemWatcher* m_watcher = nullptr;
    QSocketNotifier* m_hostName = nullptr;
    int m_hostNameFd = -1;
};

} // namespace platform
