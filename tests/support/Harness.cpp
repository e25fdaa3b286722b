// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Harness.h"

#include "platform/PlatformPaths.h"

#include <QDir>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSettings>
#include <QTest>
#include <QUdpSocket>

// Builds a controller from fakes and paths under one temporary directory, and questions it from
// outside. The constructor fills in the services first and then calls restart(), which makes the
// delegate from them; a later restart reuses the same fakes and paths, so stored settings are
// found again. Diagnostics, the computer name and the exit status pass through lambdas to fields
// of the harness. The remember methods and stored() work on the settings file directly, while
// offeredPrinter() sends a real job and a discovery request to the running server.
Harness::Harness()
{
    QDir(root.path()).mkpath(QStringLiteral("tmp"));
    services.runner = &runner;
    services.adminShell = &adminShell;
    services.loginItems = &loginItems;
    services.alerts = &alerts;
    services.notifications = &notifications;
    services.port = 0;
    services.paths.tempDir = root.filePath(QStringLiteral("tmp")) + QLatin1Char('/');
    services.paths.settingsFile = root.filePath(QStringLiteral("config/Tarnova/Tarnova.conf"));
    services.paths.recentJobsFile = root.filePath(QStringLiteral("state/Tarnova/recent-jobs.json"));
    services.paths.vendorBackend = root.filePath(QStringLiteral("vendor/vusb"));
    services.paths.installedBackend = root.filePath(QStringLiteral("cups-backend/vusb"));
    services.paths.carriedBackend = root.filePath(QStringLiteral("app/vusb"));
    services.paths.autostartDir = root.filePath(QStringLiteral("config/autostart"));
    services.paths.machineInfo = root.filePath(QStringLiteral("machine-info"));
    services.diagnostic = [this](const QString& line) { diagnostics.append(line); };
    services.computerName = [this] { return computer; };
    services.exit = [this](int status) { exitStatus = status; };
    // Unit tests of the controller reach no bus: the machine's Avahi never hears of them.
    services.announcementBus = QString();
    // Nor the machine's print scheduler's signals: the tests that want them name a private bus.
    services.printSystemBus = QString();
    // Offscreen there is never a tray: only the tests that ask for it see a window stand in.
    services.trayWait = std::chrono::hours(24);
    restart();
}

AppDelegate& Harness::restart()
{
    // The old controller goes before the new one is made. Assignment alone would construct the new
    // one first, with both alive over the same files and fakes.
    delegate.reset();
    delegate = std::make_unique<AppDelegate>(services);
    return *delegate;
}

bool Harness::settle(int timeoutMs)
{
    return QTest::qWaitFor([this] { return runner.settled() && adminShell.settled(); }, timeoutMs);
}

void Harness::rememberPrinter(const QString& name, const QString& backend, const QString& internalName) const
{
    QSettings store(services.paths.settingsFile, QSettings::IniFormat);
    store.setValue(QStringLiteral("selectedPrinterName"), name);
    store.setValue(QStringLiteral("selectedPrinterBackend"), backend);
    store.setValue(QStringLiteral("selectedPrinterIntName"), internalName);
}

void Harness::rememberSetupComplete(bool complete) const
{
    // The temporary QSettings is destroyed at the end of the statement, which writes the value to
    // the file.
    QSettings(services.paths.settingsFile, QSettings::IniFormat).setValue(QStringLiteral("setupComplete"), complete);
}

QVariant Harness::stored(const QString& key) const
{
    return QSettings(services.paths.settingsFile, QSettings::IniFormat).value(key);
}

std::optional<QByteArray> Harness::offeredPrinter()
{
    const QString lpr = QString::fromLatin1(platform::fixed::lpr);
    // Remembered so that an answer the test put there itself is neither replaced nor removed at
    // the end.
    const bool cannedBefore = runner.canned.contains(lpr);
    if (!cannedBefore)
        runner.canned.insert(lpr, FakeRunner::output(QString()));
    // Earlier jobs may have left calls and identical diagnostics behind, so the outcome is judged
    // by growth over these counts.
    const qsizetype handedOver = runner.callsOf(lpr).size();
    // Compared as a whole line, so it has to match the app's wording exactly; the 1 is the size of
    // the job "x" sent below.
    const QString dropped = QStringLiteral("no printer selected, job of 1 bytes dropped");
    const qsizetype droppedBefore = diagnostics.count(dropped);

    // A job is either handed to lpr or dropped as soon as its client has closed; it cannot be left undecided.
    JobClient job(delegate->jobPort(), QByteArray("x"));
    job.start();
    // Joining does not block on the app's event loop: the kernel completes the connection and
    // buffers the single byte, and the wait below lets the app handle them.
    job.join();
    const bool decided = QTest::qWaitFor(
        [&] { return runner.callsOf(lpr).size() > handedOver || diagnostics.count(dropped) > droppedBefore; }, 10000);
    const bool wasDropped = diagnostics.count(dropped) > droppedBefore;
    // Commands still under way finish before the canned answer is taken back.
    settle();
    if (!cannedBefore)
        runner.canned.remove(lpr);
    if (!decided)
        return QByteArray();
    if (wasDropped)
        return std::nullopt;

    QUdpSocket client;
    if (!client.bind(QHostAddress::LocalHost, 0))
        return std::nullopt;
    client.writeDatagram("tarnova:list", QHostAddress::LocalHost, delegate->discoveryPort());
    if (!QTest::qWaitFor([&] { return client.hasPendingDatagrams(); }, 10000))
        return QByteArray();
    return client.receiveDatagram().data();
}
