// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The pure parts of the vusb backend: device IDs, device URIs, matching and the device-listing line.
namespace vusb {

// The exit codes cupsd understands from a backend.
inline constexpr int exitOk = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitRetry = 6;

using DeviceIdFields = std::vector<std::pair<std::string, std::string>>;

// Splits an IEEE 1284 device ID into key/value pairs, in order, keys and values trimmed. A piece without a colon is
// taken as part of the value before it, since some printers put a ";" inside a value.
DeviceIdFields parseDeviceId(std::string_view id);

// The value of the first field whose key is one of `keys` (compared without regard to case); absent when none is.
std::optional<std::string> deviceIdValue(const DeviceIdFields& fields, std::initializer_list<std::string_view> keys);

struct Printer
{
    std::string make;
    std::string model;
    std::string serial; // empty when the device has none
    std::string deviceId;
};

// Make, model and serial from the device ID, falling back to what the USB device itself reports.
Printer describePrinter(std::string_view deviceId, std::string_view usbManufacturer, std::string_view usbProduct,
                        std::string_view usbSerial);

// Percent-encodes every byte but the unreserved characters, so the result holds no blank, quote, "/", "?" or "&".
std::string percentEncode(std::string_view text);
std::optional<std::string> percentDecode(std::string_view text);

// vusb://MAKE/MODEL?serial=SERIAL, the query left out when there is no serial.
std::string composeUri(const Printer& printer);

struct UriTarget
{
    std::string make;
    std::string model;
    std::optional<std::string> serial;
};

// Reads a vusb device URI back. Query options other than "serial" are ignored; since our own URIs never hold a bare
// "&" in their path, one there starts the options (a queue's options are appended to a URI without a query as well).
std::optional<UriTarget> parseUri(std::string_view uri);

bool matches(const UriTarget& target, const Printer& printer);

// One line of the device listing, without its line feed.
std::string listingLine(const Printer& printer);

} // namespace vusb
