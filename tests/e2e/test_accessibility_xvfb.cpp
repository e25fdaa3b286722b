// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/Namespaces.h"
#include "support/PrivateBus.h"
#include "support/TestProcess.h"
#include "support/XSession.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString python = QStringLiteral("/usr/bin/python3");
const QString reader = QStringLiteral(TARNOVA_SOURCE_DIR "/tests/e2e/atspi-tree.py");

// One object of the tree a screen reader reads.
struct Node
{
    int depth = 0;
    QString role;
    QString name;
    QString description;
};

// The roles of what a user works: each needs a name a screen reader can say.
const QStringList controlRoles{
    QStringLiteral("push button"), QStringLiteral("check box"),   QStringLiteral("toggle button"),
    QStringLiteral("combo box"),   QStringLiteral("table"),       QStringLiteral("tree table"),
    QStringLiteral("list"),        QStringLiteral("tree"),        QStringLiteral("radio button"),
    QStringLiteral("text"),        QStringLiteral("spin button"), QStringLiteral("slider"),
};

} // namespace

// The built app in an X session as a screen reader's user meets it: the accessibility bus of at-spi2-core, the app
// started with its accessibility on, and the tree read through AT-SPI as a screen reader reads it. Every showing
// control of the setup wizard and of the main window has a name and its role; the status dot's state is in the
// status line's name; the wizard's button is pressed through AT-SPI as a screen reader's user presses it.
class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void theWizardsControlsHaveNamesAndRoles();
    void theMainWindowsControlsHaveNamesAndRoles();

private:
    void startApp(bool setUp);
    // The showing objects of the app's tree once `ready` holds for them; empty when it never did.
    QList<Node> treeWhen(const std::function<bool(const QList<Node>&)>& ready);
    std::optional<QList<Node>> readTree();
    bool press(const QString& button);
    static QStringList unnamedControls(const QList<Node>& tree);
    // The tree as the reader printed it, for a failure's message.
    static QString described(const QList<Node>& tree);
    static const Node* find(const QList<Node>& tree, const QString& role, const QString& name);

    CupsFixture m_cups;
    QTemporaryDir m_home;
    PrivateBus m_bus;
    QProcess m_launcher;
    std::optional<AppProcess> m_app;
};

void AccessibilityTest::initTestCase()
{
    if (!XSession::unavailable().isEmpty())
        QSKIP(qPrintable(XSession::unavailable()));
    QVERIFY2(XSession::failed().isEmpty(), qPrintable(XSession::failed()));
    const ProcessResult pyatspi = runProcess(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    if (!pyatspi.ok())
        QSKIP("python3-pyatspi is not installed");
    QString why;
    QVERIFY2(attachCapturePrinter(m_cups, &why), qPrintable(why));

    // A session bus of the test's own, and on it the accessibility bus, as a desktop session starts them. The
    // launcher keeps its bus's socket in a runtime folder of its own.
    QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
    QVERIFY(m_home.isValid());
    QVERIFY(QFile::setPermissions(m_home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    m_launcher.setProcessEnvironment(environment);
    m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_launcher.start(launcher, {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")});
    QVERIFY2(m_launcher.waitForStarted(10000), "at-spi-bus-launcher did not start");
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("accessibility-test"));
    QVERIFY(bus.isConnected());
    QVERIFY2(
        QTest::qWaitFor([&] { return bus.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")); }, 30000),
        "the accessibility bus did not come up");
    QDBusConnection::disconnectFromBus(QStringLiteral("accessibility-test"));
}

void AccessibilityTest::cleanup()
{
    m_app.reset();
}

void AccessibilityTest::cleanupTestCase()
{
    // Ending, the launcher ends the accessibility bus it started; the registry leaves with that bus.
    if (m_launcher.state() != QProcess::NotRunning) {
        m_launcher.terminate();
        if (!m_launcher.waitForFinished(10000))
            m_launcher.kill();
        m_launcher.waitForFinished(10000);
    }
    m_bus.stop();
    m_cups.stop();
}

void AccessibilityTest::startApp(bool setUp)
{
    AppProcess& app = m_app.emplace();
    QVERIFY(app.isValid());
    app.setVariable(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app.setVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    // Qt offers its tree on the accessibility bus when a screen reader asks for it, or always with this.
    app.setVariable(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    app.setVariable(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    if (setUp) {
        writeFinishedSetup(app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                           QStringLiteral("CaptureTar"));
    }
    QVERIFY(app.start());
}

std::optional<QList<Node>> AccessibilityTest::readTree()
{
    QProcessEnvironment environment = m_app->environment();
    const ProcessResult read = runProcess(python, {reader, QString::number(m_app->processId())},
                                          ProcessOptions().environment(environment).timeout(30000));
    if (!read.ok())
        return std::nullopt;
    QList<Node> tree;
    for (const QString& line : read.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 4)
            tree.append({fields.at(0).toInt(), fields.at(1), fields.at(2), fields.at(3)});
    }
    return tree;
}

QList<Node> AccessibilityTest::treeWhen(const std::function<bool(const QList<Node>&)>& ready)
{
    QList<Node> tree;
    // Empty when it never holds.
    (void)QTest::qWaitFor(
        [&] {
            const std::optional<QList<Node>> read = readTree();
            if (!read || !ready(*read))
                return false;
            tree = *read;
            return true;
        },
        60000);
    return tree;
}

bool AccessibilityTest::press(const QString& button)
{
    return runProcess(python, {reader, QString::number(m_app->processId()), QStringLiteral("--press"), button},
                      ProcessOptions().environment(m_app->environment()).timeout(30000).forwardingErrors())
        .ok();
}

QStringList AccessibilityTest::unnamedControls(const QList<Node>& tree)
{
    QStringList unnamed;
    for (const Node& node : tree) {
        if (controlRoles.contains(node.role) && node.name.trimmed().isEmpty())
            unnamed.append(node.role + QStringLiteral(" at depth ") + QString::number(node.depth));
    }
    return unnamed;
}

QString AccessibilityTest::described(const QList<Node>& tree)
{
    QString text;
    for (const Node& node : tree) {
        text += QString(qsizetype(node.depth) * 2, QLatin1Char(' ')) + node.role + QStringLiteral(" \"") + node.name +
                QStringLiteral("\"\n");
    }
    return text;
}

const Node* AccessibilityTest::find(const QList<Node>& tree, const QString& role, const QString& name)
{
    for (const Node& node : tree) {
        if (node.role == role && (name.isEmpty() || node.name == name))
            return &node;
    }
    return nullptr;
}

void AccessibilityTest::theWizardsControlsHaveNamesAndRoles()
{
    startApp(false);
    // The first page: its button and the login switch, named and described.
    QList<Node> tree = treeWhen([](const QList<Node>& nodes) {
        return find(nodes, QStringLiteral("push button"), QStringLiteral("Get Started")) != nullptr;
    });
    QVERIFY2(!tree.isEmpty(), "the wizard's first page never showed on the accessibility bus");
    QVERIFY(find(tree, QStringLiteral("filler"), QStringLiteral("Tarnova Setup")));
    QCOMPARE(find(tree, QStringLiteral("push button"), QStringLiteral("Get Started"))->description,
             QStringLiteral("Go on to choosing the printer to share"));
    const Node* loginSwitch = find(tree, QStringLiteral("check box"), QStringLiteral("Start Tarnova at login"));
    QVERIFY(loginSwitch);
    QVERIFY(!loginSwitch->description.isEmpty());
    QVERIFY2(unnamedControls(tree).isEmpty(), qPrintable(unnamedControls(tree).join(QLatin1Char('\n'))));

    // Pressed as a screen reader's user presses it, the button leads to the choice of the printer.
    QVERIFY(press(QStringLiteral("Get Started")));
    tree = treeWhen([](const QList<Node>& nodes) {
        return find(nodes, QStringLiteral("push button"), QStringLiteral("Share This Printer")) != nullptr;
    });
    QVERIFY2(!tree.isEmpty(), "the choice page never showed on the accessibility bus");
    const Node* printers = find(tree, QStringLiteral("combo box"), QString());
    QVERIFY(printers);
    QCOMPARE(printers->description, QStringLiteral("The USB printers attached to this computer"));
    QVERIFY(find(tree, QStringLiteral("push button"), QStringLiteral("Refresh")));
    QVERIFY2(unnamedControls(tree).isEmpty(), qPrintable(unnamedControls(tree).join(QLatin1Char('\n'))));
}

void AccessibilityTest::theMainWindowsControlsHaveNamesAndRoles()
{
    startApp(true);
    QVERIFY(m_app->askDiscovery().startsWith("tarnova:Capture Printer@"));
    // A second start shows the running app's main window.
    const ProcessResult second = runProcess(QStringLiteral(TARNOVA_BINARY), {},
                                            ProcessOptions().environment(m_app->environment()).timeout(60000));
    QVERIFY2(second.finished && second.exitCode == 0, qPrintable(second.output()));

    // Once the status is read, the status line's name carries the dot's colour.
    const QList<Node> tree = treeWhen([](const QList<Node>& nodes) {
        for (const Node& node : nodes) {
            if (node.role == QLatin1String("label") && node.name.startsWith(QLatin1String("Status: ")) &&
                node.name.contains(QLatin1String(" light, ")))
                return true;
        }
        return false;
    });
    QVERIFY2(!tree.isEmpty(), "the main window's status never showed on the accessibility bus");
    QVERIFY(find(tree, QStringLiteral("image"), QStringLiteral("Status light")));
    // The job list, by its name: Qt gives a list of rows with columns the role of a tree.
    const Node* jobs = nullptr;
    for (const QString& role : {QStringLiteral("tree"), QStringLiteral("table"), QStringLiteral("tree table")})
        jobs = jobs ? jobs : find(tree, role, QStringLiteral("Recent jobs"));
    QVERIFY2(jobs, qPrintable(QStringLiteral("no job list in\n") + described(tree)));
    QVERIFY(find(tree, QStringLiteral("table column header"), QStringLiteral("State")));
    QVERIFY(find(tree, QStringLiteral("combo box"), QString()));
    for (const QString& button : {QStringLiteral("Refresh Status"), QStringLiteral("Clear Queue")})
        QVERIFY2(find(tree, QStringLiteral("push button"), button), qPrintable(button));
    QVERIFY2(unnamedControls(tree).isEmpty(), qPrintable(unnamedControls(tree).join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    // The namespaces come before any thread starts, so that every process the test starts lives in them too.
    return XSession::exec<AccessibilityTest>(argc, argv, QStringLiteral("1280x800x24"),
                                             {QStringLiteral("dbus-daemon"), launcher, python}, enterPrivateNamespaces);
}

#include "test_accessibility_xvfb.moc"
