// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/Namespaces.h"
#include "support/NotificationRecorder.h"
#include "support/PrivateBus.h"
#include "support/TestProcess.h"
#include "support/XSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QtTest>

#include <optional>

namespace {

const QString queue = QStringLiteral("CaptureTar");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");

} // namespace

// The desktop's side of StatusNotifierItem, as a panel runs it on the session bus: it owns the watcher's name, says
// that a host shows items, and records the items that register. Its calls arrive through the test's event loop, which
// runs while the app starts: the app asks for a host before it shows its item.
class TrayWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    explicit TrayWatcher(const QString& busAddress)
        : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("tray-watcher")))
    {}
    ~TrayWatcher() override { QDBusConnection::disconnectFromBus(QStringLiteral("tray-watcher")); }

    bool own()
    {
        return m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                        QDBusConnection::ExportAllSignals) &&
               m_bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }

    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }
    // The bus name of the item registered last; empty before one did.
    QString item() const
    {
        const QStringList registered = items();
        return registered.isEmpty() ? QString() : registered.last();
    }

    // One of the item's properties, read as a panel reads it; empty when it does not answer.
    QVariant property(const QString& name) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            item(), itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << itemInterface << name;
        const QDBusMessage reply = m_bus.call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    // The tool tip's title and text, one line each.
    QString toolTip() const
    {
        const QVariant value = property(QStringLiteral("ToolTip"));
        if (!value.canConvert<QDBusArgument>())
            return {};
        const auto argument = value.value<QDBusArgument>();
        QString icon;
        QString title;
        QString text;
        argument.beginStructure();
        argument >> icon;
        pixmapBytes(argument);
        argument >> title >> text;
        argument.endStructure();
        return text.isEmpty() ? title : title + QLatin1Char('\n') + text;
    }

    // What the panel draws as the icon: its name (a file that Qt wrote, or a theme's name) and its pixmaps' bytes.
    QByteArray icon() const
    {
        QByteArray drawn = property(QStringLiteral("IconName")).toString().toUtf8();
        const QVariant pixmaps = property(QStringLiteral("IconPixmap"));
        if (pixmaps.canConvert<QDBusArgument>())
            drawn += pixmapBytes(pixmaps.value<QDBusArgument>());
        // A named file is drawn from its contents, which Qt may write again under the same name.
        QFile file(QString::fromUtf8(drawn));
        if (QFileInfo(file).isAbsolute() && file.open(QIODevice::ReadOnly))
            drawn += file.readAll();
        return drawn;
    }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        // An item may register by its path alone; its bus name is then the caller's.
        const QString name = service.startsWith(QLatin1Char('/')) ? message().service() : service;
        m_items.append(name);
        emit StatusNotifierItemRegistered(name);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    // The bytes of every pixmap of an icon's list, (width, height, ARGB32) each.
    static QByteArray pixmapBytes(const QDBusArgument& argument)
    {
        QByteArray all;
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray bytes;
            argument.beginStructure();
            argument >> width >> height >> bytes;
            argument.endStructure();
            all += bytes;
        }
        argument.endArray();
        return all;
    }

    QDBusConnection m_bus;
    QStringList m_items;
};

// Runs a print-system tool with the event loop running, in which a scheduler started on demand is started for it.
int tool(const QString& program, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return runProcess(program, arguments, ProcessOptions().environment(env).handlingEvents()).exitCode;
}

// The built app in an X session whose panel shows StatusNotifierItems, against a private cupsd that sends its signals
// on a private system bus, one that runs or one started on demand that exits when idle: with its window never shown, a
// pause and a resume by another program reach the item's tool tip and icon, as the panel reads them, within a second
// or two.
class StatusNotifierTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aPauseAndAResumeByAnotherProgramReachThePanel_data();
    void aPauseAndAResumeByAnotherProgramReachThePanel();

private:
    PrivateBus m_session;
    CupsFixture m_cups;
    std::optional<TrayWatcher> m_watcher;
    std::optional<NotificationRecorder> m_notifications;
    std::optional<AppProcess> m_app;
};

void StatusNotifierTest::initTestCase()
{
    if (!XSession::unavailable().isEmpty())
        QSKIP(qPrintable(XSession::unavailable()));
    QVERIFY2(XSession::failed().isEmpty(), qPrintable(XSession::failed()));
    QVERIFY2(m_cups.startSystemBus(), qPrintable(m_cups.error()));
    QVERIFY2(m_session.start(), qPrintable(m_session.error()));
    QString why;
    QVERIFY2(attachCapturePrinter(m_cups, &why), qPrintable(why));
    m_watcher.emplace(m_session.address());
    QVERIFY(m_watcher->own());
    // A desktop's notification server: without one, Qt shows a notice in the item's tool tip for a while.
    m_notifications.emplace(m_session.address());
    QVERIFY(m_notifications->own());
}

void StatusNotifierTest::cleanupTestCase()
{
    m_app.reset();
    m_notifications.reset();
    m_watcher.reset();
    m_cups.stop();
}

void StatusNotifierTest::aPauseAndAResumeByAnotherProgramReachThePanel_data()
{
    QTest::addColumn<bool>("onDemand");
    QTest::newRow("a scheduler that runs") << false;
    QTest::newRow("a scheduler started on demand that exits when idle") << true;
}

void StatusNotifierTest::aPauseAndAResumeByAnotherProgramReachThePanel()
{
    QFETCH(bool, onDemand);
    // As Debian runs it: its socket held for it, started for the first client, gone after a while with nothing to do.
    std::optional<CupsFixture> started;
    if (onDemand) {
        started.emplace();
        started->useSystemBus(m_cups.systemBusAddress());
        started->setOnDemand(2);
        // Its state files are written at once, or it waits for that before it leaves.
        started->addServerSetting(QStringLiteral("DirtyCleanInterval 0"));
        QVERIFY2(started->start(), qPrintable(started->error()));
        QVERIFY(started->addCaptureQueue(queue));
        started->startWhenAsked();
    }
    const CupsFixture& cups = onDemand ? *started : m_cups;
    qputenv("CUPS_SERVER", QFile::encodeName(cups.socketPath()));
    m_notifications->received.clear();

    AppProcess& app = m_app.emplace();
    QVERIFY(app.isValid());
    app.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app.setVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session.address());
    app.setVariable(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_cups.systemBusAddress());
    writeFinishedSetup(app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"), queue);
    const qsizetype items = m_watcher->items().size();
    QVERIFY(app.start());
    QTRY_VERIFY2_WITH_TIMEOUT(m_watcher->items().size() > items, qPrintable(app.output()), 20000);
    const QString idle = QStringLiteral("Tarnova\nCapture Printer: Idle");
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->toolTip(), idle, 10000);
    const QByteArray shared = m_watcher->icon();
    QVERIFY(!shared.isEmpty());

    if (onDemand) {
        // The hidden app keeps no scheduler running, and one that left for want of work is no scheduler gone.
        QTRY_VERIFY_WITH_TIMEOUT(cups.processId() == 0, 20000);
        QTest::qWait(1000);
        QCOMPARE(cups.processId(), 0);
        QCOMPARE(m_watcher->toolTip(), idle);
    }

    QCOMPARE(tool(QStringLiteral("/usr/sbin/cupsdisable"), {queue}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->toolTip(), QStringLiteral("Tarnova\nCapture Printer: Paused"), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(m_watcher->icon() != shared, 2000);

    if (onDemand) {
        QTRY_VERIFY_WITH_TIMEOUT(cups.processId() == 0, 20000);
        QCOMPARE(m_watcher->toolTip(), QStringLiteral("Tarnova\nCapture Printer: Paused"));
    }
    QCOMPARE(tool(QStringLiteral("/usr/sbin/cupsenable"), {queue}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->toolTip(), idle, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->icon(), shared, 2000);
    QTRY_COMPARE(m_notifications->summaries(),
                 (QStringList{QStringLiteral("Printing stopped"), QStringLiteral("Printing again")}));
    QVERIFY2(app.state() == QProcess::Running, qPrintable(app.output()));
    m_app.reset();
}

int main(int argc, char* argv[])
{
    // The namespaces come before any thread starts, so that every process the test starts lives in them too. No
    // XEmbed tray: the panel's items are the only tray there is.
    return XSession::exec<StatusNotifierTest>(argc, argv, QStringLiteral("1024x768x24"),
                                              {QStringLiteral("dbus-daemon")}, enterPrivateNamespaces,
                                              XSession::Tray::Absent);
}

#include "test_sni_xvfb.moc"
