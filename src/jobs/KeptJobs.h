// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Outcome.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace jobs {

// One job in the kept folder.
struct KeptJob
{
    quint64 number = 0; // the order the jobs completed in, across restarts
    QString path;
    qint64 bytes = 0;
    QDateTime since; // when it was received
    // Its bytes were still arriving when an earlier run was killed: printed only when the user says so.
    bool incomplete = false;
    // The queue it was sent to; empty for a job kept by a former version, or one never sent anywhere.
    QString queue{};
};

// Why an incomplete kept job waits, as the job list shows it.
QString incompleteReason();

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
    // process had handed to lpr without hearing back (each with a line); one that cannot be removed stays marked and
    // is left out. An entry under a job's name that is not a regular file is dropped with a line.
    std::vector<KeptJob> load(const std::function<void(const QString&)>& diagnostic) const;

    // Moves `file` into the folder as job `number` (an incomplete one: under its own name), keeping its time. Across
    // file systems it is copied whole under a hidden name first, so a job name never holds part of a job.
    platform::Outcome<KeptJob> keep(const QString& file, quint64 number, bool incomplete = false) const;
    // Gives an incomplete job the name of a whole one, as the user wants it printed all the same; its new path.
    platform::Outcome<QString> makeWhole(const QString& incompleteFile, quint64 number) const;

    // Notes beside job `number` the queue it was sent to: the client rendered it for that printer. An empty queue
    // removes the note. Best effort: a job without one goes to the selected printer, as a former version's do.
    void recordQueue(quint64 number, const QString& queue) const;

    static QString fileName(quint64 number);
    static QString incompleteFileName(quint64 number);
    // Whether the path names an incomplete job of a kept folder.
    static bool isIncomplete(const QString& path);

private:
    QString m_dir;
};

} // namespace jobs
