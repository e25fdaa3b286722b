// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fixed locations of the tools and programs the app works with; a macOS build changes this one place.
namespace platform::fixed {

inline constexpr const char* lpr = "/usr/bin/lpr";
inline constexpr const char* lpstat = "/usr/bin/lpstat";
// Status and job listings name lpstat without a directory, as the search path finds it.
inline constexpr const char* lpstatByName = "lpstat";
inline constexpr const char* lpadmin = "/usr/sbin/lpadmin";
inline constexpr const char* cancel = "cancel";
inline constexpr const char* cupsenable = "/usr/sbin/cupsenable";
inline constexpr const char* cupsdisable = "/usr/sbin/cupsdisable";
inline constexpr const char* cp = "/bin/cp";
inline constexpr const char* sleep = "/bin/sleep";
inline constexpr const char* chmod = "/bin/chmod";
inline constexpr const char* mv = "/bin/mv";
inline constexpr const char* dpkgQuery = "/usr/bin/dpkg-query";
inline constexpr const char* pkexec = "/usr/bin/pkexec";

inline constexpr const char* vendorBackend = "/opt/velmora/backend/vusb";
inline constexpr const char* installedBackend = "/usr/lib/cups/backend/vusb";
inline constexpr const char* machineInfo = "/etc/machine-info";

} // namespace platform::fixed
