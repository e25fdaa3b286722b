// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exec/CommandRunner.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

// Records every command and answers from the event loop, as the real runner does. Programs with a canned result get
// it; a program in `held` waits until release() (a stalled scheduler, a slow printer); the others go to `forwardTo`
// when set (a real runner, for tests against the private cupsd) and otherwise "could not be started".
class FakeRunner final : public exec::CommandRunner
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
        std::chrono::milliseconds timeLimit{0};
    };

    void start(const QString& program, const QStringList& arguments, QObject* context, exec::CommandDone done,
               std::chrono::milliseconds timeLimit) override
    {
        calls.append({program, arguments, timeLimit});
        Pending pending{program, arguments, QPointer<QObject>(context), std::move(done), timeLimit};
        if (held.contains(program)) {
            m_held.append(std::move(pending));
            return;
        }
        finish(std::move(pending));
    }

    // Lets the oldest held command of `program` go on; false when none waits.
    bool release(const QString& program)
    {
        for (qsizetype i = 0; i < m_held.size(); ++i) {
            if (m_held.at(i).program == program) {
                finish(m_held.takeAt(i));
                return true;
            }
        }
        return false;
    }
    qsizetype heldCount() const { return m_held.size(); }
    // No answer is on its way: whatever the answers set off has run too (held commands aside).
    bool settled() const { return m_delivering == 0; }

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
    QStringList held;
    std::function<void(const QString&, const QStringList&)> beforeRun;
    exec::CommandRunner* forwardTo = nullptr;

private:
    struct Pending
    {
        QString program;
        QStringList arguments;
        QPointer<QObject> context;
        exec::CommandDone done;
        std::chrono::milliseconds timeLimit;
    };

    void finish(Pending pending)
    {
        if (beforeRun)
            beforeRun(pending.program, pending.arguments);
        if (!canned.contains(pending.program) && forwardTo) {
            ++m_delivering;
            // The runner hears every end itself: a caller gone first gets no answer, but the count still comes down.
            forwardTo->start(
                pending.program, pending.arguments, &m_alive,
                [this, context = pending.context, done = std::move(pending.done)](const exec::CommandResult& result) {
                    if (context && done)
                        done(result);
                    --m_delivering;
                },
                pending.timeLimit);
            return;
        }
        const exec::CommandResult result = canned.value(pending.program);
        ++m_delivering;
        QTimer::singleShot(0, &m_alive, [this, pending = std::move(pending), result] {
            if (pending.context && pending.done)
                pending.done(result);
            --m_delivering;
        });
    }

    QList<Pending> m_held;
    int m_delivering = 0;
    // The context of the answers on their way: they are dropped with the runner rather than touching its memory.
    QObject m_alive;
};
