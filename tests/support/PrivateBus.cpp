// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PrivateBus.h"

#include "support/TestProcess.h"

#include <QFile>
#include <QRegularExpression>

// Writes a one-off configuration into the temporary folder, runs dbus-daemon on it and takes the
// address from the first line the daemon prints. Each failure leaves its reason in m_error and
// returns false.
bool PrivateBus::start(const QString& serviceDir)
{
    // A second start() first ends the running daemon; the folder stays, so the new one listens on
    // the same socket path.
    stop();
    const QString socket = socketPath();
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("no folder for the bus");
        return false;
    }
    const QString services =
        serviceDir.isEmpty() ? QString() : QStringLiteral("<servicedir>%1</servicedir>").arg(serviceDir);
    // QTemporaryDir makes its folder for the owner alone, so the system kind widens it to 0755.
    const bool system = m_kind == Kind::System;
    // Others reach its socket only through a folder they may enter.
    if (system)
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // The three values go in with one arg() call, so a percent sign in a path is not taken for a
    // placeholder.
    file.write(QStringLiteral("<busconfig><type>%3</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>%2"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>")
                   .arg(socket, services, system ? QStringLiteral("system") : QStringLiteral("session"))
                   .toUtf8());
    // Closing flushes the text to disk before the daemon reads it.
    file.close();
    // It prints its address once it listens.
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With --nofork the daemon stays the child that m_daemon holds, so processId() and stop() act
    // on the right process.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                                   QStringLiteral("--config-file=") + config});
    if (!m_daemon.waitForStarted(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    // Waits for a whole line, not just some bytes; the loop ends when the daemon exits or is
    // silent for ten seconds.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    if (!m_daemon.canReadLine()) {
        m_error = QStringLiteral("dbus-daemon named no address");
        stop();
        return false;
    }
    // Without its guid, which each daemon makes anew: a client given the address reaches the next one too.
    m_address =
        QString::fromUtf8(m_daemon.readLine()).trimmed().remove(QRegularExpression(QStringLiteral(",guid=\\w+")));
    return true;
}

// Harmless when nothing runs, since stopProcess() then returns at once.
void PrivateBus::stop()
{
    stopProcess(m_daemon);
    m_address.clear();
}
