// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BusConnection.h"

#include <QDBusConnection>
#include <QPointer>
#include <QThread>

namespace platform {

// Opens a named D-Bus connection on a short-lived thread and finishes on the thread that called.
// The QThread object is the receiver of its own finished signal, so the handler runs in the
// caller's event loop even when context is gone, and can then close the connection.
void connectToBusInBackground(const QString& name, std::function<void()> connect, QObject* context,
                              std::function<void()> connected)
{
    QThread* thread = QThread::create(std::move(connect));
    QPointer<QObject> alive(context);
    QObject::connect(thread, &QThread::finished, thread, [alive, thread, name, connected = std::move(connected)] {
        thread->deleteLater();
        if (alive)
            connected();
        else
            QDBusConnection::disconnectFromBus(name);
    });
    thread->start();
}

void connectToSystemBusInBackground(const QString& name, const std::optional<QString>& address, QObject* context,
                                    std::function<void()> connected)
{
    connectToBusInBackground(
        name,
        [address, name] {
            // QtDBus keeps the connection under its name, so the returned object can be dropped
            // here.
            if (address)
                QDBusConnection::connectToBus(*address, name);
            else
                QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
        },
        context, std::move(connected));
}

} // namespace platform
