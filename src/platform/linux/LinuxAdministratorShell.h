// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/AdministratorShell.h"
#include "platform/Factory.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>

class QProcess;

namespace platform {

// /bin/sh -c LINE through pkexec, which asks for the password, or directly when the process is already root. Lines
// run one at a time in the order given: the prompts then come one after another, as the user expects, and a queue is
// never created before the backend it needs has been copied into place.
class LinuxAdministratorShell final : public AdministratorShell
{
public:
    explicit LinuxAdministratorShell(AdministratorShellSettings settings);
    // A line still running is killed; no callback runs any more.
    ~LinuxAdministratorShell() override;
    LinuxAdministratorShell(const LinuxAdministratorShell&) = delete;
    LinuxAdministratorShell& operator=(const LinuxAdministratorShell&) = delete;

    void run(const QString& line, QObject* context, ShellDone done) override;

private:
    struct Request
    {
        QString line;
        QPointer<QObject> context;
        ShellDone done;
    };

    void startNext();
    void finish(const ShellOutcome& outcome);
    ShellOutcome outcomeOf(int exitCode, bool normalExit) const;

    AdministratorShellSettings m_settings;
    std::unique_ptr<QObject> m_owner; // parent of the running QProcess
    std::deque<Request> m_waiting;
    QProcess* m_process = nullptr;
    Request m_current;
};

} // namespace platform
