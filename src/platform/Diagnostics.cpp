// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Diagnostics.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace platform {

void writeDiagnosticLine(const QString& line)
{
    writeDiagnosticLines(line.toUtf8() + '\n');
}

void writeDiagnosticLines(QByteArrayView lines)
{
    std::fwrite(lines.data(), 1, size_t(lines.size()), stdout);
    // The lines of one turn of the event loop go out in one write: a burst of datagrams, each with its line, would
    // otherwise cost a system call apiece. Without an event loop every line goes at once.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::fflush(stdout);
        return;
    }
    // Owned by the application, so it goes with it.
    static QPointer<QTimer> flush;
    if (!flush) {
        flush = new QTimer(app);
        flush->setSingleShot(true);
        flush->setInterval(0);
        QObject::connect(flush, &QTimer::timeout, [] { std::fflush(stdout); });
    }
    if (!flush->isActive())
        flush->start();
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
