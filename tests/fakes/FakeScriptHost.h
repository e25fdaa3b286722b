#pragma once

#include "exec/ScriptHost.h"

#include <QList>
#include <QStringList>

// Records every script. Queued outcomes answer first, in order; then the scripts go to `forwardTo` when set, and
// otherwise succeed with an empty text.
class FakeScriptHost final : public exec::ScriptHost
{
public:
    exec::ScriptOutcome execute(const QString& source) override
    {
        scripts.append(source);
        if (!replies.isEmpty())
            return replies.takeFirst();
        if (forwardTo)
            return forwardTo->execute(source);
        return text(QString());
    }

    static exec::ScriptOutcome text(const QString& value) { return {exec::ScriptDescriptor{value, {}}, {}}; }
    static exec::ScriptOutcome list(const QStringList& items) { return {exec::ScriptDescriptor{{}, items}, {}}; }
    static exec::ScriptOutcome error(std::optional<int> number, std::optional<QString> message)
    {
        return {std::nullopt, exec::ScriptError{number, std::move(message)}};
    }
    static exec::ScriptOutcome noRecord() { return {}; }

    QStringList scripts;
    QList<exec::ScriptOutcome> replies;
    exec::ScriptHost* forwardTo = nullptr;
};
