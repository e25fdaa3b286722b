// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppDelegate.h"
#include "fakes/FakeAdministratorShell.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakeNotifications.h"
#include "fakes/FakeRunner.h"
#include "support/JobClient.h"

#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <optional>

// A controller wired to fakes and to folders of a temporary directory, listening on ports the system picks. The fakes
// run nothing real: a command without a canned answer "could not be started" until useRealCommands().
struct Harness
{
    Harness();

    // A new controller over the same folders and fakes, as after a restart.
    AppDelegate& restart();
    // Runs the event loop until every command and administrator line has answered and whatever the answers set off
    // has run.
    bool settle(int timeoutMs = 20000);
    // Commands without a canned answer run for real: the print tools against the private cupsd, the stand-ins in
    // tests/data.
    void useRealCommands() { runner.forwardTo = &realRunner; }

    // The settings as an earlier run left them; the controller reads them in getSettings().
    void rememberPrinter(const QString& name, const QString& backend, const QString& internalName) const;
    void rememberSetupComplete(bool complete) const;
    QVariant stored(const QString& key) const;

    // The app's widget of that object name, in whichever of its windows it is ("window", "popover", "IntroWindow"
    // and what they hold); null when there is none, or more than one.
    template <typename T = QWidget> T* find(const QString& name) const
    {
        T* found = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            QList<T*> matches = top->findChildren<T*>(name);
            if (top->objectName() == name && qobject_cast<T*>(top))
                matches.prepend(qobject_cast<T*>(top));
            for (T* match : matches) {
                if (found && found != match)
                    return nullptr;
                found = match;
            }
        }
        return found;
    }

    // What a client on the network is offered, asked as a client asks, through the running server: absent when a job
    // sent now is dropped because no printer is selected, otherwise the discovery reply ("tarnova:NAME@HOST|QUEUE;"),
    // empty when the app did not answer. The job goes to a canned lpr, so nothing prints; lpr must not be held.
    std::optional<QByteArray> offeredPrinter();

    QTemporaryDir root;
    exec::ProcessRunner realRunner;
    FakeRunner runner;
    FakeAdministratorShell adminShell;
    FakeLoginItems loginItems;
    FakeAlerts alerts;
    FakeNotifications notifications;
    QStringList diagnostics;
    QString computer = QStringLiteral("Office Mac");
    Services services;
    std::unique_ptr<AppDelegate> delegate;
    int exitStatus = -1;
};
