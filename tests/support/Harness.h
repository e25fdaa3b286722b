#pragma once

#include "app/AppDelegate.h"
#include "fakes/FakeAdministratorShell.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakeRunner.h"
#include "support/JobClient.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A controller wired to fakes and to folders of a temporary directory, listening on ports the system picks.
struct Harness
{
    Harness();

    // A new controller over the same folders and fakes, as after a restart.
    AppDelegate& restart();
    // Runs the event loop until every command has answered and whatever the answers set off has run.
    bool settle(int timeoutMs = 20000);

    QTemporaryDir root;
    exec::ProcessRunner realRunner;
    FakeRunner runner;
    FakeAdministratorShell adminShell;
    FakeLoginItems loginItems;
    FakeAlerts alerts;
    QStringList diagnostics;
    QString computer = QStringLiteral("Office Mac");
    Services services;
    std::unique_ptr<AppDelegate> delegate;
    int exitStatus = -1;
};
