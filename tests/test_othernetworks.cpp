// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CupsFixture.h"
#include "support/Harness.h"
#include "support/Namespaces.h"
#include "support/PeerNetworks.h"
#include "ui/ToggleSwitch.h"

#include <QApplication>
#include <QDir>
#include <QNetworkDatagram>
#include <QSettings>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

const QHostAddress reachedFromFar(QStringLiteral("198.18.1.1"));
const QHostAddress reachedFromNear(QStringLiteral("198.18.0.1"));
// The whole answer to "tarnova:list", compared byte for byte. Its printer and queue names must
// stay equal to the ones init() stores.
const QByteArray reply("tarnova:Capture Printer@Office Mac|CaptureTar;");

ui::ToggleSwitch* findSwitch(const QString& name)
{
    // findChild() looks through all descendants of each top-level widget. Null means that no
    // window holds a switch of this name, so the tests check the result before using it.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = widget->findChild<ui::ToggleSwitch*>(name))
            return found;
    }
    return nullptr;
}

} // namespace

// The settings switch "Accept print jobs from other networks", with the app's own job port and discovery, against
// peers in network namespaces the test made: one on this computer's subnet, one behind a router.
class OtherNetworksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void switchLetsPeersOfOtherNetworksInAndOutAtOnce();
    void switchIsRestoredAtStartUp();

private:
    AppDelegate& startApp();
    bool prints(const NetworkNamespace& from, const QHostAddress& to, quint32 seed);
    bool turnedAway(const NetworkNamespace& from, const QHostAddress& to);
    QVariant stored() const;

    // The scheduler and the networks are set up once and serve both tests; the harness below is
    // made anew for each.
    CupsFixture m_cups;
    PeerNetworks m_net;
    std::unique_ptr<Harness> m_h;
    ui::ToggleSwitch* m_switch = nullptr;
};

void OtherNetworksTest::initTestCase()
{
    QString why;
    // This comes before the networks and the scheduler are set up. If the system refuses it, the
    // whole case is skipped; later failures in this function count as real ones.
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(m_net.build(&why), qPrintable(why));
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // The queue must have the name that init() stores as selectedPrinterIntName, or the jobs would
    // go to a queue the scheduler lacks.
    QVERIFY(m_cups.addCaptureQueue(QStringLiteral("CaptureTar")));
}

void OtherNetworksTest::init()
{
    m_h = std::make_unique<Harness>();
    // Jobs go through the real lpr to the private scheduler.
    m_h->useRealCommands();
    // The store is local, so its destructor has written the file before a test calls startApp()
    // and the settings are read.
    QSettings store(m_h->services.paths.settingsFile, QSettings::IniFormat);
    store.setValue(QStringLiteral("selectedPrinterName"), QStringLiteral("Capture Printer"));
    store.setValue(QStringLiteral("selectedPrinterBackend"), QStringLiteral("capture:/"));
    store.setValue(QStringLiteral("selectedPrinterIntName"), QStringLiteral("CaptureTar"));
    store.setValue(QStringLiteral("setupComplete"), true);
}

void OtherNetworksTest::cleanup()
{
    // An lpr may still be on its way out after the scheduler has printed its job.
    if (m_h)
        (void)m_h->settle(30000);
    // The switch belongs to the interface of the harness about to go, so the pointer is cleared
    // first.
    m_switch = nullptr;
    m_h.reset();
    // Captured jobs would otherwise be counted by the next test; the first test compares their
    // total number.
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

// Start-up as far as it matters here: the interface, the stored settings, the service.
AppDelegate& OtherNetworksTest::startApp()
{
    AppDelegate& app = m_h->restart();
    app.loadInterface();
    app.getSettings();
    app.runServer();
    // The switch can be looked up only once loadInterface() has built it, and again after each
    // restart, which makes a new interface.
    m_switch = findSwitch(QStringLiteral("acceptOtherNetworksSwitch"));
    return app;
}

bool OtherNetworksTest::prints(const NetworkNamespace& from, const QHostAddress& to, quint32 seed)
{
    // Counted before the client starts, so that a job printed quickly is still seen as an
    // addition.
    const qsizetype before = m_cups.capturedJobs().size();
    const QByteArray job = testPattern(100000, seed);
    JobClient client(m_h->delegate->jobPort(), job);
    client.connectIn(&from);
    client.connectTo(to);
    client.start();
    // It is not enough that something was printed: the newest capture must equal the sent 100000
    // bytes. Each call passes a seed of its own, so an earlier job cannot pass for this one.
    return QTest::qWaitFor([&] { return m_cups.capturedJobs().size() > before; }, 30000) &&
           m_cups.capturedJobs().last() == job;
}

bool OtherNetworksTest::turnedAway(const NetworkNamespace& from, const QHostAddress& to)
{
    JobClient client(m_h->delegate->jobPort(), testPattern(1000, 99));
    client.connectIn(&from);
    client.connectTo(to);
    // The client keeps its side open, so a close seen within the ten seconds is the server's
    // doing.
    client.holdOpen();
    client.start();
    return QTest::qWaitFor([&] { return client.closedByServer(); }, 10000);
}

QVariant OtherNetworksTest::stored() const
{
    // Gives an invalid QVariant when the key has not been stored.
    return QSettings(m_h->services.paths.settingsFile, QSettings::IniFormat)
        .value(QStringLiteral("acceptOtherNetworks"));
}

void OtherNetworksTest::switchLetsPeersOfOtherNetworksInAndOutAtOnce()
{
    AppDelegate& app = startApp();
    QVERIFY(m_switch);
    // init() stores nothing for this switch, so this is its state by default: off.
    QVERIFY(!m_switch->isChecked());
    QVERIFY(prints(m_net.near, reachedFromNear, 1));
    QVERIFY(turnedAway(m_net.far, reachedFromFar));
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("198.19.0.2 is not on a local network: connection closed")).size(),
             1);

    const auto asker = udpSocketIn(&m_net.far, QAbstractSocket::IPv4Protocol);
    QVERIFY(asker);
    asker->writeDatagram("tarnova:list", reachedFromFar, app.discoveryPort());
    const QString unanswered =
        QStringLiteral("tarnova:list 198.19.0.2 %1 (not on a local network: no reply)").arg(asker->localPort());
    // Waiting for this line shows that the query arrived and was refused, which silence alone
    // would not. The asker's port in it ties the line to this very socket.
    QTRY_VERIFY(m_h->diagnostics.contains(unanswered));

    m_switch->click();
    QVERIFY(m_switch->isChecked());
    QCOMPARE(stored(), QVariant(true));
    // The same socket asks again without a restart, so the click alone must have changed the
    // answer.
    asker->writeDatagram("tarnova:list", reachedFromFar, app.discoveryPort());
    QTRY_VERIFY(asker->hasPendingDatagrams());
    QCOMPARE(asker->receiveDatagram().data(), reply);
    QVERIFY(prints(m_net.far, reachedFromFar, 2));
    // Two queries, one reply: a late answer to the refused query would still be waiting here.
    QVERIFY(!asker->hasPendingDatagrams());

    m_switch->click();
    QVERIFY(!m_switch->isChecked());
    QCOMPARE(stored(), QVariant(false));
    QVERIFY(turnedAway(m_net.far, reachedFromFar));
    QVERIFY(prints(m_net.near, reachedFromNear, 3));
    // Seeds 1, 2 and 3 were printed; the two refused connections left no job behind.
    QCOMPARE(m_cups.capturedJobs().size(), 3);
}

void OtherNetworksTest::switchIsRestoredAtStartUp()
{
    // The temporary QSettings is destroyed at the end of this statement, which writes the file
    // before startApp() reads it.
    QSettings(m_h->services.paths.settingsFile, QSettings::IniFormat)
        .setValue(QStringLiteral("acceptOtherNetworks"), true);
    AppDelegate& app = startApp();
    QVERIFY(m_switch);
    QVERIFY(m_switch->isChecked());
    QVERIFY(prints(m_net.far, reachedFromFar, 4));

    const auto asker = udpSocketIn(&m_net.far, QAbstractSocket::IPv4Protocol);
    QVERIFY(asker);
    asker->writeDatagram("tarnova:list", reachedFromFar, app.discoveryPort());
    QTRY_VERIFY(asker->hasPendingDatagrams());
    QCOMPARE(asker->receiveDatagram().data(), reply);
    // With the switch on from the start, neither the far job nor the far query may be reported as
    // foreign.
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("not on a local network")), QStringList());
}

// The class is declared in a .cpp file, so its moc output has to be included after it, below.
QTEST_MAIN(OtherNetworksTest)
#include "test_othernetworks.moc"
