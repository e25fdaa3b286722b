// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/NoticeFeeder.h"
#include "jobs/PrintService.h"
#include "platform/PlatformPaths.h"
#include "support/JobClient.h"
#include "support/ServiceHarness.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using namespace std::chrono_literals;

const QString lpr = QString::fromLatin1(platform::fixed::lpr);

// Joins summary and body of each recorded notice into one string, so a test compares plain lists
// and a mismatch shows readable text. Icon and action are not looked at here.
QStringList told(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& arguments : spy) {
        const auto notice = arguments.at(0).value<jobs::Notice>();
        texts.append(notice.summary + QStringLiteral(": ") + notice.body);
    }
    return texts;
}

} // namespace

// Which job events of a real print service on loopback become notices, and how they name the printer; its lpr is a
// stand-in that takes every job, or one that cannot be started.
class NoticeFeederTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aReceivedJobIsToldOnlyWhenAskedFor_data();
    void aReceivedJobIsToldOnlyWhenAskedFor();
    void aJobKeptAndTriedAgainIsToldOnce();
    void aPortThatCannotBeOpenedIsTold();

private:
    void start();
    void sendJob();

    std::unique_ptr<ServiceHarness> m_h;
    std::unique_ptr<jobs::NoticeFeeder> m_feeder;
    std::unique_ptr<QSignalSpy> m_notices;
    // Reaches the feeder through the lambda made in start(), so what counts is its value when the
    // feeder asks, not when it was built.
    bool m_everyJob = false;
};

void NoticeFeederTest::init()
{
    m_h = std::make_unique<ServiceHarness>();
    // Short waits between the tries of a kept job, so that several of them fit into the timeout of
    // the test that counts them.
    m_h->limits.keptRetryFirst = 50ms;
    m_h->limits.keptRetryMax = 100ms;
    m_everyJob = false;
}

void NoticeFeederTest::cleanup()
{
    // Reverse order of construction: the spy was made on the feeder, and the feeder on the service
    // that the harness runs.
    m_notices.reset();
    m_feeder.reset();
    m_h.reset();
}

void NoticeFeederTest::start()
{
    jobs::PrintService& service = m_h->start();
    QVERIFY(service.port() != 0);
    // The second function gives the queue CaptureTar a printer name of its own. A notice that says
    // "Capture Printer" therefore went through this wording and did not take the queue's name as
    // it is.
    m_feeder = std::make_unique<jobs::NoticeFeeder>(
        service, jobs::NoticeFeeder::Wording{[this] { return m_everyJob; },
                                             [](const QString& queue) {
                                                 return queue == QLatin1String("CaptureTar")
                                                            ? QStringLiteral("Capture Printer")
                                                            : queue;
                                             }});
    // Records from here on, so it has to exist before a test sends a job or reports a failed
    // listener.
    m_notices = std::make_unique<QSignalSpy>(m_feeder.get(), &jobs::NoticeFeeder::notice);
}

void NoticeFeederTest::sendJob()
{
    // The 1000 bytes are what the expected text gives as "1.0 kB".
    JobClient client(m_h->service->port(), QByteArray(1000, 'x'));
    client.start();
    client.join();
    QVERIFY(client.connected());
}

void NoticeFeederTest::aReceivedJobIsToldOnlyWhenAskedFor_data()
{
    QTest::addColumn<bool>("everyJob");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("asked for") << true
                               << QStringList{QStringLiteral("Print job received: 1.0 kB for Capture Printer.")};
    QTest::newRow("not asked for") << false << QStringList{};
}

void NoticeFeederTest::aReceivedJobIsToldOnlyWhenAskedFor()
{
    QFETCH(bool, everyJob);
    QFETCH(QStringList, expected);
    m_h->runner.canned.insert(lpr, FakeRunner::output(QString()));
    m_everyJob = everyJob;
    start();
    sendJob();
    // Waits for lpr before looking at the notices: with nothing expected, the next check would
    // hold at once, before the job had got anywhere.
    QTRY_COMPARE_WITH_TIMEOUT(m_h->runner.callsOf(lpr).size(), 1, 10000);
    QTRY_COMPARE(told(*m_notices).size(), expected.size());
    QCOMPARE(told(*m_notices), expected);
}

void NoticeFeederTest::aJobKeptAndTriedAgainIsToldOnce()
{
    // Nothing can be started: lpr fails, and so does the question whether the scheduler runs.
    m_h->runner.forwardTo = nullptr;
    start();
    sendJob();
    // The kept job is tried again and fails for the same cause: told once.
    QTRY_VERIFY_WITH_TIMEOUT(m_h->runner.callsOf(lpr).size() >= 3, 10000);
    // Of three or more calls for a single job at least two were retries, yet the list holds one
    // notice.
    QCOMPARE(told(*m_notices), QStringList{QStringLiteral("Print job kept: The print command could not be started. "
                                                          "Tarnova will try again until it prints.")});
}

void NoticeFeederTest::aPortThatCannotBeOpenedIsTold()
{
    start();
    // Reported twice in a row to show that the repeat is dropped. The reason's first letter
    // becomes small, as it follows a colon in the notice.
    m_feeder->listenFailed(6632, QStringLiteral("The bound address is already in use"));
    m_feeder->listenFailed(6632, QStringLiteral("The bound address is already in use"));
    QCOMPARE(told(*m_notices),
             QStringList{QStringLiteral(
                 "Print jobs cannot be received: Port 6632 cannot be opened: the bound address is already in use.")});
}

QTEST_GUILESS_MAIN(NoticeFeederTest)
#include "test_noticefeeder.moc"
