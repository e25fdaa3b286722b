// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A notification server of the test's own on a bus: while it owns org.freedesktop.Notifications it records every
// notification sent to it, as a desktop's server would show them. Its calls arrive through the test's event loop.
class NotificationRecorder : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Received
    {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
        QStringList actions;
        uint id = 0;
    };

    explicit NotificationRecorder(const QString& busAddress);
    ~NotificationRecorder() override;

    // Takes the server's name; false when the bus refused it.
    bool own();
    // Gives the name up, as a server that quits.
    void release();

    QStringList summaries() const;
    // The user clicks notification `index` of those received, as the server tells the sender.
    void click(int index);
    // The user chooses the action named `action` of notification `index`.
    void invoke(int index, const QString& action);

    QList<Received> received;
    // Answers each notification with an error instead of showing it.
    bool refusing = false;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    void CloseNotification(uint id);

signals:
    void ActionInvoked(uint id, const QString& actionKey);

private:
    QString m_connectionName;
    QDBusConnection m_bus;
    uint m_lastId = 0;
};
