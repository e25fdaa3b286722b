// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"
#include "support/NotificationRecorder.h"
#include "support/PrivateBus.h"
#include "support/Sizes.h"

#include <QDir>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <memory>
#include <sys/mount.h>

// The built app, started as a user would start it inside private namespaces against a private cupsd, tells the
// notification server of its session bus (a private bus, named by DBUS_SESSION_BUS_ADDRESS, on which the test's
// recorder owns the server's name) what happens to its jobs.
class NotifyEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keptJobsAreToldOnceAndAgainWhenTheyPrint();
    void eachReceivedJobIsToldWhenTheSettingsAskForIt();
    void aTakenJobPortIsTold();
    void notificationsSpeakTheSessionsLanguage_data();
    void notificationsSpeakTheSessionsLanguage();

private:
    bool startApp();
    void sendJob(const QByteArray& job);

    // Members are destroyed in reverse order: the app goes first, then the recorder, then the bus
    // both of them use, and the scheduler last.
    CupsFixture m_cups;
    PrivateBus m_bus;
    std::unique_ptr<NotificationRecorder> m_recorder;
    std::unique_ptr<AppProcess> m_app;
};

// Done once for the whole class. The namespaces have to be entered first, since the scheduler and
// the bus are to run inside them. Where they cannot be had, the tests are skipped; a failure after
// that point is a real one.
void NotifyEndToEndTest::initTestCase()
{
    QString why;
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(attachCapturePrinter(m_cups, &why), qPrintable(why));

    QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
    m_recorder = std::make_unique<NotificationRecorder>(m_bus.address());
    QVERIFY(m_recorder->own());
}

// Prepares an app with a finished set-up but does not start it: the tests first change its
// settings or variables, take its port or stop the scheduler, and then call startApp() themselves.
void NotifyEndToEndTest::init()
{
    // The recorder lives as long as the class, and the tests compare its whole list of summaries,
    // so what an earlier test left would count against the next.
    m_recorder->received.clear();
    m_app = std::make_unique<AppProcess>();
    QVERIFY(m_app->isValid());
    writeFinishedSetup(m_app->settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
    // As the desktop session hands its bus to every program it starts.
    m_app->setVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
}

void NotifyEndToEndTest::cleanup()
{
    m_app.reset();
    // A test that stops the scheduler and fails before starting it again would leave the next one
    // without a print system.
    if (runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QLatin1String("not running")))
        QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // The tests count captured jobs from zero.
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

// Once start-up is through: the app answers discovery then.
bool NotifyEndToEndTest::startApp()
{
    // The reply names the printer written by init(), so a match also shows that the app has read
    // its settings.
    return m_app->start() && m_app->askDiscovery().startsWith("tarnova:Capture Printer@");
}

void NotifyEndToEndTest::sendJob(const QByteArray& job)
{
    // The client runs beside the test; join() waits for its end, so connected() is asked only once
    // the outcome is settled. A failed QVERIFY here returns from this helper alone: the calling
    // test goes on, though it is marked as failed.
    JobClient client(6632, job);
    client.start();
    client.join();
    QVERIFY(client.connected());
}

void NotifyEndToEndTest::keptJobsAreToldOnceAndAgainWhenTheyPrint()
{
    // Stopped before the app starts, so that neither job can print at once.
    m_cups.stop();
    QVERIFY(startApp());
    const QList<QByteArray> jobs{testPattern(200000, 1), testPattern(3000, 2)};
    for (const QByteArray& job : jobs)
        sendJob(job);
    const QString kept = m_app->keptDir();
    // Both files have to be there before the notices are counted: one notice then stands for two
    // kept jobs, not for a second job still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(kept).entryList({QStringLiteral("job-*")}, QDir::Files).size(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->received.size(), 1, 10000);
    // A reference into the recorder's list, which grows as soon as jobs print, so its last use
    // comes before the scheduler starts again.
    const NotificationRecorder::Received& told = m_recorder->received.first();
    QCOMPARE(told.appName, QStringLiteral("Tarnova"));
    QCOMPARE(told.summary, QStringLiteral("Print job kept"));
    QCOMPARE(told.body, QStringLiteral("The print scheduler is not running. Tarnova will try again until it prints."));
    QCOMPARE(told.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("io.github.tarnova.Tarnova"));

    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 60000);
    // Comparing the lists checks the order as well as the bytes: the job kept first has to print
    // first.
    QVERIFY(m_cups.capturedJobs() == jobs);
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->summaries(),
                              (QStringList{QStringLiteral("Print job kept"), QStringLiteral("Kept print job printed"),
                                           QStringLiteral("All 2 kept jobs printed")}),
                              10000);
    QCOMPARE(m_recorder->received.at(1).body,
             QStringLiteral("A job kept earlier went to Capture Printer. 1 more follows."));
    QCOMPARE(m_recorder->received.last().body, QStringLiteral("The jobs kept earlier went to Capture Printer."));
}

void NotifyEndToEndTest::eachReceivedJobIsToldWhenTheSettingsAskForIt()
{
    // The temporary QSettings object writes its file when it is destroyed at the end of this
    // statement, which is before the app starts and reads it.
    QSettings(m_app->settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("notifyEveryJob"), true);
    QVERIFY(startApp());
    // 3 × 1048576 is 3145728 bytes: 3.1 MB counted in thousands, where base 1024 would give 3.0,
    // so the notice's text tells the two apart.
    const QByteArray job = testPattern(3 * MiB, 3);
    sendJob(job);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QTRY_COMPARE(m_recorder->summaries(), QStringList{QStringLiteral("Print job received")});
    // 3 MiB, in the one base (1000) that the job list uses too.
    QCOMPARE(m_recorder->received.first().body, QStringLiteral("3.1 MB for Capture Printer."));
    QCOMPARE(m_recorder->received.first().icon, QStringLiteral("printer"));
}

void NotifyEndToEndTest::aTakenJobPortIsTold()
{
    QTcpServer other;
    // Taken before the app starts and held to the end of the test. Only TCP is taken: discovery
    // answers over UDP on the same number, which is why startApp() can still succeed.
    QVERIFY(other.listen(QHostAddress::Any, 6632));
    QVERIFY(startApp());
    QTRY_COMPARE(m_recorder->summaries(), QStringList{QStringLiteral("Print jobs cannot be received")});
    QCOMPARE(m_recorder->received.first().body,
             QStringLiteral("Port 6632 cannot be opened: the bound address is already in use."));
    QVERIFY(m_app->output().contains(QLatin1String("TCP port 6632: The bound address is already in use")));
}

void NotifyEndToEndTest::notificationsSpeakTheSessionsLanguage_data()
{
    // The part of the body after the colon is the socket error's text, so a row passes only if
    // that is translated along with the app's own sentence. The comparison is exact, down to curly
    // and straight apostrophes.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::newRow("German") << QStringLiteral("de_DE.UTF-8")
                            << QStringLiteral("Druckaufträge können nicht empfangen werden")
                            << QStringLiteral(
                                   "Port 6632 kann nicht geöffnet werden: die angegebene Adresse ist bereits "
                                   "in Gebrauch.");
    QTest::newRow("French") << QStringLiteral("fr_FR.UTF-8")
                            << QStringLiteral("Les travaux d’impression ne peuvent pas être reçus")
                            << QStringLiteral(
                                   "Le port 6632 ne peut pas être ouvert : l'adresse liée est déjà utilisée.");
    QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("Print jobs cannot be received")
                       << QStringLiteral("Port 6632 cannot be opened: the bound address is already in use.");
}

void NotifyEndToEndTest::notificationsSpeakTheSessionsLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    // LC_ALL wins over LC_MESSAGES, and that over LANG; with the three set alike, nothing
    // inherited from the machine decides. LANGUAGE would be looked at before them, so it gets no
    // value.
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES"})
        m_app->setVariable(QLatin1String(name), locale);
    m_app->setVariable(QStringLiteral("LANGUAGE"), QString());
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::Any, 6632));
    QVERIFY(startApp());
    QTRY_COMPARE(m_recorder->summaries(), QStringList{summary});
    QCOMPARE(m_recorder->received.first().body, body);
    // Standard output stays English, whoever reads the desktop's language.
    QVERIFY(m_app->output().contains(QLatin1String("TCP port 6632: The bound address is already in use")));
}

QTEST_GUILESS_MAIN(NotifyEndToEndTest)

#include "test_notify_e2e.moc"
