// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ServiceHarness.h"

#include <QDir>

// Sets up the paths and the runner chain; the service itself is made in start(). The spool folder
// is created here, the kept folder is not.
ServiceHarness::ServiceHarness(jobs::JobLimits jobLimits) : limits(jobLimits)
{
    QDir(root.path()).mkpath(QStringLiteral("tmp"));
    spoolDir = root.filePath(QStringLiteral("tmp")) + QLatin1Char('/');
    keptDir = root.filePath(QStringLiteral("state/kept")) + QLatin1Char('/');
    runner.forwardTo = &realRunner;
}

jobs::PrintService& ServiceHarness::start(exec::CommandRunner* useRunner)
{
    service = std::make_unique<jobs::PrintService>(useRunner ? *useRunner : runner, spoolDir, limits,
                                                   [this](const QString& line) { diagnostics.append(line); });
    // The lambda reads `queue` at each call, so a test can change it after start(). It is set
    // before listen(), ahead of the first connection.
    service->setQueueSource([this] { return queue; });
    service->keepJobsIn(keptDir);
    service->listen(0);
    return *service;
}

QStringList ServiceHarness::spoolFiles() const
{
    return QDir(spoolDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QStringList ServiceHarness::keptFiles() const
{
    return QDir(keptDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}
