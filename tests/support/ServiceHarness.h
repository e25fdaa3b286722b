// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exec/CommandRunner.h"
#include "fakes/FakeRunner.h"
#include "jobs/PrintService.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A print service over a spool folder and a kept folder of a temporary directory, its lpr going through the fake
// runner to a real one, its diagnostic lines collected, and its jobs sent to `queue`.
struct ServiceHarness
{
    explicit ServiceHarness(jobs::JobLimits limits = {});

    // Listens on a port the system picks; `runner` replaces the fake one.
    jobs::PrintService& start(exec::CommandRunner* runner = nullptr);
    // Every file in the spool folder, hidden ones included.
    QStringList spoolFiles() const;
    // Every file in the kept folder, hidden ones included.
    QStringList keptFiles() const;

    QTemporaryDir root;
    QString spoolDir;
    QString keptDir;
    jobs::JobLimits limits;
    exec::ProcessRunner realRunner;
    FakeRunner runner;
    QStringList diagnostics;
    std::optional<QString> queue = QStringLiteral("CaptureTar");
    std::unique_ptr<jobs::PrintService> service;
};
