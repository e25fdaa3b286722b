// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Diagnostics.h"

#include <QRegularExpression>
#include <QtTest>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A pipe whose reader the test is: it reads only when told to.
class Pipe
{
public:
    Pipe()
    {
        std::array<int, 2> ends{};
        if (::pipe2(ends.data(), O_CLOEXEC) == 0) {
            m_read = ends[0];
            m_write = ends[1];
            ::fcntl(m_read, F_SETFL, ::fcntl(m_read, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pipe()
    {
        if (m_read >= 0)
            ::close(m_read);
        if (m_write >= 0)
            ::close(m_write);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    Pipe(Pipe&&) = delete;
    Pipe& operator=(Pipe&&) = delete;

    bool isValid() const { return m_read >= 0; }
    int writeEnd() const { return m_write; }

    // Writes until the pipe holds all it can, so that the next write waits for the reader; how many bytes that took,
    // or -1.
    qsizetype fill()
    {
        const int flags = ::fcntl(m_write, F_GETFL);
        if (::fcntl(m_write, F_SETFL, flags | O_NONBLOCK) != 0)
            return -1;
        const QByteArray filler(4096, 'f');
        qsizetype filled = 0;
        for (;;) {
            const ssize_t written = ::write(m_write, filler.constData(), size_t(filler.size()));
            if (written <= 0)
                break;
            filled += written;
        }
        const bool full = errno == EAGAIN;
        return ::fcntl(m_write, F_SETFL, flags) == 0 && full ? filled : -1;
    }

    // What the pipe holds now.
    QByteArray readAvailable()
    {
        QByteArray all;
        std::array<char, 65536> buffer{};
        for (;;) {
            const ssize_t got = ::read(m_read, buffer.data(), buffer.size());
            if (got > 0)
                all.append(buffer.data(), got);
            else if (got < 0 && errno == EINTR)
                continue;
            else
                return all;
        }
    }

private:
    int m_read = -1;
    int m_write = -1;
};

QByteArray numberedLines(int from, int to)
{
    QByteArray lines;
    for (int i = from; i < to; ++i)
        lines += "line " + QByteArray::number(i) + '\n';
    return lines;
}

// Writes the lines on a thread of the test's, so that a writer that waited for the reader would not hold the test;
// in batches of 1 to 37 lines, as discovery writes the lines of a burst at once.
bool writeWithoutWaiting(platform::LineWriter& writer, int count)
{
    std::atomic<bool> done = false;
    std::thread([&] {
        for (int i = 0, batch = 1; i < count; i += batch, batch = batch % 37 + 1)
            writer.write(numberedLines(i, qMin(i + batch, count)));
        done = true;
    }).detach();
    const bool returned = QTest::qWaitFor([&] { return done.load(); }, 60000);
    // The thread uses `done` until it is set.
    while (!done)
        std::this_thread::yield();
    return returned;
}

// Reads until the writer has written all it holds.
QByteArray drain(Pipe& pipe, platform::LineWriter& writer)
{
    QByteArray all;
    do {
        all += pipe.readAvailable();
    } while (!writer.flush(10ms));
    return all + pipe.readAvailable();
}

} // namespace

// The writer of the diagnostic lines, on real pipes: the lines arrive whole and in order, a reader that stops never
// holds the one who writes them, and what could not wait is counted in a line of its own.
class DiagnosticsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void linesArriveWholeAndInOrder();
    void aStoppedReaderNeverHoldsTheWriterAndTheDroppedLinesAreCounted();
    void anOutputMadeNonBlockingElsewhereLosesNothing();
    void theEndWaitsOnlyBoundedlyForAReaderThatNeverReads();
};

void DiagnosticsTest::initTestCase()
{
    // A writer left waiting on a reader that never read finds the pipe closed when its test ends; as in the app, a
    // closed pipe is an error of the write, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
}

void DiagnosticsTest::linesArriveWholeAndInOrder()
{
    Pipe pipe;
    QVERIFY(pipe.isValid());
    platform::LineWriter writer(pipe.writeEnd());
    const int flags = ::fcntl(pipe.writeEnd(), F_GETFL);
    for (int i = 0; i < 1000; ++i)
        writer.write(numberedLines(i, i + 1));
    writer.write(numberedLines(1000, 1010));
    QCOMPARE(drain(pipe, writer), numberedLines(0, 1010));
    // The descriptor's file description may be a shell's: it is left as it was.
    QCOMPARE(::fcntl(pipe.writeEnd(), F_GETFL), flags);
}

void DiagnosticsTest::aStoppedReaderNeverHoldsTheWriterAndTheDroppedLinesAreCounted()
{
    Pipe pipe;
    QVERIFY(pipe.isValid());
    // Full from the start, so that the writer's first write waits, however the threads are scheduled.
    const qsizetype filled = pipe.fill();
    QVERIFY(filled > 0);
    platform::LineWriter writer(pipe.writeEnd(), 4096);
    // Far more than the buffer holds.
    constexpr int written = 100000;
    QVERIFY2(writeWithoutWaiting(writer, written), "the writer waited for the reader");
    QVERIFY(!writer.flush(0ms));

    // The reader reads again: every line came out or was counted, in the order written, and what comes next follows.
    QByteArray out = drain(pipe, writer).sliced(filled);
    writer.write(numberedLines(written, written + 3));
    out += drain(pipe, writer);

    const QRegularExpression dropped(QStringLiteral("^(\\d+) diagnostic lines dropped: standard output was not read$"));
    int next = 0;
    int notices = 0;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch match = dropped.match(QString::fromUtf8(line));
        if (match.hasMatch()) {
            ++notices;
            next += match.captured(1).toInt();
            continue;
        }
        QCOMPARE(line, "line " + QByteArray::number(next));
        ++next;
    }
    QCOMPARE(next, written + 3);
    QVERIFY(notices >= 1);
    QVERIFY(out.endsWith(numberedLines(written, written + 3)));
}

void DiagnosticsTest::anOutputMadeNonBlockingElsewhereLosesNothing()
{
    Pipe pipe;
    QVERIFY(pipe.isValid());
    // As a shell or another process sharing the file description may leave it.
    QVERIFY(::fcntl(pipe.writeEnd(), F_SETFL, ::fcntl(pipe.writeEnd(), F_GETFL) | O_NONBLOCK) == 0);
    platform::LineWriter writer(pipe.writeEnd(), qsizetype(4) * 1024 * 1024);
    const QByteArray lines = numberedLines(0, 50000);
    writer.write(lines);
    QCOMPARE(drain(pipe, writer), lines);
}

void DiagnosticsTest::theEndWaitsOnlyBoundedlyForAReaderThatNeverReads()
{
    Pipe pipe;
    QVERIFY(pipe.isValid());
    QVERIFY(pipe.fill() > 0);
    std::atomic<bool> ended = false;
    std::thread([&] {
        auto writer = std::make_unique<platform::LineWriter>(pipe.writeEnd(), 4096);
        writer->write(numberedLines(0, 10));
        writer.reset();
        ended = true;
    }).detach();
    QVERIFY2(QTest::qWaitFor([&] { return ended.load(); }, 60000), "the writer's end waited for the reader");
}

QTEST_GUILESS_MAIN(DiagnosticsTest)

#include "test_diagnostics.moc"
