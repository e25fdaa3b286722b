// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BusConnection.h"

#include <QDBusConnection>
#include <QPointer>
#include <QThread>

namespace platform {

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

} // namespace platform
