// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ResourceLimits.h"

#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel refuses a limit above fs.nr_open, which an unlimited hard limit would ask for.
std::optional<rlim_t> kernelOpenFileCeiling()
{
    QFile file(QStringLiteral("/proc/sys/fs/nr_open"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const qulonglong value = file.readAll().trimmed().toULongLong(&ok);
    return ok ? std::optional<rlim_t>(rlim_t(value)) : std::nullopt;
}

} // namespace

std::optional<rlimit> raiseOpenFileLimit()
{
    rlimit previous{};
    if (::getrlimit(RLIMIT_NOFILE, &previous) != 0 || previous.rlim_cur == previous.rlim_max)
        return std::nullopt;
    rlimit raised = previous;
    raised.rlim_cur = previous.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
        return previous;
    if (previous.rlim_max != RLIM_INFINITY)
        return std::nullopt;
    const std::optional<rlim_t> ceiling = kernelOpenFileCeiling();
    if (!ceiling || *ceiling <= previous.rlim_cur)
        return std::nullopt;
    raised.rlim_cur = *ceiling;
    return ::setrlimit(RLIMIT_NOFILE, &raised) == 0 ? std::optional<rlimit>(previous) : std::nullopt;
}

void reserveDescriptors(int count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || count < 2)
        return;
    const rlim_t highest = std::min<rlim_t>(limit.rlim_cur, rlim_t(count)) - 1;
    // A descriptor placed that high grows the table to hold it; the table never shrinks again.
    const int any = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (any < 0)
        return;
    const int high = ::fcntl(any, F_DUPFD_CLOEXEC, int(highest));
    if (high >= 0)
        ::close(high);
    ::close(any);
}

} // namespace platform
