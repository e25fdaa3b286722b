// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/JobLimits.h"

#include <QString>

#include <chrono>
#include <mutex>

namespace jobs {

// The free space on the spool's file system, so that jobs leave a floor of it for everything else. The system is
// asked only after spaceCheckBytes were written or spaceCheckInterval has passed, and again just before saying no.
// The receiving thread asks it for every chunk and the main thread for the first bytes, hence the lock.
class SpoolSpace
{
public:
    SpoolSpace(QString dir, const JobLimits& limits);

    // Whether `bytes` more may be written; when yes they are counted as written.
    bool allows(qint64 bytes);
    // The floor the last answer of the system gave, 0 before the first.
    qint64 floor() const
    {
        const std::scoped_lock lock(m_mutex);
        return m_floor;
    }
    // How many times the system was asked.
    int checks() const
    {
        const std::scoped_lock lock(m_mutex);
        return m_checks;
    }

private:
    void refresh(std::chrono::steady_clock::time_point now);

    mutable std::mutex m_mutex;
    QString m_dir;
    qint64 m_floorBytes;
    double m_floorShare;
    qint64 m_checkBytes;
    std::chrono::milliseconds m_checkInterval;

    bool m_known = false;
    qint64 m_free = 0;
    qint64 m_floor = 0;
    qint64 m_sinceCheck = 0;
    std::chrono::steady_clock::time_point m_checked;
    int m_checks = 0;
};

// A file system takes about a fifth of a second to free a gigabyte, and the main thread would not read a socket
// meanwhile: a large job file whose name is gone has its last descriptor closed on a thread of its own.
inline constexpr qint64 releasedOnItsOwnBytes = qint64(8) << 20;

// Closes a descriptor of a job file; when no name is left to the file and it holds releasedOnItsOwnBytes or more,
// the closing, which frees its blocks, happens off this thread.
void releaseJobFile(int descriptor);
// Removes the job file at `path` as unlink() does, errno included; a large file's blocks are freed as
// releaseJobFile() frees them.
bool removeJobFile(const QString& path);

} // namespace jobs
