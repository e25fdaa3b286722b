// SPDX-License-Identifier: GPL-3.0-or-later
// vusb: the print-system backend for USB printers bound to the kernel's usblp driver. cupsd runs it as user lp.

#include "Devices.h"
#include "Vusb.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// Tests point the backend at a fake sysfs and /dev under this folder; nothing else reads it.
constexpr const char* rootVariable = "TARNOVA_VUSB_ROOT";

// How long a printer may accept nothing before we look whether it is still plugged in.
constexpr int stallCheckMilliseconds = 1000;

void message(const char* kind, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", kind, text.c_str());
    std::fflush(stderr);
}

std::string errorText(int error)
{
    return std::strerror(error);
}

int listDevices(const std::string& root)
{
    for (const vusb::Attached& attached : vusb::attachedPrinters(root))
        std::printf("%s\n", vusb::listingLine(attached.printer).c_str());
    std::fflush(stdout);
    return vusb::exitOk;
}

enum class Sent { Done, Gone, Failed };

// Writes all of `data`, waiting while the printer is busy and giving up once it is unplugged.
Sent writeAll(int fd, const char* data, size_t size, const vusb::Attached& printer)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting{fd, POLLOUT, 0};
            const int ready = ::poll(&waiting, 1, stallCheckMilliseconds);
            if (ready == 0 && !vusb::stillAttached(printer))
                return Sent::Gone;
            continue;
        }
        if (n < 0 && (errno == ENODEV || errno == EPIPE || errno == EIO || errno == ENXIO))
            return Sent::Gone;
        message("ERROR", "Cannot write to the printer: " + errorText(n < 0 ? errno : EIO));
        return Sent::Failed;
    }
    return Sent::Done;
}

int copyJob(int input, int device, const vusb::Attached& printer)
{
    static std::array<char, std::size_t{64} * 1024> buffer;
    long long total = 0;
    for (;;) {
        const ssize_t n = ::read(input, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            message("ERROR", "Cannot read the print job: " + errorText(errno));
            return vusb::exitFailed;
        }
        if (n == 0)
            break;
        switch (writeAll(device, buffer.data(), size_t(n), printer)) {
        case Sent::Done:
            break;
        case Sent::Gone:
            message("ERROR", "The printer was disconnected");
            return vusb::exitFailed;
        case Sent::Failed:
            return vusb::exitFailed;
        }
        total += n;
    }
    message("DEBUG", "Sent " + std::to_string(total) + " bytes");
    return vusb::exitOk;
}

int printJob(int argc, char** argv, const std::string& root)
{
    const char* uri = std::getenv("DEVICE_URI");
    if (!uri || !*uri)
        uri = argv[0];
    const auto target = vusb::parseUri(uri);
    if (!target) {
        message("ERROR", std::string("Not a vusb device URI: ") + uri);
        return vusb::exitFailed;
    }

    // With the job on standard input the filters before us have made the copies already.
    int copies = 1;
    int input = STDIN_FILENO;
    if (argc == 7) {
        copies = std::max(1, std::atoi(argv[4]));
        input = ::open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            message("ERROR", std::string("Cannot open the print job: ") + errorText(errno));
            return vusb::exitFailed;
        }
    }

    const vusb::Attached* printer = nullptr;
    const std::vector<vusb::Attached> attached = vusb::attachedPrinters(root);
    for (const vusb::Attached& candidate : attached) {
        if (vusb::matches(*target, candidate.printer)) {
            printer = &candidate;
            break;
        }
    }
    const auto offline = [&] {
        std::fputs("STATE: +offline-report\n", stderr);
        message("INFO", "The printer " + target->make + " " + target->model + " is not connected");
        return vusb::exitRetry;
    };
    if (!printer)
        return offline();

    const int device = ::open(printer->node.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (device < 0) {
        if (errno == ENOENT || errno == ENODEV || errno == ENXIO)
            return offline();
        if (errno == EBUSY) {
            message("INFO", "The printer is in use");
            return vusb::exitRetry;
        }
        message("ERROR", "Cannot open " + printer->node + ": " + errorText(errno));
        return vusb::exitFailed;
    }
    // Non-blocking, so that a printer that stops taking data is checked for being unplugged.
    ::fcntl(device, F_SETFL, ::fcntl(device, F_GETFL) | O_NONBLOCK);
    std::fputs("STATE: -offline-report\n", stderr);
    message("INFO", "Printing on " + printer->printer.make + " " + printer->printer.model);

    for (int copy = 1; copy <= copies; ++copy) {
        if (copies > 1)
            message("INFO", "Copy " + std::to_string(copy) + " of " + std::to_string(copies));
        if (copy > 1 && ::lseek(input, 0, SEEK_SET) != 0) {
            message("ERROR", "Cannot rewind the print job: " + errorText(errno));
            ::close(device);
            return vusb::exitFailed;
        }
        const int status = copyJob(input, device, *printer);
        if (status != vusb::exitOk) {
            ::close(device);
            return status;
        }
    }
    if (::close(device) != 0 && errno != EINTR) {
        message("ERROR", "The printer did not take the end of the job: " + errorText(errno));
        return vusb::exitFailed;
    }
    message("INFO", "Ready to print.");
    return vusb::exitOk;
}

} // namespace

int main(int argc, char* argv[])
{
    // A printer that goes away shows as EPIPE or ENODEV, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    const char* root = std::getenv(rootVariable);
    const std::string rootDir = root ? root : "";
    if (argc == 1)
        return listDevices(rootDir);
    if (argc != 6 && argc != 7) {
        std::fputs("Usage: vusb job-id user title copies options [file]\n", stderr);
        return vusb::exitFailed;
    }
    return printJob(argc, argv, rootDir);
}
