// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Notifications.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Records each notification, as a server that is always there and takes every one.
class FakeNotifications final : public platform::Notifications
{
public:
    struct Shown
    {
        QString summary;
        QString body;
        QString icon;
        // The empty defaults let show() build an entry from three values, so `action` and
        // `actionLabel` stay empty unless showWithAction() made it.
        QString action = {};
        QString actionLabel = {};
    };

    void show(const QString& summary, const QString& body, const QString& iconName) override
    {
        shown.append({summary, body, iconName});
    }
    void showWithAction(const QString& summary, const QString& body, const QString& iconName, const QString& action,
                        const QString& label) override
    {
        shown.append({summary, body, iconName, action, label});
    }
    bool serverPresent() const override { return true; }
    // Only stored: nothing in this class calls it, so a test that wants the fallback to run calls
    // `fallback` itself.
    void setFallback(Fallback handler) override { fallback = std::move(handler); }
    void setActivated(std::function<void()> handler) override { activated = std::move(handler); }
    void setActionInvoked(std::function<void(const QString&)> handler) override { actionInvoked = std::move(handler); }
    // The user clicks a notification.
    void click() const
    {
        // Calling an empty std::function throws, so a click before setActivated() does nothing
        // instead.
        if (activated)
            activated();
    }

    // The summaries shown, in order.
    QStringList summaries() const
    {
        // Built afresh on each call with repeats kept, so entry i belongs to `shown` entry i.
        QStringList texts;
        for (const Shown& notice : shown)
            texts.append(notice.summary);
        return texts;
    }

    QList<Shown> shown;
    std::function<void()> activated;
    // click() does not reach this handler; a test invokes it directly, once setActionInvoked() has
    // filled it.
    std::function<void(const QString&)> actionInvoked;
    Fallback fallback;
};
