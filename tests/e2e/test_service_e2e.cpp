// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ComputerName.h"
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"

#include <QTcpServer>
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
    QByteArray expectedReply() const;

    CupsFixture m_cups;
    AppProcess m_app;
};

void ServiceEndToEndTest::initTestCase()
{
    QString why;
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    // The app installs a missing backend at start-up, and runs as root here: give it a backend folder of this
    // namespace's own that already holds the one it carries.
    QVERIFY(::mount("tmpfs", "/usr/lib/cups/backend", "tmpfs", 0, "mode=0755") == 0);
    QVERIFY(QFile::copy(QFileInfo(QStringLiteral(TARNOVA_BINARY)).dir().filePath(QStringLiteral("vusb")),
                        QStringLiteral("/usr/lib/cups/backend/vusb")));
    // The app runs the vendor backend from /opt at start-up: a stand-in that lists the capture printer, on a tmpfs
    // of this namespace, makes the remembered printer count as attached without touching the machine's /opt.
    QVERIFY2(::mount("tmpfs", "/opt", "tmpfs", 0, "mode=0755") == 0, "cannot mount a tmpfs over /opt");
    QVERIFY(QDir().mkpath(QStringLiteral("/opt/velmora/backend")));
    QVERIFY(QFile::copy(QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-capture"),
                        QStringLiteral("/opt/velmora/backend/vusb")));
    QVERIFY(QFile::setPermissions(QStringLiteral("/opt/velmora/backend/vusb"), programMode));
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(QStringLiteral("CaptureTar")));

    QVERIFY(m_app.isValid());
    writeFinishedSetup(m_app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
}

void ServiceEndToEndTest::cleanup()
{
    m_app.stop();
}

QByteArray ServiceEndToEndTest::expectedReply() const
{
    return QStringLiteral("tarnova:Capture Printer@%1|CaptureTar;")
        .arg(platform::computerName(QStringLiteral("/etc/machine-info")))
        .toUtf8();
}

void ServiceEndToEndTest::jobFromAnotherProcessReachesTheQueue()
{
    QVERIFY(m_app.start());
    QCOMPARE(m_app.askDiscovery(), expectedReply());

    const QByteArray job = testPattern(3 * 1024 * 1024 + 5, 42);
    const ProcessResult sent = sendJob(job);
    QVERIFY(sent.finished);
    QCOMPARE(sent.exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QCOMPARE(m_app.state(), QProcess::Running);
}

void ServiceEndToEndTest::takenJobPortStillLeavesDiscovery()
{
    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::Any, 6632));
    QVERIFY(m_app.start());
    QCOMPARE(m_app.askDiscovery(), expectedReply());
    QCOMPARE(m_app.state(), QProcess::Running);
    // The app writes the lines of one turn of its event loop together, just after the reply has gone.
    QVERIFY(m_app.waitForLines(2));
    const QStringList lines = m_app.output().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3); // the error, the datagram's line, and the empty rest after the last line break
    QVERIFY2(lines.first().contains(QLatin1String("already in use")), qPrintable(lines.first()));
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ServiceEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_service_e2e.moc"
