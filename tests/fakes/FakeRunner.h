#pragma once

#include "exec/CommandRunner.h"

#include <QList>
#include <QMap>

#include <functional>

// Records every command. Programs with a canned result get it; every other one runs for real, unless passThrough is
// off, in which case it "could not be started".
class FakeRunner final : public exec::CommandRunner
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
    };

    exec::CommandResult run(const QString& program, const QStringList& arguments) override
    {
        calls.append({program, arguments});
        if (beforeRun)
            beforeRun(program, arguments);
        if (canned.contains(program))
            return canned.value(program);
        if (passThrough)
            return m_real.run(program, arguments);
        return {};
    }

    QList<Call> callsOf(const QString& program) const
    {
        QList<Call> matching;
        for (const Call& call : calls) {
            if (call.program == program)
                matching.append(call);
        }
        return matching;
    }

    static exec::CommandResult output(const QString& text, int status = 0)
    {
        exec::CommandResult result;
        result.output = text;
        result.error = QString();
        result.exitStatus = status;
        return result;
    }

    QList<Call> calls;
    QMap<QString, exec::CommandResult> canned;
    std::function<void(const QString&, const QStringList&)> beforeRun;
    bool passThrough = true;

private:
    exec::ProcessRunner m_real;
};
