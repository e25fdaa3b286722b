#include "app/AppDelegate.h"
#include "exec/CommandRunner.h"
#include "exec/ScriptHost.h"
#include "platform/Diagnostics.h"
#include "platform/ResourceLimits.h"
#include "platform/ScriptHostFactory.h"
#include "ui/MessageBoxAlerts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnova"));
    QApplication::setOrganizationName(QStringLiteral("Tarnova"));
    QApplication::setApplicationVersion(QStringLiteral(TARNOVA_VERSION));
    // The app lives in the tray: closing its windows does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Many clients at once each hold a descriptor; the programs we start get the usual limit back.
    exec::ProcessRunner runner;
    runner.setChildOpenFileLimit(platform::raiseOpenFileLimit());
    ui::MessageBoxAlerts alerts;
    Services services;
    services.runner = &runner;
    services.alerts = &alerts;
    services.paths = platform::Paths::standard(QCoreApplication::applicationFilePath());
    const auto scriptHost =
        platform::makeScriptHost(platform::ScriptHostSettings::forThisProcess(services.paths.autostartDir));
    services.scriptHost = scriptHost.get();
    if (services.paths.tempDir.isEmpty())
        platform::writeDiagnosticLine(QStringLiteral("no private temporary folder: received jobs cannot be spooled"));

    AppDelegate delegate(std::move(services));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.loadInterface();
    delegate.awakeFromNib();
    return app.exec();
}
