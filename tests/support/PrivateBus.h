// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A D-Bus daemon of the session kind that the test starts with a configuration of its own, on a socket in a temporary
// folder, and stops by its PID. It starts services on demand only from `serviceDir`, when one is given.
class PrivateBus
{
public:
    enum class Kind {
        Session,
        // Stands in for the system bus: every user may connect, as the scheduler's notifier runs as another.
        System,
    };

    explicit PrivateBus(Kind kind = Kind::Session) : m_kind(kind) {}
    ~PrivateBus() { stop(); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts the daemon and waits until it takes connections; false with a reason in error() otherwise.
    bool start(const QString& serviceDir = QString());
    void stop();
    QString error() const { return m_error; }
    // Its address, as DBUS_SESSION_BUS_ADDRESS would name it; the same for a daemon started again.
    QString address() const { return m_address; }
    // The daemon's process, 0 when it is not running.
    qint64 processId() const { return m_daemon.processId(); }
    // Its socket, named "bus" as a session's bus is in its runtime folder.
    QString socketPath() const { return m_dir.filePath(QStringLiteral("bus")); }

private:
    Kind m_kind;
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};
