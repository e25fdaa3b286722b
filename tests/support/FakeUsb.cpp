// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeUsb.h"

#include "support/Files.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The node belongs to lp, as /dev/usb/lpN belongs to group lp on a real system.
bool giveToLp(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Set again after creation, since the umask may have removed the group's write bit from the
    // mode the node was made with.
    if (::chmod(name.constData(), 0660) != 0)
        return false;
    // An unprivileged process cannot give a file away, so the node stays with the user running the
    // test and that counts as success.
    if (::geteuid() != 0)
        return true;
    const passwd* lp = ::getpwnam("lp");
    return lp && ::chown(name.constData(), lp->pw_uid, lp->pw_gid) == 0;
}

} // namespace

// QTemporaryDir makes its folder accessible to its owner alone; mode 0755 lets other users, lp
// among them, reach what is inside.
FakeUsb::FakeUsb()
{
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    QDir(m_dir.path()).mkpath(QStringLiteral("sys/class/usbmisc"));
    QDir(m_dir.path()).mkpath(QStringLiteral("dev/usb"));
}

QString FakeUsb::node(int number) const
{
    return m_dir.filePath(QStringLiteral("dev/usb/lp%1").arg(number));
}

bool FakeUsb::addPrinter(int number, const QByteArray& deviceId, const QByteArray& serial, bool fifo)
{
    // As in sysfs: the class entry links to the USB interface, whose parent is the USB device.
    const QString usbDevice = m_dir.filePath(QStringLiteral("sys/devices/usb1/1-%1").arg(number));
    const QString interface = usbDevice + QStringLiteral("/1-%1:1.0").arg(number);
    const QString entry = m_dir.filePath(QStringLiteral("sys/class/usbmisc/lp%1").arg(number));
    // The link target is relative to the entry's folder: for number 0, three steps up from
    // sys/class/usbmisc/lp0 lead to sys, then down to devices/usb1/1-0/1-0:1.0.
    if (!QDir().mkpath(interface) || !QDir().mkpath(entry) ||
        !QFile::link(QStringLiteral("../../../devices/usb1/1-%1/1-%1:1.0").arg(number), entry + "/device") ||
        !writeFile(interface + "/ieee1284_id", deviceId + '\n'))
        return false;
    if (!serial.isEmpty() && !writeFile(usbDevice + "/serial", serial + '\n'))
        return false;
    if (fifo) {
        if (::mkfifo(QFile::encodeName(node(number)).constData(), 0660) != 0)
            return false;
    } else if (!writeFile(node(number), {})) {
        return false;
    }
    return giveToLp(node(number));
}

bool FakeUsb::addOtherDevice(const QString& name)
{
    const QString entry = m_dir.filePath(QStringLiteral("sys/class/usbmisc/") + name);
    return QDir().mkpath(entry + "/device") && writeFile(m_dir.filePath(QStringLiteral("dev/usb/") + name), {});
}

bool FakeUsb::unplug(int number)
{
    // The "device" link is deleted without being followed, so the folders under sys/devices stay.
    // As the node stays too, adding the same number again as a FIFO fails in mkfifo.
    return QDir(m_dir.filePath(QStringLiteral("sys/class/usbmisc/lp%1").arg(number))).removeRecursively();
}

bool FakeUsb::clear(int number)
{
    return QFile::resize(node(number), 0);
}

QByteArray FakeUsb::printed(int number) const
{
    QFile file(node(number));
    // A node that cannot be opened reads as empty, the same as one nothing was printed to.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
