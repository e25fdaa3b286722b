// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Outcome.h"

#include <QString>

#include <functional>

class QObject;

namespace platform {

using ShellOutcome = Outcome<QString>;
using ShellDone = std::function<void(const ShellOutcome&)>;

// Runs one shell line with administrator rights: its standard output on success; otherwise an error number (the
// command's exit status, or errors::userCanceled when the password prompt was dismissed) and message. The prompt may
// stay open as long as the user likes, so nothing waits on it: `done` is called from the event loop, never from
// inside run(), and not at all when `context` is destroyed first. Lines run one at a time, in the order given.
class AdministratorShell
{
public:
    virtual ~AdministratorShell() = default;
    virtual void run(const QString& line, QObject* context, ShellDone done) = 0;
};

} // namespace platform
