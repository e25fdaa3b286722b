// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/SpoolSpace.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace jobs {

SpoolSpace::SpoolSpace(QString dir, const JobLimits& limits)
    : m_dir(std::move(dir)), m_floorBytes(limits.spoolFloorBytes), m_floorShare(limits.spoolFloorShare),
      m_checkBytes(limits.spaceCheckBytes), m_checkInterval(limits.spaceCheckInterval)
{}

bool SpoolSpace::allows(qint64 bytes)
{
    const std::scoped_lock lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!m_known || m_sinceCheck >= m_checkBytes || now - m_checked >= m_checkInterval || m_free - bytes < m_floor)
        refresh(now);
    // Unknown: the write itself will tell.
    if (!m_known)
        return true;
    if (m_free - bytes < m_floor)
        return false;
    m_free -= bytes;
    m_sinceCheck += bytes;
    return true;
}

void SpoolSpace::refresh(std::chrono::steady_clock::time_point now)
{
    ++m_checks;
    m_checked = now;
    m_sinceCheck = 0;
    struct statvfs st
    {};
    if (m_dir.isEmpty() || ::statvfs(QFile::encodeName(m_dir).constData(), &st) != 0) {
        m_known = false;
        return;
    }
    m_known = true;
    // What an unprivileged writer may still use; the blocks kept for root are no one's to fill.
    m_free = qint64(st.f_bavail) * qint64(st.f_frsize);
    const auto size = qint64(st.f_blocks) * qint64(st.f_frsize);
    m_floor = std::min(m_floorBytes, qint64(double(size) * m_floorShare));
}

void releaseJobFile(int descriptor)
{
    struct stat st
    {};
    if (::fstat(descriptor, &st) == 0 && st.st_nlink == 0 && qint64(st.st_size) >= releasedOnItsOwnBytes) {
        try {
            std::thread([descriptor] { ::close(descriptor); }).detach();
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the main thread frees it after all.
        }
    }
    ::close(descriptor);
}

bool removeJobFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Held open across the unlink, so that the blocks go only with this descriptor.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    const bool removed = ::unlink(name.constData()) == 0;
    const int error = errno;
    if (descriptor >= 0)
        releaseJobFile(descriptor);
    errno = error;
    return removed;
}

} // namespace jobs
