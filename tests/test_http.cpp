// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/HttpRequest.h"
#include "jobs/JobEvent.h"
#include "jobs/PrintService.h"
#include "support/CupsFixture.h"
#include "support/RawClient.h"
#include "support/ServiceHarness.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <vector>

namespace {

const QString lpr = QStringLiteral("/usr/bin/lpr");
const QString refusedReason = QStringLiteral("not a print job (an HTTP request)");

// A Get-Printer-Attributes request as an IPP client sends it first.
QByteArray ippRequest()
{
    QByteArray body = QByteArray::fromHex("0200000b00000001"); // version 2.0, Get-Printer-Attributes, request 1
    body += QByteArray::fromHex("01");                         // operation attributes
    const auto attribute = [&](quint8 tag, const QByteArray& name, const QByteArray& value) {
        body += char(tag);
        body += char(name.size() >> 8);
        body += char(name.size() & 0xff);
        body += name;
        body += char(value.size() >> 8);
        body += char(value.size() & 0xff);
        body += value;
    };
    attribute(0x47, "attributes-charset", "utf-8");
    attribute(0x48, "attributes-natural-language", "en");
    attribute(0x45, "printer-uri", "ipp://127.0.0.1/ipp/print");
    body += QByteArray::fromHex("03"); // end of attributes
    return body;
}

QByteArray ippPost()
{
    const QByteArray body = ippRequest();
    return QByteArrayLiteral("POST /ipp/print HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/ipp\r\n"
                             "Content-Length: ") +
           QByteArray::number(body.size()) + QByteArrayLiteral("\r\n\r\n") + body;
}

} // namespace

class HttpTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestLinesAreToldFromJobs_data();
    void requestLinesAreToldFromJobs();
    void jobsPrintAndRequestsAreAnswered_data();
    void jobsPrintAndRequestsAreAnswered();
    void repeatedRequestsGiveOneLineAMinute();
    void ippClientGivesUpAtOnceAndNothingPrints();

private:
    jobs::PrintService& startService();

    CupsFixture m_cups;
    std::unique_ptr<ServiceHarness> m_h;
    std::vector<jobs::JobEvent> m_events;
};

void HttpTest::initTestCase()
{
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(QStringLiteral("CaptureTar")));
    // The scheduler takes an ipp:// queue only with the backend for it.
    QVERIFY(m_cups.installBackend(QStringLiteral("ipp"), QStringLiteral("/usr/lib/cups/backend/ipp")));
}

void HttpTest::init()
{
    m_h = std::make_unique<ServiceHarness>();
    m_events.clear();
}

void HttpTest::cleanup()
{
    if (m_h->service)
        (void)QTest::qWaitFor([&] { return m_h->service->submissionsPending() == 0; }, 30000);
    m_h.reset();
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

jobs::PrintService& HttpTest::startService()
{
    jobs::PrintService& service = m_h->start();
    connect(&service, &jobs::PrintService::jobChanged, this,
            [this](const jobs::JobEvent& event) { m_events.push_back(event); });
    return service;
}

void HttpTest::requestLinesAreToldFromJobs_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<bool>("post");
    const int undecided = int(jobs::HttpVerdict::Undecided);
    const int request = int(jobs::HttpVerdict::Request);
    const int job = int(jobs::HttpVerdict::NotHttp);

    QTest::newRow("GET") << QByteArray("GET / HTTP/1.1\r\n") << request << false;
    QTest::newRow("POST") << QByteArray("POST /ipp/print HTTP/1.1\r\nHost: x\r\n") << request << true;
    QTest::newRow("HTTP/1.0") << QByteArray("HEAD /a?b=c HTTP/1.0\r\n") << request << false;
    QTest::newRow("a method alone") << QByteArray("OPTIONS") << undecided << false;
    QTest::newRow("no line end yet") << QByteArray("GET / HTTP/1.1\r") << undecided << false;
    QTest::newRow("nothing yet") << QByteArray() << undecided << false;
    QTest::newRow("PJL") << QByteArray("\x1b%-12345X@PJL\r\n") << job << false;
    QTest::newRow("PostScript") << QByteArray("%!PS-Adobe-3.0\n") << job << false;
    QTest::newRow("PCL") << QByteArray("\x1b"
                                       "E")
                         << job << false;
    QTest::newRow("PDF") << QByteArray("%PDF-1.7\n") << job << false;
    QTest::newRow("plain text") << QByteArray("Hello") << job << false;
    QTest::newRow("uppercase words") << QByteArray("MEMO TO ALL HTTP/1.1\r\n") << job << false;
    QTest::newRow("lowercase method") << QByteArray("get / HTTP/1.1\r\n") << job << false;
    QTest::newRow("method too long") << QByteArray("ABCDEFGHIJKLMNOPQ / HTTP/1.1\r\n") << job << false;
    QTest::newRow("two blanks") << QByteArray("GET  / HTTP/1.1\r\n") << job << false;
    QTest::newRow("empty target") << QByteArray("GET  HTTP/1.1\r\n") << job << false;
    QTest::newRow("tab in the target") << QByteArray("GET /a\tb HTTP/1.1\r\n") << job << false;
    QTest::newRow("control character in the target") << QByteArray("GET /a\x01 HTTP/1.1\r\n") << job << false;
    QTest::newRow("HTTP/2") << QByteArray("PRI * HTTP/2.0\r\n") << job << false;
    QTest::newRow("bare line feed") << QByteArray("GET / HTTP/1.1\n") << job << false;
    QTest::newRow("something after the version") << QByteArray("GET / HTTP/1.1 \r\n") << job << false;
    QTest::newRow("a line too long to be one")
        << QByteArray("GET /" + QByteArray(jobs::httpDecisionBytes, 'a')) << job << false;
}

void HttpTest::requestLinesAreToldFromJobs()
{
    QFETCH(QByteArray, head);
    QFETCH(int, verdict);
    QFETCH(bool, post);
    const jobs::HttpDecision decision = jobs::httpRequestLine(head);
    QCOMPARE(int(decision.verdict), verdict);
    QCOMPARE(decision.post, post);
}

void HttpTest::jobsPrintAndRequestsAreAnswered_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    // The status line of the answer; empty for a job, which prints.
    QTest::addColumn<QByteArray>("status");
    const QByteArray none;
    const QByteArray bad("HTTP/1.1 400 Bad Request\r\n");

    QTest::newRow("PJL") << QList<QByteArray>{"\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1b"
                                              "E page"}
                         << none;
    QTest::newRow("PostScript") << QList<QByteArray>{"%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n"} << none;
    QTest::newRow("PCL") << QList<QByteArray>{"\x1b"
                                              "E\x1b&l0O text \x0c"}
                         << none;
    QTest::newRow("PDF") << QList<QByteArray>{"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n"} << none;
    QTest::newRow("plain text") << QList<QByteArray>{"Dear printer,\nplease print this.\n"} << none;
    QTest::newRow("text naming HTTP/1.1 later") << QList<QByteArray>{"Notes on HTTP/1.1\r\nGET / HTTP/1.1\r\n"} << none;
    QTest::newRow("uppercase text in pieces") << QList<QByteArray>{"MEMO ", "TO ALL ", "STAFF\r\n"} << none;
    QTest::newRow("a job shorter than the decision") << QList<QByteArray>{"GET"} << none;
    QTest::newRow("a request line cut short") << QList<QByteArray>{"GET / HTTP/1.1"} << none;
    QTest::newRow("HTTP GET") << QList<QByteArray>{"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"} << bad;
    QTest::newRow("HTTP/1.0") << QList<QByteArray>{"GET /index.html HTTP/1.0\r\n\r\n"} << bad;
    QTest::newRow("HTTP POST with an IPP body")
        << QList<QByteArray>{ippPost()} << QByteArray("HTTP/1.1 501 Not Implemented\r\n");
    QTest::newRow("request line in several segments")
        << QList<QByteArray>{"GE", "T /ipp/pr", "int HTTP/1", ".1\r", "\nHost: 127.0.0.1\r\n\r\n"} << bad;
}

void HttpTest::jobsPrintAndRequestsAreAnswered()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, status);
    jobs::PrintService& service = startService();
    RawClient client;
    QVERIFY(client.connectTo(service.port()));
    QVERIFY(client.send(pieces));
    const bool job = status.isEmpty();
    // A web client waits for the answer with its side open; a print client ends its job.
    if (job)
        client.halfClose();
    QVERIFY(client.readToEnd());
    QCOMPARE(client.endError(), 0);
    client.close();
    QTRY_VERIFY_WITH_TIMEOUT(service.connectionCount() == 0 && service.submissionsPending() == 0, 30000);

    if (job) {
        QCOMPARE(client.received(), QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
        QCOMPARE(m_cups.capturedJobs().first(), pieces.join());
        QVERIFY(std::none_of(m_events.begin(), m_events.end(),
                             [](const jobs::JobEvent& event) { return event.state == jobs::JobState::Refused; }));
        return;
    }
    QVERIFY2(client.received().startsWith(status), client.received().constData());
    QVERIFY(client.received().contains("\r\nConnection: close\r\n"));
    QVERIFY(client.received().contains("\r\nContent-Length: 0\r\n"));
    QVERIFY(client.received().endsWith("\r\n\r\n"));
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 0);
    QCOMPARE(m_h->spoolFiles(), QStringList());
    QCOMPARE(m_events.size(), size_t(1));
    QCOMPARE(m_events.front().state, jobs::JobState::Refused);
    QCOMPARE(m_events.front().reason, refusedReason);
    QCOMPARE(m_events.front().host, QStringLiteral("127.0.0.1"));
    QCOMPARE(m_h->diagnostics,
             (QStringList{QStringLiteral("127.0.0.1"),
                          QStringLiteral("127.0.0.1 sent an HTTP request, not a print job: answered with an error and "
                                         "closed")}));
    QTest::qWait(200);
    QCOMPARE(m_cups.capturedJobs().size(), 0);
}

void HttpTest::repeatedRequestsGiveOneLineAMinute()
{
    jobs::PrintService& service = startService();
    for (int i = 0; i < 3; ++i) {
        RawClient client;
        QVERIFY(client.connectTo(service.port()));
        QVERIFY(client.send(QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n")));
        QVERIFY(client.readToEnd());
        QVERIFY(client.received().startsWith("HTTP/1.1 400 Bad Request\r\n"));
    }
    QTRY_COMPARE(service.connectionCount(), 0);
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("HTTP request")).size(), 1);
    QCOMPARE(m_events.size(), size_t(1));
}

void HttpTest::ippClientGivesUpAtOnceAndNothingPrints()
{
    jobs::PrintService& service = startService();
    QProcess lpadmin;
    lpadmin.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    lpadmin.start(QStringLiteral("lpadmin"),
                  {QStringLiteral("-p"), QStringLiteral("EverywhereTar"), QStringLiteral("-E"), QStringLiteral("-v"),
                   QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(service.port()), QStringLiteral("-m"),
                   QStringLiteral("everywhere")});
    QVERIFY(lpadmin.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(lpadmin.state() == QProcess::NotRunning, 20000);
    const QByteArray said = lpadmin.readAll();
    // The scheduler asks the printer for its attributes on its own, and says when it gives up. A bound on a hang, not
    // a timing: without an answer it waits a minute and more.
    const auto gaveUp = [&] {
        return m_cups.errorLog().contains(QLatin1String("EverywhereTar: PPD creation failed: No IPP attributes."));
    };
    QTRY_VERIFY_WITH_TIMEOUT(gaveUp(), 20000);
    QVERIFY2(clock.elapsed() < 20000, said.constData());
    QTRY_COMPARE(service.connectionCount(), 0);
    QVERIFY(!m_events.empty());
    for (const jobs::JobEvent& event : m_events) {
        QCOMPARE(event.state, jobs::JobState::Refused);
        QCOMPARE(event.reason, refusedReason);
    }
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 0);
    QCOMPARE(m_h->spoolFiles(), QStringList());
    QCOMPARE(m_cups.capturedJobs().size(), 0);
}

QTEST_GUILESS_MAIN(HttpTest)
#include "test_http.moc"
