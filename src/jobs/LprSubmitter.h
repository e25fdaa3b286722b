// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/KeptCause.h"
#include "jobs/Submitter.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace exec {
class CommandRunner;
struct CommandResult;
} // namespace exec

namespace jobs {

// Submits with `lpr -P QUEUE FILE`. A failed lpr of a job of ours is judged by what it wrote and, as CUPS answers
// "does not exist" for a queue when its scheduler is not running, by asking `lpstat -r` whether the scheduler runs.
class LprSubmitter final : public Submitter
{
public:
    // `slowAfter`: an lpr still running after it gets one line (none when zero).
    LprSubmitter(exec::CommandRunner& runner, std::chrono::milliseconds slowAfter,
                 std::function<void(const QString&)> diagnostic);

    std::optional<Submission> submit(const Job& job, QObject* context, Done done) override;
    void finish() override { m_finishing = true; }

private:
    void lprEnded(const Job& job, const exec::CommandResult& result, QObject* context, const Done& done);
    Submission failure(const Job& job, const exec::CommandResult& result, std::optional<bool> schedulerRunning) const;
    void write(const QString& line) const;

    exec::CommandRunner& m_runner;
    std::chrono::milliseconds m_slowAfter;
    std::function<void(const QString&)> m_diagnostic;
    bool m_finishing = false;
};

// How a failed lpr is judged: the kind of trouble that makes the job worth keeping, or absent when lpr refused the job
// for its own sake, which trying again would not change. `schedulerRunning` is lpstat's answer, absent when it gave
// none.
std::optional<KeptCause::Kind> keptCauseOf(const exec::CommandResult& lpr, std::optional<bool> schedulerRunning);

} // namespace jobs
