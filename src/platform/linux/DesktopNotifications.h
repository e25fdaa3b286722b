// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

// Notifications through the notification server of the desktop session (org.freedesktop.Notifications on the session
// bus). The bus is reached from a thread of its own and every call is asynchronous; the server's name is watched, so
// one that starts or goes later is followed. What is shown before the bus has answered waits for it.
class DesktopNotifications final : public QObject, public Notifications
{
    Q_OBJECT

public:
    // `busAddress`: the session bus as the desktop session names it (DBUS_SESSION_BUS_ADDRESS, else
    // $XDG_RUNTIME_DIR/bus) when absent; none at all when empty.
    explicit DesktopNotifications(const std::optional<QString>& busAddress = std::nullopt,
                                  std::function<void(const QString&)> diagnostic = {}, QObject* parent = nullptr);
    ~DesktopNotifications() override;

    void show(const QString& summary, const QString& body, const QString& iconName) override;
    void showWithAction(const QString& summary, const QString& body, const QString& iconName, const QString& action,
                        const QString& label) override;
    bool serverPresent() const override;
    void setFallback(Fallback fallback) override;
    void setActivated(std::function<void()> activated) override;
    void setActionInvoked(std::function<void(const QString& action)> invoked) override;

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    struct Message
    {
        QString summary;
        QString body;
        QString icon;
        QString action; // its own action's name beside the click, if any
        QString actionLabel;
    };

    void connectToBus(const QString& address);
    void busConnected();
    void askBus(const QString& method, const QVariantList& arguments, std::function<void(const QDBusMessage&)> done);
    void settle();
    void send(const Message& message);
    void fallBack(const Message& message);

    std::function<void(const QString&)> m_diagnostic;
    QString m_connectionName;
    std::optional<QDBusConnection> m_bus;
    bool m_settled = false; // whether there is a bus and a server is known
    int m_questions = 0;    // first answers of the bus still to come
    bool m_owned = false;   // the server's name has an owner
    bool m_activatable = false;
    bool m_refusalWritten = false;
    std::function<void()> m_activated;
    std::function<void(const QString&)> m_actionInvoked;
    QSet<uint> m_shown; // the server's ids of our notifications still open
    std::vector<Message> m_waiting;
    Fallback m_fallback;
};

} // namespace platform
