// SPDX-License-Identifier: GPL-3.0-or-later
#include "Devices.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vusb {

namespace {

// Reads a small sysfs attribute; the empty text when it is missing.
std::string readAttribute(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    std::array<char, 1024> buffer;
    // The size is checked before each read, so the text can pass 4096 bytes by less than one
    // buffer: 4095 bytes held plus a full 1024 gives 5119 at most.
    while (text.size() < 4096) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer.data(), size_t(n));
    }
    ::close(fd);
    return text;
}

// usblp names its devices lp0, lp1, …; anything else under usbmisc is not a printer.
int printerNumber(const char* name)
{
    if (name[0] != 'l' || name[1] != 'p' || name[2] == '\0')
        return -1;
    for (const char* p = name + 2; *p; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
    }
    return std::atoi(name + 2);
}

} // namespace

std::vector<Attached> attachedPrinters(const std::string& root)
{
    // The number comes first in the pair so that the sort is numeric: lp2 lands before lp10, which
    // a sort by name would reverse.
    std::vector<std::pair<int, std::string>> names;
    const std::string classDir = root + "/sys/class/usbmisc";
    // A folder that cannot be opened leaves the list empty; it is not reported as an error.
    if (DIR* dir = ::opendir(classDir.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const int number = printerNumber(entry->d_name);
            if (number >= 0)
                names.emplace_back(number, entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());

    const std::string entryPrefix = classDir + "/";
    const std::string nodePrefix = root + "/dev/usb/";
    std::vector<Attached> printers;
    for (const auto& [number, name] : names) {
        Attached attached;
        attached.entry = entryPrefix + name;
        attached.node = nodePrefix + name;
        // device is the printer's USB interface; its parent, the USB device, holds the descriptor strings.
        const std::string interface = attached.entry + "/device";
        // The ".." must reach the kernel as written, because device is a symbolic link in sysfs:
        // shortening the path as text would look in the usbmisc entry, not in the USB device. An
        // attribute that cannot be read arrives as empty text, which describePrinter replaces.
        attached.printer =
            describePrinter(readAttribute(interface + "/ieee1284_id"), readAttribute(interface + "/../manufacturer"),
                            readAttribute(interface + "/../product"), readAttribute(interface + "/../serial"));
        printers.push_back(std::move(attached));
    }
    return printers;
}

// Any failure of stat counts as unplugged, whatever its errno. writeAll asks only after a poll has
// timed out.
bool stillAttached(const Attached& printer)
{
    struct stat st
    {};
    return ::stat(printer.entry.c_str(), &st) == 0 && ::stat(printer.node.c_str(), &st) == 0;
}

} // namespace vusb
