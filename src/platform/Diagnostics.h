#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Writes one diagnostic line to standard output and flushes it, so lines survive an immediate exit.
void writeDiagnosticLine(const QString& line);

// One line from items separated by single blanks, with line breaks inside items turned into blanks.
QString diagnosticLine(const QStringList& items);

} // namespace platform
