// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace jobs {

// A job's size as the list and the notifications show it: one base (1000) and the locale's own digits and units.
QString sizeText(qint64 bytes, const QLocale& locale = QLocale());

// When a job came, in the locale's short format: the time to the second for a job of today (jobs come seconds
// apart), the date and time for an older one.
QString timeText(const QDateTime& time, const QDateTime& now = QDateTime::currentDateTime(),
                 const QLocale& locale = QLocale());

} // namespace jobs
