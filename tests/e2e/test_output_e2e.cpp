// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/Namespaces.h"
#include "support/TestProcess.h"

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The app's standard output as `tarnova | less` leaves it once the reader stops: a pipe that the test holds open
// and reads only when told to.
class StoppedReader
{
public:
    StoppedReader()
    {
        m_path = m_dir.filePath(QStringLiteral("stdout"));
        if (::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0)
            m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~StoppedReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StoppedReader(const StoppedReader&) = delete;
    StoppedReader& operator=(const StoppedReader&) = delete;
    StoppedReader(StoppedReader&&) = delete;
    StoppedReader& operator=(StoppedReader&&) = delete;

    bool isValid() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    // What waits in the pipe, unread.
    int unread() const
    {
        int bytes = 0;
        return ::ioctl(m_fd, FIONREAD, &bytes) == 0 ? bytes : -1;
    }
    // The reader reads again: what the pipe holds now.
    QByteArray read()
    {
        std::array<char, 65536> buffer{};
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
            if (got > 0)
                m_read.append(buffer.data(), got);
            else if (got == 0 || errno != EINTR)
                return m_read;
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
    QByteArray m_read;
};

// Sends `count` requests to the app's discovery port, a burst at a time, each burst's replies awaited before the
// next; the replies that came.
int flood(int count)
{
    QUdpSocket client;
    if (!client.bind(QHostAddress::LocalHost, 0))
        return -1;
    constexpr int burst = 100;
    int replies = 0;
    for (int sent = 0; sent < count;) {
        const int before = replies;
        const int expected = replies + qMin(burst, count - sent);
        for (int i = 0; i < burst && sent < count; ++i, ++sent)
            client.writeDatagram("tarnova:list", QHostAddress::LocalHost, 6632);
        while (replies < expected && client.waitForReadyRead(5000)) {
            while (client.hasPendingDatagrams()) {
                if (client.receiveDatagram().senderPort() == 6632)
                    ++replies;
            }
        }
        // Not one answer to a whole burst: the app has stopped.
        if (replies == before)
            return replies;
    }
    return replies;
}

} // namespace

// The built app with its standard output a pipe whose reader stopped, inside private namespaces against a private
// cupsd: it goes on serving, and the lines it could not write are counted once the reader reads again.
class OutputEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aReaderThatStopsNeverStopsTheApp();
    void aReaderThatStopsDoesNotHoldTheEnd();

private:
    // Starts the app with its standard output going to m_reader, and waits until it answers.
    bool startWritingToTheStoppedReader();

    CupsFixture m_cups;
    std::optional<AppProcess> m_app;
    std::unique_ptr<StoppedReader> m_reader;
    std::unique_ptr<QProcess> m_process;
};

void OutputEndToEndTest::initTestCase()
{
    QString why;
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(attachCapturePrinter(m_cups, &why), qPrintable(why));
}

void OutputEndToEndTest::init()
{
    AppProcess& app = m_app.emplace();
    QVERIFY(app.isValid());
    writeFinishedSetup(app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
    m_reader = std::make_unique<StoppedReader>();
    QVERIFY(m_reader->isValid());
}

void OutputEndToEndTest::cleanup()
{
    if (m_process)
        stopProcess(*m_process);
    m_process.reset();
    m_reader.reset();
    m_app.reset();
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

bool OutputEndToEndTest::startWritingToTheStoppedReader()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(m_app->environment());
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(m_reader->path());
    m_process->start(QStringLiteral(TARNOVA_BINARY), {});
    return m_process->waitForStarted(10000) && askDiscovery(*m_process).startsWith("tarnova:Capture Printer@");
}

void OutputEndToEndTest::aReaderThatStopsNeverStopsTheApp()
{
    QVERIFY(startWritingToTheStoppedReader());
    // A line each, far more than the pipe holds.
    constexpr int requests = 20000;
    const int replies = flood(requests);
    // The pipe is as full as the app could make it: its writes wait on the reader.
    QVERIFY2(m_reader->unread() >= 32768, qPrintable(QString::number(m_reader->unread())));
    // A datagram or two may be lost on its way, but not the answers of a whole stretch.
    QVERIFY2(replies >= requests * 95 / 100, qPrintable(QStringLiteral("%1 replies").arg(replies)));
    QVERIFY(askDiscovery(*m_process).startsWith("tarnova:Capture Printer@"));

    const QByteArray job(5000, 'j');
    const ProcessResult sent = sendJob(job);
    QVERIFY(sent.finished);
    QCOMPARE(sent.exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);

    // The reader reads again: the lines it missed are counted where they were, and those after them follow.
    const QRegularExpression dropped(
        QStringLiteral("\n(\\d+) diagnostic lines dropped: standard output was not read\n"));
    QTRY_VERIFY_WITH_TIMEOUT(dropped.match(QString::fromUtf8(m_reader->read())).hasMatch(), 30000);
    const QString lines = QString::fromUtf8(m_reader->read());
    const QRegularExpressionMatch match = dropped.match(lines);
    QVERIFY(match.captured(1).toInt() > 0);
    QVERIFY2(lines.indexOf(QLatin1String("tarnova:list 127.0.0.1 ")) < match.capturedStart(),
             qPrintable(lines.left(200)));
    QCOMPARE(m_process->state(), QProcess::Running);
}

void OutputEndToEndTest::aReaderThatStopsDoesNotHoldTheEnd()
{
    QVERIFY(startWritingToTheStoppedReader());
    flood(5000);
    QVERIFY2(m_reader->unread() >= 32768, qPrintable(QString::number(m_reader->unread())));

    QCOMPARE(::kill(pid_t(m_process->processId()), SIGTERM), 0);
    QVERIFY2(m_process->waitForFinished(30000), "the app waited for its reader at the end");
    QCOMPARE(m_process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_process->exitCode(), 0);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    OutputEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_output_e2e.moc"
