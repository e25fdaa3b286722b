// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Formats.h"

namespace jobs {

namespace {

// The locale's short time format with the seconds after the minutes, joined by the separator it puts before them;
// the long format would bring the time zone too.
QString timeWithSeconds(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    bool quoted = false;
    qsizetype minutes = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('s')) {
            return format;
        } else if (!quoted && c == QLatin1Char('m') && minutes < 0) {
            minutes = i;
        }
    }
    if (minutes < 0)
        return locale.timeFormat(QLocale::LongFormat);
    qsizetype end = minutes;
    while (end < format.size() && format.at(end) == QLatin1Char('m'))
        ++end;
    const QChar before = minutes > 0 ? format.at(minutes - 1) : QLatin1Char(':');
    const QString separator =
        before.isLetterOrNumber() || before == QLatin1Char('\'') ? QStringLiteral(":") : QString(before);
    return format.left(end) + separator + QStringLiteral("ss") + format.mid(end);
}

} // namespace

QString sizeText(qint64 bytes, const QLocale& locale)
{
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString timeText(const QDateTime& time, const QDateTime& now, const QLocale& locale)
{
    const QDateTime local = time.toLocalTime();
    if (local.date() == now.toLocalTime().date())
        return locale.toString(local.time(), timeWithSeconds(locale));
    return locale.toString(local, QLocale::ShortFormat);
}

} // namespace jobs
