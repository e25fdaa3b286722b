// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Namespaces.h"

#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

// Gives a test process a system of its own, in two steps whose order matters.
// enterPrivateNamespaces() separates network and mounts and raises loopback;
// mountAttachedCapturePrinter() then covers system folders with tmpfs mounts and fills them,
// relying on the first step to keep those mounts from the rest of the machine. Both stop at the
// first failure and describe it in `why`, which must not be null; what was done before it stays
// done.
bool enterPrivateNamespaces(QString* why)
{
    auto fail = [why](const char* what) {
        *why = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    if (::geteuid() != 0) {
        *why = QStringLiteral("needs root for private namespaces");
        return false;
    }
    // This moves the calling thread, and threads it starts later inherit the namespaces; threads
    // already running stay where they were.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return fail("unshare");
    // Mounts made from here on stay inside this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail("mount --make-rprivate /");

    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return fail("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that IFF_UP is added to them rather than replacing them.
    const bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    // close() may change errno, which fail() reads for its message.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return up || fail("loopback up");
}

bool mountAttachedCapturePrinter(QString* why)
{
    auto fail = [why](const char* what) {
        *why = QLatin1String(what);
        return false;
    };
    const QString vendor = QStringLiteral("/opt/velmora/backend/vusb");
    const QString carried = QFileInfo(QStringLiteral(TARNOVA_BINARY)).dir().filePath(QStringLiteral("vusb"));
    if (::mount("tmpfs", "/usr/lib/cups/backend", "tmpfs", 0, "mode=0755") != 0)
        return fail("cannot mount a tmpfs over the backend folder");
    // QFile::copy refuses to overwrite, but the tmpfs just mounted is empty, so the target cannot
    // exist yet.
    if (!QFile::copy(carried, QStringLiteral("/usr/lib/cups/backend/vusb")))
        return fail("cannot copy the backend the app carries");
    if (::mount("tmpfs", "/opt", "tmpfs", 0, "mode=0755") != 0)
        return fail("cannot mount a tmpfs over /opt");
    if (!QDir().mkpath(QFileInfo(vendor).path()) ||
        !QFile::copy(QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-capture"), vendor) ||
        !QFile::setPermissions(vendor, programMode))
        return fail("cannot place the vendor backend");
    return true;
}
