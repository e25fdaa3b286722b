// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace platform {

// Writes one diagnostic line to standard output; the lines of one turn of the event loop are flushed together at its
// end (at once when there is no event loop). Whoever ends the process at once flushes standard output first.
void writeDiagnosticLine(const QString& line);
// Whole lines as UTF-8, each ending in a line break, written and flushed as writeDiagnosticLine() does.
void writeDiagnosticLines(QByteArrayView lines);
// Whether `sink` is writeDiagnosticLine() itself, so that a caller may hand it bytes through writeDiagnosticLines().
bool isStandardOutput(const std::function<void(const QString&)>& sink);

// Where a class of ours writes its diagnostic lines: `sink`, or standard output when it is unset.
std::function<void(const QString&)> orStandardOutput(std::function<void(const QString&)> sink);

// One line from items separated by single blanks, with line breaks inside items turned into blanks.
QString diagnosticLine(const QStringList& items);

// "200 ms", "30 s", "7 d": whole seconds, hours and days in their own unit.
QString durationText(std::chrono::milliseconds duration);

// The system's text for an error number, "No space left on device".
QString errorText(int error);

} // namespace platform
