#include "platform/Diagnostics.h"

#include <cstdio>

namespace platform {

void writeDiagnosticLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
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

} // namespace platform
