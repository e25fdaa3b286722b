// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "exec/CommandRunner.h"
#include "jobs/Spool.h"
#include "jobs/SpoolStart.h"
#include "platform/CommandLine.h"
#include "platform/Diagnostics.h"
#include "platform/Factory.h"
#include "platform/FreedMemory.h"
#include "platform/PlatformPaths.h"
#include "platform/ResourceLimits.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/Translations.h"
#include "ui/MessageBoxAlerts.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    // Before any thread exists: room for many clients' descriptors at once.
    platform::reserveDescriptors(1024);
    QCoreApplication::setApplicationName(QStringLiteral("Tarnova"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnova"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNOVA_VERSION));

    // Read before the window system is reached: --help and --version need no display and start nothing.
    platform::CommandLine commandLine;
    const platform::CommandLine::Action action = commandLine.read(argc, argv);
    if (action != platform::CommandLine::Action::Start) {
        const QCoreApplication core(argc, argv);
        // The help and the refusal are read by the user, in the user's language, as the windows are.
        const platform::Translations translations(QLocale::system());
        return commandLine.answer(action);
    }

    QApplication app(argc, argv);
    // The system's locale (LC_ALL, LC_MESSAGES, LANG) picks the language of the windows; standard output stays English.
    const platform::Translations translations(QLocale::system());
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

    // A second start brings the running Tarnova to the front and ends, before its tray icon, ports or jobs. Without
    // a runtime folder the socket lives in the spool folder, private too; without either the spool lock below still
    // keeps a second process off the jobs.
    platform::SingleInstance instance(platform::instanceFolder(paths.tempDir));
    if (!platform::startUnlessRunning(instance))
        return 0;
    jobs::SpoolLock lock;
    // Before any job file is touched: another Tarnova of this user may own them.
    if (!jobs::claimSpool(lock, paths))
        return 0;

    const auto adminShell = platform::makeAdministratorShell(platform::AdministratorShellSettings::forThisProcess());
    const auto loginItems = platform::makeLoginItems(services.paths.autostartDir);
    services.adminShell = adminShell.get();
    services.loginItems = loginItems.get();
    const auto notifications = platform::makeNotifications();
    services.notifications = notifications.get();
    const bool spooling = !paths.tempDir.isEmpty();

    AppDelegate delegate(std::move(services));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    // Queued, to run from the event loop itself, and after the window system's news (a window minimized a moment
    // ago) has been taken in.
    QObject::connect(
        &instance, &platform::SingleInstance::showRequested, &delegate,
        [&delegate] {
            QGuiApplication::sync();
            delegate.showTarnova();
        },
        Qt::QueuedConnection);
    delegate.loadInterface();
    delegate.awakeFromNib();
    if (!spooling) {
        // From inside the event loop, so that a quit while it is open still ends the app.
        QTimer::singleShot(0, &app, [&alerts] {
            alerts.show(QCoreApplication::translate("main", "Print jobs cannot be received"),
                        QCoreApplication::translate(
                            "main", "Tarnova found no private folder for print jobs: the folders it uses in the "
                                    "temporary folder and in the runtime folder are missing, not yours or open to "
                                    "others. Printers on the network still find this computer, but their jobs are "
                                    "refused."));
        });
    }
    platform::returnFreedMemory();
    const int status = QApplication::exec();
    // An lpr that termination did not wait for is left to finish.
    runner.leaveRunning(QString::fromLatin1(platform::fixed::lpr));
    return status;
}
