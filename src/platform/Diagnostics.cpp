#include "platform/Diagnostics.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace platform {

void writeDiagnosticLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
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
