// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "exec/CommandRunner.h"
#include "net/JobFiles.h"
#include "net/Spool.h"
#include "platform/Diagnostics.h"
#include "platform/Factory.h"
#include "platform/PlatformPaths.h"
#include "platform/ResourceLimits.h"
#include "platform/TerminationSignals.h"
#include "ui/MessageBoxAlerts.h"

#include <QApplication>
#include <QTimer>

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

    // A logout sends SIGTERM: every way out goes through the normal termination, which discards partial jobs and
    // keeps the whole ones. A second signal while termination waits for an lpr ends the wait.
    platform::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &platform::TerminationSignals::received, &app, [](int signal) {
        platform::writeDiagnosticLine(platform::TerminationSignals::name(signal) + QStringLiteral(": quitting"));
        QCoreApplication::exit(0);
    });

    // Many clients at once each hold a descriptor; the programs we start get the usual limit back.
    exec::ProcessRunner runner;
    runner.setChildOpenFileLimit(platform::raiseOpenFileLimit());
    ui::MessageBoxAlerts alerts;
    Services services;
    services.runner = &runner;
    services.alerts = &alerts;
    services.paths = platform::Paths::standard(QCoreApplication::applicationFilePath());
    platform::Paths& paths = services.paths;

    // Before any job file is touched: another Tarnova of this user may own them.
    net::SpoolLock lock;
    const net::SpoolLock::Result locked = lock.take({paths.tempDir, paths.keptDir});
    if (locked.state == net::SpoolLock::State::HeldByOther) {
        platform::writeDiagnosticLine(
            QStringLiteral("Tarnova is already running (process %1) and owns %2: this one ends")
                .arg(locked.pid)
                .arg(locked.folder));
        return 0;
    }
    if (locked.state == net::SpoolLock::State::Failed) {
        platform::writeDiagnosticLine(
            platform::diagnosticLine({QStringLiteral("cannot lock"), locked.folder + QLatin1Char(':'), locked.error,
                                      QStringLiteral("- print jobs will not be received or kept")}));
        paths.tempDir.clear();
        paths.keptDir.clear();
    }
    if (paths.keptDir.isEmpty() && !paths.tempDir.isEmpty()) {
        platform::writeDiagnosticLine(
            QStringLiteral("no private state folder: jobs that cannot be printed now are kept "
                           "in %1 until the computer restarts")
                .arg(net::keptFolderFor(paths.tempDir, paths.keptDir)));
    }
    net::recoverSpool(paths.tempDir, paths.keptDir, platform::writeDiagnosticLine);

    const auto adminShell = platform::makeAdministratorShell(platform::AdministratorShellSettings::forThisProcess());
    const auto loginItems = platform::makeLoginItems(services.paths.autostartDir);
    services.adminShell = adminShell.get();
    services.loginItems = loginItems.get();
    const bool spooling = !paths.tempDir.isEmpty();

    AppDelegate delegate(std::move(services));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.loadInterface();
    delegate.awakeFromNib();
    if (!spooling) {
        // From inside the event loop, so that a quit while it is open still ends the app.
        QTimer::singleShot(0, &app, [&alerts] {
            alerts.show(QStringLiteral("Print jobs cannot be received"),
                        QStringLiteral("Tarnova found no private folder for print jobs: the folders it uses in the "
                                       "temporary folder and in the runtime folder are missing, not yours or open to "
                                       "others. Printers on the network still find this computer, but their jobs are "
                                       "refused."));
        });
    }
    const int status = QApplication::exec();
    // An lpr that termination did not wait for is left to finish.
    runner.leaveRunning(QString::fromLatin1(platform::fixed::lpr));
    return status;
}
