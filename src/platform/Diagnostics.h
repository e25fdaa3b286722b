#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

namespace platform {

// Writes one diagnostic line to standard output and flushes it, so lines survive an immediate exit.
void writeDiagnosticLine(const QString& line);

// One line from items separated by single blanks, with line breaks inside items turned into blanks.
QString diagnosticLine(const QStringList& items);

// "200 ms", "30 s", "7 d": whole seconds, hours and days in their own unit.
QString durationText(std::chrono::milliseconds duration);

// The system's text for an error number, "No space left on device".
QString errorText(int error);

} // namespace platform
