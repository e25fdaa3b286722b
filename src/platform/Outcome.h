// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace platform {

// Why a platform operation failed; either entry may be missing.
struct Failure
{
    std::optional<int> number;
    std::optional<QString> message;
};

// A value on success; otherwise no value and, when the platform gives one, a failure record.
template <typename T> struct Outcome
{
    std::optional<T> value;
    std::optional<Failure> error;

    bool succeeded() const { return value.has_value(); }
};

} // namespace platform
