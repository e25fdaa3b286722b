// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTest>

#include <memory>
#include <optional>

// Starts an operation that answers through a callback and runs the event loop until it has; absent when it did not
// within the time. The answer is shared, so a late one lands safely after a failed wait.
template <typename T, typename Start> std::optional<T> await(Start&& start, int timeoutMs = 15000)
{
    auto answer = std::make_shared<std::optional<T>>();
    start([answer](const T& value) { *answer = value; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs))
        return std::nullopt;
    return *answer;
}
