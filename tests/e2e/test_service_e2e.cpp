// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ComputerName.h"
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"
#include "support/Sizes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    // Qt Test runs these slots in the order of declaration. This one expects exactly one captured
    // job in total, so a test that prints must come after it.
    void jobFromAnotherProcessReachesTheQueue();
    void takenJobPortStillLeavesDiscovery();
    void theRecentJobsAreWrittenToTheStateFolder_data();
    void theRecentJobsAreWrittenToTheStateFolder();

private:
    QByteArray expectedReply() const;

    CupsFixture m_cups;
    // Shared by the first two tests, each of which starts it again after cleanup() has stopped it;
    // the state folder test uses a process of its own.
    AppProcess m_app;
};

void ServiceEndToEndTest::initTestCase()
{
    QString why;
    // Comes before cupsd and the app are started, since child processes inherit the namespaces of
    // the process that starts them. A skip here skips every test of the class.
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(attachCapturePrinter(m_cups, &why), qPrintable(why));

    QVERIFY(m_app.isValid());
    writeFinishedSetup(m_app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
}

void ServiceEndToEndTest::cleanup()
{
    // Runs after each test and each data row, also when a failed check has made the test return
    // early, so the app doesn't run on into the next one.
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

    const QByteArray job = testPattern(3 * MiB + 5, 42);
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
    // Listens before the app starts and holds the port until the test returns, so the app meets a
    // taken port at its start.
    QVERIFY(squatter.listen(QHostAddress::Any, 6632));
    QVERIFY(m_app.start());
    QCOMPARE(m_app.askDiscovery(), expectedReply());
    QCOMPARE(m_app.state(), QProcess::Running);
    // What this machine lacks is said as the bus connections fail, on their own threads, in no fixed turn.
    const auto ownLines = [this] {
        // Reads the output afresh on each call, so the retries below see lines that arrive late.
        // Empty parts are kept: "a\nb\n" gives three entries, the last one empty.
        QStringList lines = m_app.output().split(QLatin1Char('\n'));
        lines.removeIf([](const QString& line) {
            return line.startsWith(QLatin1String("no system bus")) ||
                   line.startsWith(QLatin1String("print scheduler's signals not received"));
        });
        return lines;
    };
    // The error, the datagram's line (written just after the reply has gone), and the empty rest after the last line
    // break.
    QTRY_COMPARE(ownLines().size(), 3);
    QVERIFY2(ownLines().first().contains(QLatin1String("already in use")), qPrintable(ownLines().first()));
}

void ServiceEndToEndTest::theRecentJobsAreWrittenToTheStateFolder_data()
{
    QTest::addColumn<QString>("stateHome");

    // An empty value leaves XDG_STATE_HOME alone in the test, which then looks under .local/state
    // in the app's home.
    QTest::newRow("default") << QString();
    QTest::newRow("XDG_STATE_HOME") << QStringLiteral("elsewhere/state");
}

void ServiceEndToEndTest::theRecentJobsAreWrittenToTheStateFolder()
{
    QFETCH(QString, stateHome);

    // Made anew for each row, so the variable set for one row does not carry over to the other.
    AppProcess app;
    QVERIFY(app.isValid());
    writeFinishedSetup(app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
    QString state = app.home() + QStringLiteral("/.local/state");
    if (!stateHome.isEmpty()) {
        state = app.home() + QLatin1Char('/') + stateHome;
        app.setVariable(QStringLiteral("XDG_STATE_HOME"), state);
    }
    QVERIFY(app.start());
    QCOMPARE(app.askDiscovery(), expectedReply());
    // The captured jobs add up over the whole class, so the count is taken before sending. In a
    // full run the first row goes from 1 to 2, the second from 2 to 3.
    const qsizetype printed = m_cups.capturedJobs().size();
    const ProcessResult sent = sendJob(QByteArray(5000, 'j'));
    QVERIFY(sent.finished);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), printed + 1, 30000);
    // Written at the end at the latest, after the jobs not yet handed over were kept.
    app.stop();

    QFile file(state + QStringLiteral("/Tarnova/recent-jobs.json"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    // Unreadable JSON or a missing key ends as an empty array here, so the size check below fails
    // with 0 instead of first() being called on nothing.
    const QJsonArray jobs = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("jobs")).toArray();
    QCOMPARE(jobs.size(), 1);
    const QJsonObject job = jobs.first().toObject();
    QCOMPARE(job.value(QLatin1String("state")).toString(), QStringLiteral("printed"));
    QCOMPARE(job.value(QLatin1String("bytes")).toInteger(), 5000);
    QCOMPARE(job.value(QLatin1String("address")).toString(), QStringLiteral("127.0.0.1"));
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ServiceEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_service_e2e.moc"
