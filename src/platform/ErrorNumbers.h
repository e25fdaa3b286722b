// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The error numbers that callers tell apart; the platform layers report their failures with these.
namespace platform::errors {

// The user cancelled, the password prompt most of all.
inline constexpr int userCanceled = -128;
// The login item to delete does not exist.
inline constexpr int noSuchLoginItem = -1728;

} // namespace platform::errors
