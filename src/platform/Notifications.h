// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

namespace platform {

// Desktop notifications. Nothing waits: show() returns at once, and a notification that no server takes goes to the
// fallback instead, from the event loop, never from inside show().
class Notifications
{
public:
    using Fallback = std::function<void(const QString& summary, const QString& body)>;

    virtual ~Notifications() = default;

    // `iconName` is a name of the icon theme ("printer").
    virtual void show(const QString& summary, const QString& body, const QString& iconName) = 0;
    // One that also offers an action of its own: `action` names it to setActionInvoked()'s handler, `label` is what
    // its button says. Where no server takes it, it goes to the fallback as any other, without the action.
    virtual void showWithAction(const QString& summary, const QString& body, const QString& iconName,
                                const QString& action, const QString& label) = 0;
    // Whether a notification server is there now, or can be started on demand.
    virtual bool serverPresent() const = 0;
    // Where a notification goes when there is no server, no bus, or the server refused it.
    virtual void setFallback(Fallback fallback) = 0;
    // What a click on one of the app's notifications does.
    virtual void setActivated(std::function<void()> activated) = 0;
    // What the user's choice of a notification's own action does, by the action's name.
    virtual void setActionInvoked(std::function<void(const QString& action)> invoked) = 0;
};

} // namespace platform
