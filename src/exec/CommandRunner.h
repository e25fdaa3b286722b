#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace exec {

struct CommandResult
{
    // Absent when the program could not be started; empty when it printed nothing.
    std::optional<QString> output;
    // Standard error, or why the program could not be started; kept for diagnostics.
    std::optional<QString> error;
    // The exit status, or -1 when the program did not start or did not exit normally.
    int exitStatus = -1;

    bool succeeded() const { return output.has_value() && exitStatus == 0; }
};

// Runs one program with an argument list, never through a shell, and waits for it to end.
class CommandRunner
{
public:
    virtual ~CommandRunner() = default;
    virtual CommandResult run(const QString& program, const QStringList& arguments) = 0;
};

class ProcessRunner final : public CommandRunner
{
public:
    CommandResult run(const QString& program, const QStringList& arguments) override;
};

} // namespace exec
