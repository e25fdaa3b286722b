// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>

class QObject;

namespace exec {

using namespace std::chrono_literals;

// How long a listing or status command may take before it is killed and reported as failed. Submissions and the
// administrator prompt have none: a killed lpr whose upload had finished would print the job twice after a retry.
inline constexpr std::chrono::milliseconds listingTimeLimit = 5s;
// Queue control (cancel, cupsenable, cupsdisable): harmless to stop, but a stalled scheduler must not hold it.
inline constexpr std::chrono::milliseconds controlTimeLimit = 10s;

struct CommandResult
{
    // Absent when the program could not be started or was killed at its time limit; empty when it printed nothing.
    std::optional<QString> output;
    // Standard error, or why the program could not be started or was stopped; kept for diagnostics.
    std::optional<QString> error;
    // The exit status, or -1 when the program did not start or did not exit normally.
    int exitStatus = -1;
    bool timedOut = false;

    bool succeeded() const { return output.has_value() && exitStatus == 0; }
};

using CommandDone = std::function<void(const CommandResult&)>;

// Runs one program with an argument list, never through a shell; nothing waits on it. `done` is called from the
// event loop once the program has ended, never from inside start(), and not at all when `context` is destroyed
// first. A zero time limit means none; past it the program is killed and the result says timedOut.
class CommandRunner
{
public:
    virtual ~CommandRunner() = default;
    virtual void start(const QString& program, const QStringList& arguments, QObject* context, CommandDone done,
                       std::chrono::milliseconds timeLimit = std::chrono::milliseconds::zero()) = 0;
};

// QProcess behind the seam, with LC_ALL=C (CUPS translates its messages otherwise, and callers read them).
class ProcessRunner final : public CommandRunner
{
public:
    ProcessRunner();
    // Programs still running are killed.
    ~ProcessRunner() override;
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    // The open-file limit children start with, when this process raised its own; most tools expect the usual one.
    void setChildOpenFileLimit(std::optional<rlimit> limit) { m_childOpenFiles = limit; }

    void start(const QString& program, const QStringList& arguments, QObject* context, CommandDone done,
               std::chrono::milliseconds timeLimit) override;

    // Runs of `program` still going are let run on after this runner and the app have ended, their ends unreported:
    // an lpr stopped half-way through its upload could lose the job or, tried again, print it twice. Other programs
    // are stopped with the runner as before.
    void leaveRunning(const QString& program);

private:
    std::unique_ptr<QObject> m_running; // parent of every running QProcess
    std::optional<rlimit> m_childOpenFiles;
};

} // namespace exec
