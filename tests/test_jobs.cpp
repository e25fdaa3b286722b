#include "net/JobConnection.h"
#include "net/JobFiles.h"
#include "support/CupsFixture.h"
#include "support/Harness.h"

#include <QDir>
#include <QTcpSocket>
#include <QtTest>

namespace {

const QString queue = QStringLiteral("CaptureTar");
const QString lpr = QStringLiteral("/usr/bin/lpr");

QStringList jobFiles(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("older job");
}

} // namespace

class JobsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void jobArrivesByteForByte();
    void clientsInTurnGiveTwoJobs();
    void overlappingClientsKeepTheirOwnBytes();
    void resetConnectionSubmitsNothing();
    void emptyConnectionSubmitsNothing();
    void acceptWritesClientAddress();
    void jobFileNames_data();
    void jobFileNames();
    void jobTakesFirstFreeNameAndIsRemovedAfterLpr();
    void unwritableFolderGivesErrorWriting();
    void failedSubmissionKeepsTheJobFile();
    void jobWithoutSelectedPrinterIsDropped();
    void closedServerAcceptsNothingAndDropsOpenJobs();

private:
    AppDelegate& startService();
    void waitForIdle(AppDelegate& app);

    CupsFixture m_cups;
    std::unique_ptr<Harness> m_h;
};

void JobsTest::initTestCase()
{
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.addCaptureQueue(queue));
}

void JobsTest::init()
{
    m_h = std::make_unique<Harness>();
}

void JobsTest::cleanup()
{
    m_h.reset();
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

AppDelegate& JobsTest::startService()
{
    AppDelegate& app = *m_h->delegate;
    app.selectedPrinter =
        std::make_shared<availablePrinter>(QStringLiteral("Capture"), QStringLiteral("capture:/"), queue);
    app.runServer();
    return app;
}

// Every accepted connection has ended and been handled.
void JobsTest::waitForIdle(AppDelegate& app)
{
    QTRY_VERIFY_WITH_TIMEOUT(app.connectedSockets.isEmpty(), 20000);
}

void JobsTest::jobArrivesByteForByte()
{
    AppDelegate& app = startService();
    const QByteArray job = testPattern(6 * 1024 * 1024 + 17, 1);
    JobClient client(app.jobPort(), job, 1000);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 1);
    QCOMPARE(m_h->runner.callsOf(lpr).first().arguments.mid(0, 2), (QStringList{QStringLiteral("-P"), queue}));
    waitForIdle(app);
    QCOMPARE(jobFiles(m_h->services.paths.tempDir), QStringList());
}

void JobsTest::clientsInTurnGiveTwoJobs()
{
    AppDelegate& app = startService();
    const QByteArray first = testPattern(300000, 2);
    const QByteArray second = testPattern(200000, 3);
    {
        JobClient client(app.jobPort(), first);
        client.start();
        client.join();
        QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    }
    JobClient client(app.jobPort(), second);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 30000);
    QVERIFY(m_cups.capturedJobs().at(0) == first);
    QVERIFY(m_cups.capturedJobs().at(1) == second);
}

void JobsTest::overlappingClientsKeepTheirOwnBytes()
{
    AppDelegate& app = startService();
    const QByteArray longJob = testPattern(2 * 1024 * 1024, 4);
    const QByteArray shortJob = testPattern(100000, 5);
    JobClient slow(app.jobPort(), longJob, 4096);
    slow.holdOpen();
    slow.start();
    QTRY_VERIFY(slow.sent());
    QTRY_COMPARE(app.connectedSockets.size(), 1);

    JobClient quick(app.jobPort(), shortJob);
    quick.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().at(0) == shortJob);

    slow.release();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 30000);
    QVERIFY(m_cups.capturedJobs().at(1) == longJob);
}

void JobsTest::resetConnectionSubmitsNothing()
{
    AppDelegate& app = startService();
    JobClient client(app.jobPort(), testPattern(1024 * 1024, 6), 64 * 1024, true);
    client.holdOpen();
    client.start();
    QTRY_VERIFY(client.sent());
    QTRY_COMPARE(app.connectedSockets.size(), 1);
    // Let the bytes reach the job file before the reset comes.
    QTRY_VERIFY(!jobFiles(m_h->services.paths.tempDir).isEmpty());
    client.release();
    waitForIdle(app);
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 0);
    QCOMPARE(jobFiles(m_h->services.paths.tempDir), QStringList());

    // The next client's job starts afresh.
    const QByteArray next = testPattern(5000, 7);
    JobClient after(app.jobPort(), next);
    after.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == next);
}

void JobsTest::emptyConnectionSubmitsNothing()
{
    AppDelegate& app = startService();
    JobClient client(app.jobPort(), QByteArray());
    client.start();
    client.join();
    QTRY_COMPARE(m_h->diagnostics.size(), 1);
    waitForIdle(app);
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 0);
    QCOMPARE(jobFiles(m_h->services.paths.tempDir), QStringList());
}

void JobsTest::acceptWritesClientAddress()
{
    AppDelegate& app = startService();
    JobClient client(app.jobPort(), QByteArray());
    client.start();
    QTRY_COMPARE(m_h->diagnostics, QStringList{QStringLiteral("127.0.0.1")});
}

void JobsTest::jobFileNames_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("empty folder") << QStringList() << "tmpPrint.txt";
    QTest::newRow("first taken") << QStringList{"tmpPrint.txt"} << "tmpPrint1.txt";
    QTest::newRow("first two taken") << QStringList{"tmpPrint.txt", "tmpPrint1.txt"} << "tmpPrint2.txt";
    QTest::newRow("gap at the start") << QStringList{"tmpPrint1.txt"} << "tmpPrint.txt";
    QTest::newRow("gap in the middle") << QStringList{"tmpPrint.txt", "tmpPrint2.txt"} << "tmpPrint1.txt";
    QTest::newRow("a folder counts") << QStringList{"tmpPrint.txt/"} << "tmpPrint1.txt";
    QTest::newRow("a dangling symlink counts") << QStringList{"tmpPrint.txt@"} << "tmpPrint1.txt";
}

void JobsTest::jobFileNames()
{
    QFETCH(QStringList, present);
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    for (const QString& entry : present) {
        if (entry.endsWith(QLatin1Char('/')))
            QDir(dir.path()).mkdir(entry.chopped(1));
        else if (entry.endsWith(QLatin1Char('@')))
            QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(entry.chopped(1)));
        else
            touch(dir.filePath(entry));
    }
    QCOMPARE(net::nextJobFileName(dir.path() + QLatin1Char('/')), dir.path() + QLatin1Char('/') + chosen);
}

void JobsTest::jobTakesFirstFreeNameAndIsRemovedAfterLpr()
{
    const QString tmp = m_h->services.paths.tempDir;
    touch(tmp + QStringLiteral("tmpPrint.txt"));
    touch(tmp + QStringLiteral("tmpPrint1.txt"));
    QByteArray seenByLpr;
    m_h->runner.beforeRun = [&](const QString&, const QStringList& arguments) {
        QFile file(arguments.last());
        if (file.open(QIODevice::ReadOnly))
            seenByLpr = file.readAll();
    };
    AppDelegate& app = startService();
    const QByteArray job = testPattern(40000, 8);
    JobClient client(app.jobPort(), job);
    client.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_h->runner.callsOf(lpr).size(), 1, 20000);
    QCOMPARE(m_h->runner.callsOf(lpr).first().arguments,
             (QStringList{QStringLiteral("-P"), queue, tmp + QStringLiteral("tmpPrint2.txt")}));
    QVERIFY(seenByLpr == job);
    waitForIdle(app);
    QCOMPARE(jobFiles(tmp), (QStringList{QStringLiteral("tmpPrint.txt"), QStringLiteral("tmpPrint1.txt")}));
}

void JobsTest::unwritableFolderGivesErrorWriting()
{
    m_h->services.paths.tempDir = m_h->root.filePath(QStringLiteral("gone")) + QLatin1Char('/');
    m_h->restart();
    AppDelegate& app = startService();
    JobClient client(app.jobPort(), testPattern(10000, 9));
    client.start();
    QTRY_VERIFY(m_h->diagnostics.contains(QStringLiteral("error writing")));
    waitForIdle(app);
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 0);
    QVERIFY(!QFileInfo::exists(m_h->services.paths.tempDir));
}

void JobsTest::failedSubmissionKeepsTheJobFile()
{
    AppDelegate& app = startService();
    app.selectedPrinter->internalName = QStringLiteral("NoSuchQueueTar");
    const QString tmp = m_h->services.paths.tempDir;
    const QByteArray job = testPattern(3000, 10);
    for (int i = 0; i < 2; ++i) {
        JobClient client(app.jobPort(), job);
        client.start();
        client.join();
        QTRY_COMPARE_WITH_TIMEOUT(m_h->runner.callsOf(lpr).size(), i + 1, 20000);
        waitForIdle(app);
    }
    QCOMPARE(jobFiles(tmp), (QStringList{QStringLiteral("tmpPrint.txt"), QStringLiteral("tmpPrint1.txt")}));
    QFile kept(tmp + QStringLiteral("tmpPrint.txt"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll() == job);

    const QStringList failures = m_h->diagnostics.filter(QStringLiteral("lpr failed"));
    QCOMPARE(failures.size(), 2);
    QVERIFY2(failures.first().startsWith(QStringLiteral("lpr failed NoSuchQueueTar 1 /usr/bin/lpr: ")),
             qPrintable(failures.first()));
    QVERIFY2(failures.first().contains(QStringLiteral("does not exist")), qPrintable(failures.first()));
}

void JobsTest::jobWithoutSelectedPrinterIsDropped()
{
    AppDelegate& app = startService();
    app.selectedPrinter.reset();
    JobClient client(app.jobPort(), testPattern(3000, 11));
    client.start();
    client.join();
    QTRY_COMPARE(m_h->diagnostics.size(), 2);
    QCOMPARE(m_h->diagnostics.last(), QStringLiteral("no printer selected, job of 3000 bytes dropped"));
    waitForIdle(app);
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 0);
    QCOMPARE(jobFiles(m_h->services.paths.tempDir), QStringList());
}

void JobsTest::closedServerAcceptsNothingAndDropsOpenJobs()
{
    AppDelegate& app = startService();
    const quint16 port = app.jobPort();
    JobClient open(port, testPattern(50000, 12));
    open.holdOpen();
    open.start();
    QTRY_COMPARE(app.connectedSockets.size(), 1);
    QTRY_VERIFY(!jobFiles(m_h->services.paths.tempDir).isEmpty());

    app.closeserver();
    QVERIFY(app.connectedSockets.isEmpty());
    QCOMPARE(jobFiles(m_h->services.paths.tempDir), QStringList());

    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!late.waitForConnected(2000));
    open.release();
    open.join();
    QTest::qWait(100);
    QCOMPARE(m_h->runner.callsOf(lpr).size(), 0);
}

QTEST_MAIN(JobsTest)
#include "test_jobs.moc"
