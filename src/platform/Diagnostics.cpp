// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Diagnostics.h"

#include "platform/Threads.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// How long the end of the process waits for a reader that does not read.
constexpr std::chrono::seconds exitWait(2);
// How long the writer lets lines gather before it writes them.
constexpr std::chrono::milliseconds gatherTime(1);

QByteArray droppedLine(quint64 count)
{
    const QString line = count == 1
                             ? QStringLiteral("1 diagnostic line dropped: standard output was not read")
                             : QStringLiteral("%1 diagnostic lines dropped: standard output was not read").arg(count);
    return line.toUtf8() + '\n';
}

// Blocks until the bytes are written or cannot be. A descriptor that someone else made non-blocking is waited on.
void writeAll(int descriptor, const QByteArray& bytes)
{
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, at, size_t(left));
        if (written > 0) {
            at += written;
            left -= written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{descriptor, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        // A closed or broken output: these lines have nowhere to go.
        return;
    }
}

} // namespace

struct LineWriter::State
{
    int descriptor = -1;
    qsizetype capacity = 0;
    std::mutex mutex;
    std::condition_variable wake;    // lines to write, or the end
    std::condition_variable drained; // nothing left to write
    QByteArray pending;
    quint64 dropped = 0;
    bool busy = false; // gathering or writing: lines need not wake it
    bool ending = false;

    bool isDrained() const { return pending.isEmpty() && dropped == 0 && !busy; }

    void run()
    {
        QByteArray chunk;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !pending.isEmpty() || dropped != 0 || ending; });
            // A writer left behind by its owner stops here, even with lines of a reader that never read.
            if (ending)
                return;
            // Lines come a batch per wake-up of the event loop, as a burst of datagrams does: a moment's wait lets the
            // batches of several wake-ups go in one write, and lets them come without waking this thread each time.
            busy = true;
            lock.unlock();
            std::this_thread::sleep_for(gatherTime);
            lock.lock();
            if (ending)
                return;
            chunk.resize(0);
            chunk.swap(pending);
            // Every line dropped came after the ones taken here, and before any still to come.
            if (dropped != 0) {
                chunk.append(droppedLine(dropped));
                dropped = 0;
            }
            lock.unlock();
            writeAll(descriptor, chunk);
            lock.lock();
            busy = false;
            if (isDrained())
                drained.notify_all();
        }
    }
};

LineWriter::LineWriter(int descriptor, qsizetype capacity) : m_state(std::make_shared<State>())
{
    m_state->descriptor = descriptor;
    m_state->capacity = capacity;
    // Its own thread, which may wait in a write for ever. The thread holds the state too, so it can outlive a writer
    // whose reader never read.
    startThread([state = m_state] { state->run(); }).detach();
}

LineWriter::~LineWriter()
{
    flush(exitWait);
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->ending = true;
    }
    m_state->wake.notify_one();
}

void LineWriter::write(QByteArrayView lines)
{
    if (lines.isEmpty())
        return;
    State& state = *m_state;
    const std::lock_guard lock(state.mutex);
    const bool waiting = state.pending.isEmpty() && !state.busy;
    // Once a line is dropped, every line is until the writer has caught up, so that the count comes where they were.
    if (state.dropped == 0 && (state.pending.isEmpty() || state.pending.size() + lines.size() <= state.capacity)) {
        state.pending.append(lines);
    } else {
        qsizetype at = 0;
        while (state.dropped == 0 && at < lines.size()) {
            const qsizetype end = lines.indexOf('\n', at);
            const qsizetype next = end < 0 ? lines.size() : end + 1;
            if (state.pending.size() + (next - at) > state.capacity)
                break;
            state.pending.append(lines.sliced(at, next - at));
            at = next;
        }
        if (at < lines.size())
            state.dropped += quint64(qMax<qsizetype>(lines.sliced(at).count('\n'), 1));
    }
    if (waiting)
        state.wake.notify_one();
}

bool LineWriter::flush(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_state->mutex);
    return m_state->drained.wait_for(lock, wait, [this] { return m_state->isDrained(); });
}

namespace {

LineWriter& standardOutput()
{
    // Never destroyed: its thread may still wait on a reader when the process ends.
    static LineWriter* const writer = [] {
        auto* made = new LineWriter(STDOUT_FILENO);
        std::atexit([] { flushDiagnosticLines(exitWait); });
        return made;
    }();
    return *writer;
}

} // namespace

void writeDiagnosticLine(const QString& line)
{
    standardOutput().write(line.toUtf8() + '\n');
}

void writeDiagnosticLines(QByteArrayView lines)
{
    standardOutput().write(lines);
}

bool flushDiagnosticLines(std::chrono::milliseconds wait)
{
    return standardOutput().flush(wait);
}

bool isStandardOutput(const std::function<void(const QString&)>& sink)
{
    using Plain = void (*)(const QString&);
    const auto* target = sink.target<Plain>();
    return target && *target == &writeDiagnosticLine;
}

std::function<void(const QString&)> orStandardOutput(std::function<void(const QString&)> sink)
{
    if (!sink)
        return writeDiagnosticLine;
    return sink;
}

QString diagnosticLine(const QStringList& items)
{
    QString line = items.join(QLatin1Char(' '));
    for (QChar& c : line) {
        if (c == u'\n' || c == u'\r')
            c = u' ';
    }
    return line;
}

QString durationText(std::chrono::milliseconds duration)
{
    using namespace std::chrono;
    const auto ms = duration.count();
    if (ms != 0 && ms % duration_cast<milliseconds>(days(1)).count() == 0)
        return QStringLiteral("%1 d").arg(duration_cast<days>(duration).count());
    if (ms != 0 && ms % duration_cast<milliseconds>(hours(1)).count() == 0)
        return QStringLiteral("%1 h").arg(duration_cast<hours>(duration).count());
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace platform
