#include "app/AppDelegate.h"
#include "exec/CommandRunner.h"
#include "platform/Diagnostics.h"
#include "platform/Factory.h"
#include "platform/ResourceLimits.h"
#include "ui/MessageBoxAlerts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnova"));
    QApplication::setOrganizationName(QStringLiteral("Tarnova"));
    QApplication::setApplicationVersion(QStringLiteral(TARNOVA_VERSION));
    // Ties the windows to the menu entry, which carries the AppStream id.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tarnova.Tarnova"));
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
    const auto adminShell = platform::makeAdministratorShell(platform::AdministratorShellSettings::forThisProcess());
    const auto loginItems = platform::makeLoginItems(services.paths.autostartDir);
    services.adminShell = adminShell.get();
    services.loginItems = loginItems.get();
    if (services.paths.tempDir.isEmpty())
        platform::writeDiagnosticLine(QStringLiteral("no private temporary folder: received jobs cannot be spooled"));

    AppDelegate delegate(std::move(services));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.loadInterface();
    delegate.awakeFromNib();
    return app.exec();
}
