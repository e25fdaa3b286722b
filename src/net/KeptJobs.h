// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Outcome.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace net {

// One job in the kept folder.
struct KeptJob
{
    quint64 number = 0; // the order the jobs completed in, across restarts
    QString path;
    qint64 bytes = 0;
    QDateTime since; // when it was received
};

// How many of the oldest jobs (the list runs oldest first) go so that the others are within both limits. The newest
// job always stays, however old or large.
qsizetype keptJobsBeyondLimits(const std::vector<KeptJob>& oldestFirst, const QDateTime& now,
                               std::chrono::milliseconds maxAge, qint64 maxBytes);

// The kept folder: jobs that could not be handed over wait here, across restarts, until they print. Each file is
// named after its number, so the folder itself holds their order.
class KeptJobs
{
public:
    explicit KeptJobs(QString dir);

    const QString& dir() const { return m_dir; }

    // The jobs in the folder, oldest first. What an unfinished move left is removed, and so is every job an earlier
    // process had handed to lpr without hearing back (each with a line).
    std::vector<KeptJob> load(const std::function<void(const QString&)>& diagnostic) const;

    // Moves `file` into the folder as job `number`, keeping its time. Across file systems it is copied whole under a
    // hidden name first, so a job name never holds part of a job.
    platform::Outcome<KeptJob> keep(const QString& file, quint64 number) const;

    static QString fileName(quint64 number);

private:
    QString m_dir;
};

} // namespace net
