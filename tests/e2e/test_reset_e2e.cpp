// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"
#include "support/RawClient.h"
#include "support/Sizes.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>

// The built app inside private namespaces against a private cupsd, ended while a client's job is under way: a client
// must be able to tell from the end of its connection that its job did not go through.
class ResetEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAppResetsAJobWhoseBytesAllArrived_data();
    void killedAppResetsAJobWhoseBytesAllArrived();

private:
    CupsFixture m_cups;
};

void ResetEndToEndTest::initTestCase()
{
    QString why;
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(attachCapturePrinter(m_cups, &why), qPrintable(why));
}

void ResetEndToEndTest::killedAppResetsAJobWhoseBytesAllArrived_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGKILL") << SIGKILL;
    // As a crash ends it.
    QTest::newRow("SIGSEGV") << SIGSEGV;
}

void ResetEndToEndTest::killedAppResetsAJobWhoseBytesAllArrived()
{
    QFETCH(int, signal);
    AppProcess app;
    QVERIFY(app.isValid());
    writeFinishedSetup(app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
    QVERIFY(app.start());
    QVERIFY(app.askDiscovery().startsWith("tarnova:Capture Printer@"));

    const QByteArray job = testPattern(300 * KiB + 3, 77);
    RawClient client;
    QVERIFY(client.connectTo(6632));
    QVERIFY(client.send(job));
    // Every byte is in the app's file, none is left unread in its socket: a plain close would now look like success.
    QVERIFY(app.waitForPartialJob(job.size()));
    QVERIFY(app.sendSignal(signal));
    QVERIFY(app.waitForFinished());

    client.halfClose();
    QVERIFY(client.readToEnd());
    QVERIFY2(client.endError() == ECONNRESET, std::strerror(client.endError()));
    QCOMPARE(client.received(), QByteArray());
    QCOMPARE(m_cups.capturedJobs().size(), 0);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ResetEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_reset_e2e.moc"
