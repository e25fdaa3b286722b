// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/SpoolSpace.h"

#include <QFile>

#include <algorithm>
#include <sys/statvfs.h>
#include <utility>

namespace net {

SpoolSpace::SpoolSpace(QString dir, const JobLimits& limits)
    : m_dir(std::move(dir)), m_floorBytes(limits.spoolFloorBytes), m_floorShare(limits.spoolFloorShare),
      m_checkBytes(limits.spaceCheckBytes), m_checkInterval(limits.spaceCheckInterval)
{}

bool SpoolSpace::allows(qint64 bytes)
{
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

} // namespace net
