#include "support/Harness.h"

#include <QDir>
#include <QTest>

Harness::Harness()
{
    QDir(root.path()).mkpath(QStringLiteral("tmp"));
    runner.forwardTo = &realRunner;
    services.runner = &runner;
    services.adminShell = &adminShell;
    services.loginItems = &loginItems;
    services.alerts = &alerts;
    services.port = 0;
    services.paths.tempDir = root.filePath(QStringLiteral("tmp")) + QLatin1Char('/');
    services.paths.settingsFile = root.filePath(QStringLiteral("config/Tarnova/Tarnova.conf"));
    services.paths.vendorBackend = root.filePath(QStringLiteral("vendor/vusb"));
    services.paths.installedBackend = root.filePath(QStringLiteral("cups-backend/vusb"));
    services.paths.carriedBackend = root.filePath(QStringLiteral("app/vusb"));
    services.paths.autostartDir = root.filePath(QStringLiteral("config/autostart"));
    services.paths.machineInfo = root.filePath(QStringLiteral("machine-info"));
    services.diagnostic = [this](const QString& line) { diagnostics.append(line); };
    services.computerName = [this] { return computer; };
    services.exit = [this](int status) { exitStatus = status; };
    restart();
}

AppDelegate& Harness::restart()
{
    delegate.reset();
    delegate = std::make_unique<AppDelegate>(services);
    return *delegate;
}

bool Harness::settle(int timeoutMs)
{
    return QTest::qWaitFor([this] { return runner.settled(); }, timeoutMs);
}
