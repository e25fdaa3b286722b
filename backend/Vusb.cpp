// SPDX-License-Identifier: GPL-3.0-or-later
#include "Vusb.h"

#include <algorithm>
#include <cctype>

namespace vusb {

namespace {

// Strips blanks and NUL bytes from both ends. The result points into the caller's text, so that
// text must outlive it.
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool sameKey(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal takes its length from `a` alone and would
    // read past a shorter `b`. The casts keep bytes above 0x7f from reaching toupper as negative
    // values, which is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A listing value sits between double quotes: a quote or a control character in it would break the line.
std::string quotable(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c == '"')
            c = '\'';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    return out;
}

} // namespace

// For "MFG:Acme;CMD:A;B;MDL:X1;" the pieces are "MFG:Acme", "CMD:A", "B" and "MDL:X1". "B" has no
// colon and joins the value before it, giving CMD the value "A;B". Repeated keys are all kept.
DeviceIdFields parseDeviceId(std::string_view id)
{
    DeviceIdFields fields;
    while (!id.empty()) {
        const size_t end = id.find(';');
        const std::string_view piece = id.substr(0, end);
        id = end == std::string_view::npos ? std::string_view() : id.substr(end + 1);
        // Only the first colon separates, so "A:b:c" gives the key "A" and the value "b:c".
        const size_t colon = piece.find(':');
        if (colon == std::string_view::npos) {
            // Blank pieces, as from ";;", add nothing, and a piece ahead of the first field has no
            // value to join and is dropped.
            if (!fields.empty() && !trimmed(piece).empty())
                fields.back().second += ";" + std::string(trimmed(piece));
            continue;
        }
        const std::string_view key = trimmed(piece.substr(0, colon));
        if (key.empty())
            continue;
        fields.emplace_back(std::string(key), std::string(trimmed(piece.substr(colon + 1))));
    }
    return fields;
}

std::optional<std::string> deviceIdValue(const DeviceIdFields& fields, std::initializer_list<std::string_view> keys)
{
    // The order of the fields decides, not the order of `keys`: with MODEL ahead of MDL in the ID,
    // MODEL's value is returned even if MDL is listed first. An empty value still counts as found.
    for (const auto& [key, value] : fields) {
        for (std::string_view wanted : keys) {
            if (sameKey(key, wanted))
                return value;
        }
    }
    return std::nullopt;
}

Printer describePrinter(std::string_view deviceId, std::string_view usbManufacturer, std::string_view usbProduct,
                        std::string_view usbSerial)
{
    const DeviceIdFields fields = parseDeviceId(deviceId);
    // An empty value in the ID is treated like a missing one. The last resort "Unknown" keeps make
    // and model from being empty, which parseUri would refuse when the composed URI comes back.
    const auto pick = [](std::optional<std::string> fromId, std::string_view fromUsb) {
        if (fromId && !fromId->empty())
            return *fromId;
        if (!trimmed(fromUsb).empty())
            return std::string(trimmed(fromUsb));
        return std::string("Unknown");
    };
    Printer printer;
    printer.make = pick(deviceIdValue(fields, {"MFG", "MANUFACTURER"}), usbManufacturer);
    printer.model = pick(deviceIdValue(fields, {"MDL", "MODEL"}), usbProduct);
    // The serial is looked up the other way round: the USB descriptor first, then the device ID.
    // It may stay empty, and composeUri then leaves out the query.
    printer.serial = std::string(trimmed(usbSerial));
    if (printer.serial.empty())
        printer.serial = deviceIdValue(fields, {"SN", "SERN", "SERIALNUMBER"}).value_or(std::string());
    printer.deviceId = std::string(trimmed(deviceId));
    return printer;
}

std::string percentEncode(std::string_view text)
{
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7f too:
        // 0xE9 becomes "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xf];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, while "%41"
        // has size 3 and yields 4 * 16 + 1 = 65, "A".
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string composeUri(const Printer& printer)
{
    std::string uri = "vusb://" + percentEncode(printer.make) + "/" + percentEncode(printer.model);
    if (!printer.serial.empty())
        uri += "?serial=" + percentEncode(printer.serial);
    return uri;
}

std::optional<UriTarget> parseUri(std::string_view uri)
{
    constexpr std::string_view scheme = "vusb://";
    if (uri.substr(0, scheme.size()) != scheme)
        return std::nullopt;
    uri.remove_prefix(scheme.size());
    const size_t slash = uri.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    // The search starts at the slash, so a "?" or "&" before it stays in the make.
    const size_t queryStart = uri.find_first_of("?&", slash);
    // In "Acme/X1?serial=7" the slash is at 4 and the query at 7, so the path is the 7 - 4 - 1 = 2
    // characters from 5 on: "X1".
    const std::string_view path =
        uri.substr(slash + 1, queryStart == std::string_view::npos ? uri.npos : queryStart - slash - 1);
    UriTarget target;
    const auto make = percentDecode(uri.substr(0, slash));
    const auto model = percentDecode(path);
    if (!make || !model || make->empty() || model->empty())
        return std::nullopt;
    target.make = *make;
    target.model = *model;
    std::string_view query = queryStart == std::string_view::npos ? std::string_view() : uri.substr(queryStart + 1);
    while (!query.empty()) {
        const size_t end = query.find('&');
        const std::string_view option = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        constexpr std::string_view serialKey = "serial=";
        // The first serial wins. A bare "serial=" sets an empty serial, which matches only a
        // printer without one, whereas leaving the option out matches any serial.
        if (option.substr(0, serialKey.size()) == serialKey && !target.serial) {
            const auto serial = percentDecode(option.substr(serialKey.size()));
            if (!serial)
                return std::nullopt;
            target.serial = *serial;
        }
    }
    return target;
}

// The comparison is exact, case included, so a change to how describePrinter picks or trims these
// texts stops existing URIs from matching.
bool matches(const UriTarget& target, const Printer& printer)
{
    return target.make == printer.make && target.model == printer.model &&
           (!target.serial || *target.serial == printer.serial);
}

std::string listingLine(const Printer& printer)
{
    const std::string makeAndModel = quotable(printer.make + " " + printer.model);
    // The URI needs no quotable, since percentEncode has already escaped blanks, quotes and
    // control characters in its parts.
    return "direct " + composeUri(printer) + " \"" + makeAndModel + "\" \"" + makeAndModel + "\" \"" +
           quotable(printer.deviceId) + R"(" "")";
}

} // namespace vusb
