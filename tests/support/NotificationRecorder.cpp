// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/NotificationRecorder.h"

namespace {

// Acts as a notification server on a bus connection of its own. After own(), incoming calls reach
// Notify(), which appends to `received` and returns a fresh id; click() and invoke() look that id
// up by index and send it back in ActionInvoked. The list and the id counter survive release(), so
// a later own() carries on from them.
const QString serverName = QStringLiteral("org.freedesktop.Notifications");

} // namespace

// The object's address makes the name unique among live recorders, since connectToBus() would hand
// back an existing connection of the same name.
NotificationRecorder::NotificationRecorder(const QString& busAddress)
    : m_connectionName(QStringLiteral("recorder-%1").arg(quintptr(this), 0, 16)),
      m_bus(QDBusConnection::connectToBus(busAddress, m_connectionName))
{}

NotificationRecorder::~NotificationRecorder()
{
    release();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool NotificationRecorder::own()
{
    if (!m_bus.isConnected())
        return false;
    // The object is exported before the name is claimed, so a client that sees the name appear
    // finds something to call.
    m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    return m_bus.registerService(serverName);
}

void NotificationRecorder::release()
{
    if (!m_bus.isConnected())
        return;
    m_bus.unregisterService(serverName);
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

QStringList NotificationRecorder::summaries() const
{
    QStringList texts;
    for (const Received& notification : received)
        texts.append(notification.summary);
    return texts;
}

uint NotificationRecorder::Notify(const QString& appName, uint, const QString& appIcon, const QString& summary,
                                  const QString& body, const QStringList& actions, const QVariantMap& hints, int)
{
    if (refusing) {
        // Sending the error marks the reply as already handled, so the 0 returned below does not
        // go out. A refused notification is not recorded and uses up no id.
        sendErrorReply(QStringLiteral("org.freedesktop.Notifications.Error.Refused"), QStringLiteral("not now"));
        return 0;
    }
    // Ids start at 1. The replaced id is ignored, so an update is recorded as a further entry. The
    // values follow the field order of Received, where hints come before actions.
    received.append({appName, appIcon, summary, body, hints, actions, ++m_lastId});
    return m_lastId;
}

QStringList NotificationRecorder::GetCapabilities()
{
    return {QStringLiteral("body")};
}

QString NotificationRecorder::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("Tarnova tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("recorder");
}

void NotificationRecorder::CloseNotification(uint) {}

void NotificationRecorder::click(int index)
{
    invoke(index, QStringLiteral("default"));
}

void NotificationRecorder::invoke(int index, const QString& action)
{
    // The index must lie within `received`, as at() does no recovery.
    emit ActionInvoked(received.at(index).id, action);
}
