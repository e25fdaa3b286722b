// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// Writes one diagnostic line to standard output. It never waits for the reader: the lines go out from a thread of
// their own, and while a reader that stopped leaves a full buffer the lines are dropped, and a line after them says
// how many. What waits at the process's end goes out then, as long as the reader takes it within a few seconds.
void writeDiagnosticLine(const QString& line);
// Whole lines as UTF-8, each ending in a line break, written as writeDiagnosticLine() writes them.
void writeDiagnosticLines(QByteArrayView lines);
// Waits at most `wait` until every diagnostic line so far has reached standard output; false when some have not.
// Whoever ends the process other than through exit() calls it first.
bool flushDiagnosticLines(std::chrono::milliseconds wait);
// Whether `sink` is writeDiagnosticLine() itself, so that a caller may hand it bytes through writeDiagnosticLines().
bool isStandardOutput(const std::function<void(const QString&)>& sink);

// Where a class of ours writes its diagnostic lines: `sink`, or standard output when it is unset.
std::function<void(const QString&)> orStandardOutput(std::function<void(const QString&)> sink);

// Lines for a descriptor of its own, written by a thread of its own: one who writes lines never waits for the
// reader. At most `capacity` bytes wait to be written; lines beyond them are dropped until the writer catches up,
// and then one line says how many. The descriptor stays the caller's and is never made non-blocking, as it may
// share its file description with other processes; it outlives the writer unless the writer was flushed.
class LineWriter
{
public:
    static constexpr qsizetype defaultCapacity = qsizetype(256) * 1024;

    explicit LineWriter(int descriptor, qsizetype capacity = defaultCapacity);
    // Waits as flush() does, for a few seconds at most.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    LineWriter(LineWriter&&) = delete;
    LineWriter& operator=(LineWriter&&) = delete;

    // Whole lines, each ending in a line break.
    void write(QByteArrayView lines);
    // Waits at most `wait` until every line so far has been written (or failed to be); false when some wait still.
    bool flush(std::chrono::milliseconds wait);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// One line from items separated by single blanks, with line breaks inside items turned into blanks.
QString diagnosticLine(const QStringList& items);

// "200 ms", "30 s", "7 d": whole seconds, hours and days in their own unit.
QString durationText(std::chrono::milliseconds duration);

// The system's text for an error number, "No space left on device".
QString errorText(int error);

} // namespace platform
