// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Factory.h"
#include "support/NotificationRecorder.h"
#include "support/PrivateBus.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A variable of the test process set for one scope, as it was afterwards.
class ScopedVariable
{
public:
    // The old value is saved in the initializers, before set() changes anything. Whether the
    // variable was set is asked separately, because qgetenv() gives an empty array both for an
    // unset variable and for an empty one. No value given means the variable is unset for the
    // scope.
    ScopedVariable(const char* name, const std::optional<QString>& value)
        : m_name(name), m_was(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt)
    {
        set(value ? std::optional<QByteArray>(value->toUtf8()) : std::nullopt);
    }
    // Puts back the saved value, or unsets the variable if it was not set before. Several of these
    // in one scope are undone in reverse order.
    ~ScopedVariable() { set(m_was); }
    // A copy would restore the variable a second time, at the end of some other scope.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

    // Kept as a pointer and used again in the destructor, so the name has to outlive the object;
    // the tests pass string literals.
    const char* m_name;
    std::optional<QByteArray> m_was;
};

// What reached the fallback, as "SUMMARY: BODY".
struct FallbackLog
{
    // The callback holds this log's address, so the lines keep going to this object and not to a
    // copy made later.
    void attach(platform::Notifications& notifications)
    {
        notifications.setFallback([this](const QString& summary, const QString& body) {
            shown.append(summary + QStringLiteral(": ") + body);
        });
    }
    QStringList shown;
};

} // namespace

// The desktop's notification server on a private session bus of the test's own, played by a recorder that takes and
// gives up the server's name.
class DesktopNotificationsTest : public QObject
{
    Q_OBJECT

private slots:
    // Makes the bus object without starting it: most tests call start() themselves, and those
    // about a missing bus leave it out.
    void init();
    void cleanup();

    void notificationsReachTheServerOfTheSessionBus_data();
    void notificationsReachTheServerOfTheSessionBus();
    void theServersComingsAndGoingsAreFollowed();
    void aClickOnOurNotificationIsTold();
    void anActionOfTheNotificationsOwnIsTold();
    void withoutABusTheFallbackShowsThem_data();
    void withoutABusTheFallbackShowsThem();
    void aRefusedNotificationGoesToTheFallbackWithOneLine();
    void aServerTheBusStartsOnDemandIsAskedFirst();
    void withoutAnyBusOfTheSessionTheFallbackShowsThem();

private:
    std::unique_ptr<PrivateBus> m_bus;
};

void DesktopNotificationsTest::init()
{
    m_bus = std::make_unique<PrivateBus>();
}

// Runs after the test function has returned, so its recorder and notifications are already
// destroyed when the bus goes.
void DesktopNotificationsTest::cleanup()
{
    m_bus.reset();
}

void DesktopNotificationsTest::notificationsReachTheServerOfTheSessionBus_data()
{
    // True leaves the bus address in the environment; false unsets it, so that the bus can only be
    // found through the runtime folder.
    QTest::addColumn<bool>("named");
    QTest::newRow("DBUS_SESSION_BUS_ADDRESS") << true;
    QTest::newRow("XDG_RUNTIME_DIR/bus") << false;
}

void DesktopNotificationsTest::notificationsReachTheServerOfTheSessionBus()
{
    QFETCH(bool, named);
    QVERIFY2(m_bus->start(), qPrintable(m_bus->error()));
    NotificationRecorder recorder(m_bus->address());
    // The name is taken before the notifications are made, so a server is there from the first
    // call on.
    QVERIFY(recorder.own());
    // Found as every program of the session finds its bus.
    const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS",
                                 named ? std::optional<QString>(m_bus->address()) : std::nullopt);
    // Set in both rows to the folder of the bus's socket. It has to be in place before
    // makeNotifications(), which is given no address here and has to find the bus through the
    // environment.
    const ScopedVariable runtime("XDG_RUNTIME_DIR", QFileInfo(m_bus->socketPath()).path());
    const auto notifications = platform::makeNotifications();
    FallbackLog fallback;
    fallback.attach(*notifications);

    // Shown before the bus has even answered: they wait for it, in order.
    notifications->show(QStringLiteral("Print job kept"), QStringLiteral("The print scheduler is not running."),
                        QStringLiteral("printer-error"));
    notifications->show(QStringLiteral("Kept print job printed"), QStringLiteral("A job kept earlier went to HP."),
                        QStringLiteral("printer"));
    // Delivery needs the event loop, so the count is waited for. Once both have come, the
    // comparisons below need no waiting.
    QTRY_COMPARE(recorder.received.size(), 2);
    const NotificationRecorder::Received& first = recorder.received.at(0);
    QCOMPARE(first.appName, QStringLiteral("Tarnova"));
    QCOMPARE(first.icon, QStringLiteral("printer-error"));
    QCOMPARE(first.summary, QStringLiteral("Print job kept"));
    QCOMPARE(first.body, QStringLiteral("The print scheduler is not running."));
    QCOMPARE(first.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("io.github.tarnova.Tarnova"));
    // Second in the list as it was second to be shown, which is the order the wait for the bus has
    // to keep.
    QCOMPARE(recorder.received.at(1).summary, QStringLiteral("Kept print job printed"));
    QVERIFY(notifications->serverPresent());
    // Nothing may have gone to the fallback in the time before the bus answered, or the user would
    // see the notification twice.
    QCOMPARE(fallback.shown, QStringList());
}

void DesktopNotificationsTest::aClickOnOurNotificationIsTold()
{
    QVERIFY2(m_bus->start(), qPrintable(m_bus->error()));
    NotificationRecorder recorder(m_bus->address());
    QVERIFY(recorder.own());
    const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", std::optional<QString>(m_bus->address()));
    const auto notifications = platform::makeNotifications();
    int clicks = 0;
    notifications->setActivated([&clicks] { ++clicks; });
    notifications->show(QStringLiteral("Printing stopped"), QStringLiteral("HP stopped printing."),
                        QStringLiteral("printer-error"));
    QTRY_COMPARE(recorder.received.size(), 1);
    // Actions are a flat list of key and label in turn. The key "default" is the one a server
    // reports for a click on the notification itself.
    QCOMPARE(recorder.received.first().actions, (QStringList{"default", "Show Tarnova"}));
    // The id reaches the app with the answer to its call, which may come after the server's own signals.
    QTest::qWait(200);
    recorder.click(0);
    QTRY_COMPARE(clicks, 1);
}

void DesktopNotificationsTest::anActionOfTheNotificationsOwnIsTold()
{
    QVERIFY2(m_bus->start(), qPrintable(m_bus->error()));
    NotificationRecorder recorder(m_bus->address());
    QVERIFY(recorder.own());
    // The address is passed directly, so this test leaves the environment alone.
    const auto notifications = platform::makeNotifications(m_bus->address());
    int clicks = 0;
    QStringList invoked;
    notifications->setActivated([&clicks] { ++clicks; });
    notifications->setActionInvoked([&invoked](const QString& action) { invoked.append(action); });
    notifications->showWithAction(QStringLiteral("Print queue missing"), QStringLiteral("HP has no queue."),
                                  QStringLiteral("printer-error"), QStringLiteral("create-queue"),
                                  QStringLiteral("Create Queue"));
    notifications->show(QStringLiteral("Printing stopped"), QStringLiteral("HP stopped printing."),
                        QStringLiteral("printer-error"));
    QTRY_COMPARE(recorder.received.size(), 2);
    // The notification's own action follows the default pair, giving four entries for two actions.
    // The plain one shown next has two, so the extra action does not carry over.
    QCOMPARE(recorder.received.at(0).actions, (QStringList{"default", "Show Tarnova", "create-queue", "Create Queue"}));
    QCOMPARE(recorder.received.at(1).actions, (QStringList{"default", "Show Tarnova"}));
    // The same wait for the ids as in aClickOnOurNotificationIsTold().
    QTest::qWait(200);
    recorder.invoke(0, QStringLiteral("create-queue"));
    QTRY_COMPARE(invoked, QStringList{QStringLiteral("create-queue")});
    recorder.click(0);
    // The count is still 1 after both events, so the action before did not count as a click; the
    // next line shows that the click did not count as an action.
    QTRY_COMPARE(clicks, 1);
    QCOMPARE(invoked.size(), 1);
}

void DesktopNotificationsTest::theServersComingsAndGoingsAreFollowed()
{
    QVERIFY2(m_bus->start(), qPrintable(m_bus->error()));
    // Connected to the bus but not yet owning the server's name, so the first notification finds
    // nobody to take it.
    NotificationRecorder recorder(m_bus->address());
    const auto notifications = platform::makeNotifications(m_bus->address());
    FallbackLog fallback;
    fallback.attach(*notifications);

    notifications->show(QStringLiteral("one"), QStringLiteral("nobody there"), QString());
    // Waiting here also lets the bus answer, so the next line reads a settled state and not merely
    // the one before the connection.
    QTRY_COMPARE(fallback.shown, QStringList{QStringLiteral("one: nobody there")});
    QVERIFY(!notifications->serverPresent());

    QVERIFY(recorder.own());
    // The change of owner arrives as a signal. Without this wait "two" could be shown while the
    // server still counts as absent, and go to the fallback.
    QTRY_VERIFY(notifications->serverPresent());
    notifications->show(QStringLiteral("two"), QStringLiteral("the server started"), QString());
    QTRY_COMPARE(recorder.summaries(), QStringList{QStringLiteral("two")});

    recorder.release();
    // The same in the other direction: "three" has to be shown only after the loss of the name is
    // known.
    QTRY_VERIFY(!notifications->serverPresent());
    notifications->show(QStringLiteral("three"), QStringLiteral("the server quit"), QString());
    QTRY_COMPARE(fallback.shown.size(), 2);
    QCOMPARE(fallback.shown.last(), QStringLiteral("three: the server quit"));
    // Still only "two": the recorder lives on after giving up the name, but "three" did not reach
    // it.
    QCOMPARE(recorder.summaries(), QStringList{QStringLiteral("two")});
}

void DesktopNotificationsTest::withoutABusTheFallbackShowsThem_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("no bus named") << "";
    // A well-formed address whose socket does not exist, so connecting fails.
    QTest::newRow("no bus at the address") << "unix:path=/nonexistent/tarnova-test-bus";
}

void DesktopNotificationsTest::withoutABusTheFallbackShowsThem()
{
    QFETCH(QString, address);
    QStringList lines;
    const auto notifications = platform::makeNotifications(address, [&](const QString& line) { lines.append(line); });
    FallbackLog fallback;
    fallback.attach(*notifications);
    notifications->show(QStringLiteral("Print job kept"), QStringLiteral("body"), QStringLiteral("printer-error"));
    // Never from inside show().
    QCOMPARE(fallback.shown, QStringList());
    // The fallback is called from the event loop, which runs only in this wait.
    QTRY_COMPARE(fallback.shown, QStringList{QStringLiteral("Print job kept: body")});
    QVERIFY(!notifications->serverPresent());
    // A missing bus is no fault worth a diagnostic line, unlike a server that refuses.
    QCOMPARE(lines, QStringList());
}

void DesktopNotificationsTest::aRefusedNotificationGoesToTheFallbackWithOneLine()
{
    QVERIFY2(m_bus->start(), qPrintable(m_bus->error()));
    NotificationRecorder recorder(m_bus->address());
    QVERIFY(recorder.own());
    // The server is present and answers, but with an error, so the fallback depends on the reply
    // and not on who owns the name.
    recorder.refusing = true;
    QStringList lines;
    const auto notifications =
        platform::makeNotifications(m_bus->address(), [&](const QString& line) { lines.append(line); });
    FallbackLog fallback;
    fallback.attach(*notifications);
    notifications->show(QStringLiteral("one"), QStringLiteral("a"), QString());
    notifications->show(QStringLiteral("two"), QStringLiteral("b"), QString());
    QTRY_COMPARE(fallback.shown, (QStringList{QStringLiteral("one: a"), QStringLiteral("two: b")}));
    // Both notifications were refused, yet the list holds a single line. It is compared after both
    // have reached the fallback, when no refusal is outstanding.
    QCOMPARE(lines, QStringList{QStringLiteral("the notification server refused a notification: "
                                               "org.freedesktop.Notifications.Error.Refused not now")});
}

void DesktopNotificationsTest::aServerTheBusStartsOnDemandIsAskedFirst()
{
    // The bus knows how to start a server, which here fails to start.
    QTemporaryDir services;
    QFile service(services.filePath(QStringLiteral("org.freedesktop.Notifications.service")));
    QVERIFY(service.open(QIODevice::WriteOnly));
    // The bus starts Exec when a message is sent to Name while nobody owns it. /bin/false exits at
    // once without taking the name, so the start fails.
    service.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n");
    // Closing writes the buffered text out; the bus has to find the file complete when it starts.
    service.close();
    QVERIFY2(m_bus->start(services.path()), qPrintable(m_bus->error()));
    QStringList lines;
    const auto notifications =
        platform::makeNotifications(m_bus->address(), [&](const QString& line) { lines.append(line); });
    FallbackLog fallback;
    fallback.attach(*notifications);
    notifications->show(QStringLiteral("Print job kept"), QStringLiteral("body"), QString());
    QTRY_COMPARE(fallback.shown, QStringList{QStringLiteral("Print job kept: body")});
    // A server the bus can start counts as present even though none is running and the attempt
    // failed, so the next notification is offered to the bus again.
    QVERIFY(notifications->serverPresent());
    QCOMPARE(lines.size(), 1);
    // The error names of a failed start share this beginning, so the test does not depend on which
    // kind of failure the bus reports.
    QVERIFY2(lines.first().contains(QLatin1String("org.freedesktop.DBus.Error.Spawn")), qPrintable(lines.first()));
}

void DesktopNotificationsTest::withoutAnyBusOfTheSessionTheFallbackShowsThem()
{
    // A runtime folder without a bus in it: no bus is started for the app.
    QTemporaryDir runtimeDir;
    // Both ways to a bus are closed: the address is unset and the runtime folder is empty. m_bus
    // is never started in this test.
    const ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // Declared after the folder it names, so the variable is restored before the folder is
    // removed.
    const ScopedVariable runtime("XDG_RUNTIME_DIR", runtimeDir.path());
    const auto notifications = platform::makeNotifications();
    FallbackLog fallback;
    fallback.attach(*notifications);
    notifications->show(QStringLiteral("Print job kept"), QStringLiteral("body"), QString());
    QTRY_COMPARE(fallback.shown, QStringList{QStringLiteral("Print job kept: body")});
}

QTEST_GUILESS_MAIN(DesktopNotificationsTest)

#include "test_desktopnotifications.moc"
