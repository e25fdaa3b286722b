// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ErrorNumbers.h"
#include "platform/LoginItems.h"

#include <QList>
#include <QStringList>

// Records every call ("names", "add NAME PATH", "remove NAME"). Queued outcomes answer first, in order: a listing
// stands for success to add and remove as well. Then the calls go to `forwardTo` when set, and otherwise to the
// items kept in memory, which fail the way the real ones do.
class FakeLoginItems final : public platform::LoginItems
{
public:
    platform::Outcome<QStringList> names() override
    {
        calls.append(QStringLiteral("names"));
        if (!outcomes.isEmpty())
            return outcomes.takeFirst();
        if (forwardTo)
            return forwardTo->names();
        return {items, std::nullopt};
    }

    platform::Outcome<bool> add(const QString& name, const QString& programPath) override
    {
        calls.append(QStringLiteral("add %1 %2").arg(name, programPath));
        if (!outcomes.isEmpty())
            return asDone(outcomes.takeFirst());
        if (forwardTo)
            return forwardTo->add(name, programPath);
        if (!items.contains(name))
            items.append(name);
        return {true, std::nullopt};
    }

    platform::Outcome<bool> remove(const QString& name) override
    {
        calls.append(QStringLiteral("remove %1").arg(name));
        if (!outcomes.isEmpty())
            return asDone(outcomes.takeFirst());
        if (forwardTo)
            return forwardTo->remove(name);
        if (items.removeAll(name) == 0)
            return asDone(
                failure(platform::errors::noSuchLoginItem, QStringLiteral("Can't get login item \"%1\".").arg(name)));
        return {true, std::nullopt};
    }

    static platform::Outcome<QStringList> listing(const QStringList& names) { return {names, std::nullopt}; }
    static platform::Outcome<QStringList> failure(std::optional<int> number, std::optional<QString> message)
    {
        return {std::nullopt, platform::Failure{number, std::move(message)}};
    }
    static platform::Outcome<QStringList> noRecord() { return {}; }

    QStringList calls;
    QStringList items;
    QList<platform::Outcome<QStringList>> outcomes;
    platform::LoginItems* forwardTo = nullptr;

private:
    static platform::Outcome<bool> asDone(const platform::Outcome<QStringList>& outcome)
    {
        if (outcome.succeeded())
            return {true, std::nullopt};
        return {std::nullopt, outcome.error};
    }
};
