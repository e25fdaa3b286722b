#include "platform/ComputerName.h"
#include "support/CupsFixture.h"
#include "support/Harness.h"
#include "support/Namespaces.h"

#include <QNetworkDatagram>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <sys/mount.h>

// The built app, started as a user would start it, inside private namespaces against a private cupsd.
class ServiceEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void jobFromAnotherProcessReachesTheQueue();
    void takenJobPortStillLeavesDiscovery();

private:
    void startApp();
    QByteArray askDiscovery();
    QByteArray expectedReply() const;

    QTemporaryDir m_root;
    CupsFixture m_cups;
    QProcess m_app;
};

void ServiceEndToEndTest::initTestCase()
{
    QString why;
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    // The app installs a missing backend at start-up, and runs as root here: give it a backend folder of this
    // namespace's own that already holds one.
    QVERIFY(::mount("tmpfs", "/usr/lib/cups/backend", "tmpfs", 0, "mode=0755") == 0);
    QFile backend(QStringLiteral("/usr/lib/cups/backend/vusb"));
    QVERIFY(backend.open(QIODevice::WriteOnly));
    backend.close();
    // The app runs the vendor backend from /opt at start-up: a stand-in that lists the capture printer, on a tmpfs
    // of this namespace, makes the remembered printer count as attached without touching the machine's /opt.
    QVERIFY2(::mount("tmpfs", "/opt", "tmpfs", 0, "mode=0755") == 0, "cannot mount a tmpfs over /opt");
    QVERIFY(QDir().mkpath(QStringLiteral("/opt/velmora/backend")));
    QVERIFY(QFile::copy(QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-capture"),
                        QStringLiteral("/opt/velmora/backend/vusb")));
    QVERIFY(QFile::setPermissions(QStringLiteral("/opt/velmora/backend/vusb"), programMode));
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(QStringLiteral("CaptureTar")));

    const QString home = m_root.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    QDir().mkpath(m_root.filePath(QStringLiteral("tmp")));
    QSettings store(home + QStringLiteral("/.config/Tarnova/Tarnova.conf"), QSettings::IniFormat);
    store.setValue(QStringLiteral("selectedPrinterName"), QStringLiteral("Capture Printer"));
    store.setValue(QStringLiteral("selectedPrinterBackend"), QStringLiteral("capture:/"));
    store.setValue(QStringLiteral("selectedPrinterIntName"), QStringLiteral("CaptureTar"));
    store.setValue(QStringLiteral("setupComplete"), true);
}

void ServiceEndToEndTest::cleanup()
{
    if (m_app.state() != QProcess::NotRunning) {
        m_app.terminate();
        m_app.waitForFinished(10000);
    }
}

void ServiceEndToEndTest::startApp()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("TMPDIR"), m_root.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    // Kept jobs and their lock under this test's home; no runtime folder shared with other tests.
    env.remove(QStringLiteral("XDG_STATE_HOME"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    m_app.setProcessEnvironment(env);
    m_app.setProcessChannelMode(QProcess::SeparateChannels);
    m_app.start(QStringLiteral(TARNOVA_BINARY), {});
    QVERIFY(m_app.waitForStarted(10000));
}

QByteArray ServiceEndToEndTest::expectedReply() const
{
    return QStringLiteral("tarnova:Capture Printer@%1|CaptureTar;")
        .arg(platform::computerName(QStringLiteral("/etc/machine-info")))
        .toUtf8();
}

// Asks until the app answers: it opens its UDP socket once start-up is through.
QByteArray ServiceEndToEndTest::askDiscovery()
{
    QUdpSocket client;
    client.bind(QHostAddress::LocalHost, 0);
    for (int attempt = 0; attempt < 100 && m_app.state() == QProcess::Running; ++attempt) {
        client.writeDatagram("tarnova:list", QHostAddress::LocalHost, 6632);
        if (client.waitForReadyRead(200)) {
            const QNetworkDatagram reply = client.receiveDatagram();
            if (reply.senderPort() == 6632)
                return reply.data();
        }
    }
    return QByteArray();
}

void ServiceEndToEndTest::jobFromAnotherProcessReachesTheQueue()
{
    startApp();
    QCOMPARE(askDiscovery(), expectedReply());

    const QByteArray job = testPattern(3 * 1024 * 1024 + 5, 42);
    const QString jobPath = m_root.filePath(QStringLiteral("job.bin"));
    QFile file(jobPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(job);
    file.close();

    QProcess client;
    client.start(QStringLiteral("socat"),
                 {QStringLiteral("-u"), QStringLiteral("FILE:") + jobPath, QStringLiteral("TCP:127.0.0.1:6632")});
    QVERIFY(client.waitForFinished(30000));
    QCOMPARE(client.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QCOMPARE(m_app.state(), QProcess::Running);
}

void ServiceEndToEndTest::takenJobPortStillLeavesDiscovery()
{
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::Any, 6632));
    startApp();
    QCOMPARE(askDiscovery(), expectedReply());
    QCOMPARE(m_app.state(), QProcess::Running);
    QTRY_VERIFY(m_app.canReadLine());
    const QList<QByteArray> lines = m_app.readAllStandardOutput().split('\n');
    QCOMPARE(lines.size(), 3); // the error, the datagram's line, and the empty rest after the last line break
    QVERIFY2(lines.first().contains("already in use"), lines.first().constData());
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ServiceEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_service_e2e.moc"
