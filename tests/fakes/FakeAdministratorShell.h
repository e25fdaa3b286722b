// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/AdministratorShell.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// Records every line and answers from the event loop, as the real shell does. Queued outcomes answer first, in order;
// then the lines go to `forwardTo` when set, and otherwise succeed with an empty output. With `held` on, every line
// waits until release(), as behind a password prompt the user leaves open. `answered` follows each delivered outcome.
class FakeAdministratorShell final : public QObject, public platform::AdministratorShell
{
    Q_OBJECT

public:
    void run(const QString& line, QObject* context, platform::ShellDone done) override
    {
        if (beforeRun)
            beforeRun(line);
        lines.append(line);
        Pending pending{line, QPointer<QObject>(context), std::move(done), std::nullopt};
        if (!outcomes.isEmpty())
            pending.outcome = outcomes.takeFirst();
        if (held) {
            m_held.append(std::move(pending));
            return;
        }
        finish(std::move(pending));
    }

    // Lets the oldest held line go on; false when none waits.
    bool release()
    {
        if (m_held.isEmpty())
            return false;
        finish(m_held.takeFirst());
        return true;
    }
    qsizetype heldCount() const { return m_held.size(); }
    // No answer is on its way (held lines aside); an answer's own follow-ups have started before it counts as given.
    bool settled() const { return m_delivering == 0; }

    static platform::ShellOutcome output(const QString& text) { return {text, std::nullopt}; }
    static platform::ShellOutcome failure(std::optional<int> number, std::optional<QString> message)
    {
        return {std::nullopt, platform::Failure{number, std::move(message)}};
    }
    static platform::ShellOutcome noRecord() { return {}; }

    QStringList lines;
    QList<platform::ShellOutcome> outcomes;
    bool held = false;
    platform::AdministratorShell* forwardTo = nullptr;
    // Called as each line comes in, before it is recorded.
    std::function<void(const QString&)> beforeRun;

signals:
    void answered(const QString& line);

private:
    struct Pending
    {
        QString line;
        QPointer<QObject> context;
        platform::ShellDone done;
        std::optional<platform::ShellOutcome> outcome;
    };

    void finish(Pending pending)
    {
        QPointer<FakeAdministratorShell> self(this);
        const QString line = pending.line;
        ++m_delivering;
        auto deliver = [self, line, done = std::move(pending.done)](const platform::ShellOutcome& outcome) {
            if (done)
                done(outcome);
            if (self) {
                --self->m_delivering;
                emit self->answered(line);
            }
        };
        if (!pending.outcome && forwardTo) {
            // The shell answers this fake, so a caller gone first still brings the count down.
            forwardTo->run(
                line, this,
                [self, context = pending.context, deliver = std::move(deliver)](const platform::ShellOutcome& outcome) {
                    if (context)
                        deliver(outcome);
                    else if (self)
                        --self->m_delivering;
                });
            return;
        }
        const platform::ShellOutcome outcome = pending.outcome.value_or(output(QString()));
        QTimer::singleShot(0, [self, context = pending.context, deliver = std::move(deliver), outcome] {
            if (context)
                deliver(outcome);
            else if (self)
                --self->m_delivering;
        });
    }

    QList<Pending> m_held;
    int m_delivering = 0;
};
