#include "platform/Diagnostics.h"

#include <cstdio>
#include <cstring>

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
