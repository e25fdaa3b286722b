// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/DesktopNotifications.h"

#include "platform/BusConnection.h"
#include "platform/Diagnostics.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QTimer>
#include <QVariantMap>

#include <utility>

namespace platform {

namespace {

const QString serverName = QStringLiteral("org.freedesktop.Notifications");
const QString busName = QStringLiteral("org.freedesktop.DBus");

// A value inside a D-Bus address: bytes other than these few are written as %XX.
QString addressValue(const QString& text)
{
    QString escaped;
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        // Tested byte by byte on the UTF-8 form, so a letter outside ASCII is escaped as its
        // separate bytes. A space (0x20) becomes %20, and "é" becomes %c3%a9.
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (plain || c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*')
            escaped += QLatin1Char(char(c));
        else
            escaped += QStringLiteral("%%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    }
    return escaped;
}

// The server is away, or went between our question and its answer: nothing to write.
bool serverAway(const QDBusError& error)
{
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// The session bus as the desktop session names it; empty when it names none.
QString sessionBusAddress()
{
    QString named = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!named.isEmpty())
        return named;
    // Where a user session's bus lives when the variable is not passed on; no bus is started for us.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The plain path is needed for the check on disk; only the address built from it is escaped.
    const QString socket = runtime + QStringLiteral("/bus");
    if (runtime.isEmpty() || !QFileInfo(socket).exists())
        return {};
    return QStringLiteral("unix:path=") + addressValue(socket);
}

} // namespace

// The object's own address is part of the connection name, so two living objects never share a
// connection and the end of one cannot close the other's.
DesktopNotifications::DesktopNotifications(const std::optional<QString>& busAddress,
                                           std::function<void(const QString&)> diagnostic, QObject* parent)
    : QObject(parent), m_diagnostic(orStandardOutput(std::move(diagnostic))),
      m_connectionName(QStringLiteral("tarnova-notifications-%1").arg(quintptr(this), 0, 16))
{
    // With no address there is nothing to wait for. The object is settled at once, and each
    // message goes straight to the fallback because m_bus stays empty.
    const QString address = busAddress.value_or(sessionBusAddress());
    if (address.isEmpty())
        m_settled = true;
    else
        connectToBus(address);
}

DesktopNotifications::~DesktopNotifications()
{
    // m_bus is set only after a successful connection; busConnected() has already dropped a failed
    // one.
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void DesktopNotifications::connectToBus(const QString& address)
{
    const QString name = m_connectionName;
    // The connecting function takes copies of the address and the name and does not capture this,
    // as it runs off the object's thread. Only busConnected() touches the members.
    platform::connectToBusInBackground(
        name, [address, name] { QDBusConnection::connectToBus(address, name); }, this, [this] { busConnected(); });
}

void DesktopNotifications::busConnected()
{
    // Looks up by name the connection made in the background; it opens no second one.
    QDBusConnection bus(m_connectionName);
    if (!bus.isConnected()) {
        // settle() still has to run here, or the messages queued so far would never reach the
        // fallback.
        QDBusConnection::disconnectFromBus(m_connectionName);
        settle();
        return;
    }
    m_bus = bus;
    // A click on a notification of ours (its default action) brings the app forward.
    const QString path = QStringLiteral("/org/freedesktop/Notifications");
    // The empty service name accepts the signal whichever connection owns the server's name, so a
    // restarted server is still heard. In return, ids that are not ours arrive too, and
    // actionInvoked() filters them. The slots are given as text, so a changed signature shows only
    // at run time.
    bus.connect(QString(), path, serverName, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(QString(), path, serverName, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
    // Watched before the first question, so that no change between the two is missed.
    auto* watcher = new QDBusServiceWatcher(serverName, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { m_owned = !newOwner.isEmpty(); });
    // Set before either question goes out, and it must equal the number of askBus() calls below:
    // the answer that brings it to 0 settles the object. With a higher number the queue would wait
    // forever.
    m_questions = 2;
    askBus(QStringLiteral("NameHasOwner"), {serverName}, [this](const QDBusMessage& reply) {
        // An error reply leaves the flag as it was but still counts as an answer, so a failed
        // question cannot hold up the queue.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_owned = reply.arguments().constFirst().toBool();
    });
    // A server the bus starts on demand is not running before its first notification.
    askBus(QStringLiteral("ListActivatableNames"), {}, [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_activatable = reply.arguments().constFirst().toStringList().contains(serverName);
    });
}

// The watcher is a child of this object, so an answer that comes after the object is gone calls
// nothing. `done` runs before the count goes down, so settle() sees the result of the last answer.
void DesktopNotifications::askBus(const QString& method, const QVariantList& arguments,
                                  std::function<void(const QDBusMessage&)> done)
{
    QDBusMessage question =
        QDBusMessage::createMethodCall(busName, QStringLiteral("/org/freedesktop/DBus"), busName, method);
    question.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(question), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->reply());
        if (--m_questions == 0)
            settle();
    });
}

void DesktopNotifications::settle()
{
    // Set before the queue is sent, so a message shown from here on no longer joins it. The swap
    // leaves m_waiting empty and gives the loop a list that nothing else changes.
    m_settled = true;
    std::vector<Message> waiting;
    waiting.swap(m_waiting);
    for (const Message& message : waiting)
        send(message);
}

void DesktopNotifications::show(const QString& summary, const QString& body, const QString& iconName)
{
    showWithAction(summary, body, iconName, QString(), QString());
}

void DesktopNotifications::showWithAction(const QString& summary, const QString& body, const QString& iconName,
                                          const QString& action, const QString& label)
{
    const Message message{summary, body, iconName, action, label};
    if (!m_settled)
        m_waiting.push_back(message);
    else
        send(message);
}

bool DesktopNotifications::serverPresent() const
{
    // Either flag is enough: a running server has an owner, and one that can be started on demand
    // is started by the bus when Notify is called. Before the bus has answered this is false.
    return m_bus && (m_owned || m_activatable);
}

void DesktopNotifications::setFallback(Fallback fallback)
{
    m_fallback = std::move(fallback);
}

void DesktopNotifications::setActivated(std::function<void()> activated)
{
    m_activated = std::move(activated);
}

void DesktopNotifications::setActionInvoked(std::function<void(const QString& action)> invoked)
{
    m_actionInvoked = std::move(invoked);
}

void DesktopNotifications::actionInvoked(uint id, const QString& action)
{
    // The signal reaches every listener on the bus, so clicks on other programs' notifications
    // come here too; only ids the server gave us count.
    if (!m_shown.contains(id))
        return;
    if (action == QLatin1String("default")) {
        if (m_activated)
            m_activated();
    } else if (m_actionInvoked) {
        m_actionInvoked(action);
    }
}

void DesktopNotifications::notificationClosed(uint id, uint /*reason*/)
{
    // An id must not outlive its notification, since the server may later give the same number to
    // another program's.
    m_shown.remove(id);
}

void DesktopNotifications::send(const Message& message)
{
    if (!serverPresent()) {
        fallBack(message);
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(serverName, QStringLiteral("/org/freedesktop/Notifications"),
                                                         serverName, QStringLiteral("Notify"));
    // The list holds pairs of a key and its label. The "default" key is the click on the
    // notification itself, and a message's own action adds a second pair.
    QStringList actions{QStringLiteral("default"), QStringLiteral("Show Tarnova")};
    if (!message.action.isEmpty())
        actions << message.action << message.actionLabel;
    // The urgency is a uchar so that it travels as a D-Bus byte, the type the notification
    // specification asks for; a plain 1 would go out as a 32-bit integer.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("io.github.tarnova.Tarnova")},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
    // The order and the exact types form the signature of Notify, hence the casts. The id 0
    // replaces no earlier notification, and -1 leaves the time on screen to the server.
    notify << QStringLiteral("Tarnova") << uint(0) << message.icon << message.summary << message.body << actions
           << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, message] {
        watcher->deleteLater();
        if (!watcher->isError()) {
            // The reply carries the id under which later clicks and the closing are reported.
            const QList<QVariant> answer = watcher->reply().arguments();
            if (!answer.isEmpty())
                m_shown.insert(answer.constFirst().toUInt());
            return;
        }
        const QDBusError error = watcher->error();
        // One refusal is written per object, however many follow, so a server that refuses
        // everything does not fill the output. The message still goes to the fallback each time.
        if (!serverAway(error) && !m_refusalWritten) {
            m_refusalWritten = true;
            m_diagnostic(diagnosticLine(
                {QStringLiteral("the notification server refused a notification:"), error.name(), error.message()}));
        }
        fallBack(message);
    });
}

void DesktopNotifications::fallBack(const Message& message)
{
    // Run from the event loop, so the fallback is never called from inside show(). It is looked up
    // only then, so one set just after show() still gets the message. The message's own action is
    // not passed on.
    QTimer::singleShot(0, this, [this, message] {
        if (m_fallback)
            m_fallback(message.summary, message.body);
    });
}

} // namespace platform
