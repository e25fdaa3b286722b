// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/FakeAdministratorShell.h"
#include "fakes/FakeAlerts.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakeRunner.h"
#include "jobs/PrintService.h"
#include "net/DiscoveryResponder.h"
#include "platform/PlatformPaths.h"
#include "printers/PrinterChoice.h"
#include "printers/QueueCommands.h"
#include "sharing/PrinterSharing.h"

#include <QDir>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// Each printer is held by shared ownership, so the object a test selects can also be the one it
// compares with afterwards.
PrinterRef printer(const QString& name, const QString& uri, const QString& queue)
{
    return std::make_shared<availablePrinter>(name, uri, queue);
}

// Shared by the tests at file scope. It differs from the second printer in name, uri and queue, so
// a selection left over from an earlier step shows up in any of the three.
const PrinterRef office =
    printer(QStringLiteral("HP LaserJet 1020"), QStringLiteral("vusb://HP/1"), QStringLiteral("HPLaserJet1020Tar"));
const PrinterRef hall =
    printer(QStringLiteral("Brother HL-2030"), QStringLiteral("vusb://Brother/2"), QStringLiteral("BrotherHL2030Tar"));

// The printer shared over fakes and folders of its own, on ports the system picks, with no bus at all.
struct Rig
{
    // Fills the services before anything is built from them. A test may still change a field, a
    // fake or a file between making the Rig and calling start().
    Rig()
    {
        QDir(root.path()).mkpath(QStringLiteral("tmp"));
        services.runner = &runner;
        services.adminShell = &shell;
        services.loginItems = &loginItems;
        services.alerts = &alerts;
        // Port 0 lets the system pick a free port, so a test cannot clash with a running copy. The
        // real number is known only after the bind and has to be read back from the running parts.
        services.port = 0;
        services.paths.tempDir = root.filePath(QStringLiteral("tmp")) + QLatin1Char('/');
        services.paths.settingsFile = root.filePath(QStringLiteral("config/Tarnova.conf"));
        services.paths.recentJobsFile = root.filePath(QStringLiteral("state/recent-jobs.json"));
        services.paths.vendorBackend = root.filePath(QStringLiteral("vendor/vusb"));
        services.paths.machineInfo = root.filePath(QStringLiteral("machine-info"));
        // The lambda keeps a pointer to this Rig, so a Rig has to stay where it was made for as
        // long as the services are in use.
        services.diagnostic = [this](const QString& line) { diagnostics.append(line); };
        // A fixed name keeps the expected discovery reply the same on every computer: it is the
        // part between "@" and "|".
        services.computerName = [] { return QStringLiteral("Office Mac"); };
        services.announcementBus = QString();
        services.printSystemBus = QString();
    }
    // Builds the object from the services as they stand now, without serving: a test that needs
    // the ports calls serve() itself. The reference is good until `sharing` is reset or start()
    // runs again. A restart resets `sharing` first, since the assignment would otherwise build the
    // new object while the old one still lives.
    sharing::PrinterSharing& start()
    {
        sharing = std::make_unique<sharing::PrinterSharing>(services);
        return *sharing;
    }
    // The discovery reply a client on this computer gets; empty without one.
    QByteArray offered() const
    {
        // Needs a started object that is already serving, as the responder's port is read from it
        // at each call. A failed bind or ten seconds of silence gives an empty array, which then
        // fails the caller's comparison instead of hanging the test.
        QUdpSocket client;
        if (!client.bind(QHostAddress::LocalHost, 0))
            return {};
        client.writeDatagram("tarnova:list", QHostAddress::LocalHost, sharing->discovery().port());
        if (!QTest::qWaitFor([&] { return client.hasPendingDatagrams(); }, 10000))
            return {};
        return client.receiveDatagram().data();
    }

    QTemporaryDir root;
    FakeRunner runner;
    FakeAdministratorShell shell;
    FakeLoginItems loginItems;
    FakeAlerts alerts;
    QStringList diagnostics;
    sharing::Services services;
    // Declared last so that it is destroyed first, while the fakes, the folder and the diagnostics
    // list that its services point to still exist.
    std::unique_ptr<sharing::PrinterSharing> sharing;
};

} // namespace

// What the printer shared decides once its parts are put together: what discovery offers, the port clients are told,
// the printer and the filter a start takes from the settings, and what the queue buttons run.
class TestPrinterSharing : public QObject
{
    Q_OBJECT

private slots:
    void discoveryOffersWhatIsChosen();
    void thePortInUseIsTheBoundOne();
    void aStartTakesTheRememberedPrinter_data();
    void aStartTakesTheRememberedPrinter();
    void aChoiceRememberedIsReadAtTheNextStart();
    void queueActionsWithoutPrinterRunNothing();
    void aClearedQueueSaysHowManyJobsWent();
};

void TestPrinterSharing::discoveryOffersWhatIsChosen()
{
    // The responder answers on a thread of its own; each new choice must reach it there.
    Rig rig;
    sharing::PrinterSharing& shared = rig.start();
    shared.serve();
    QVERIFY(shared.discovery().port() != 0);
    shared.choice().setSelected(office);
    QCOMPARE(rig.offered(), QByteArray("tarnova:HP LaserJet 1020@Office Mac|HPLaserJet1020Tar;"));
    // Changed while serving, with no restart. The second reply has to name this printer alone, so
    // an answer still holding the first choice fails.
    shared.choice().setSelected(hall);
    QCOMPARE(rig.offered(), QByteArray("tarnova:Brother HL-2030@Office Mac|BrotherHL2030Tar;"));
}

void TestPrinterSharing::thePortInUseIsTheBoundOne()
{
    Rig rig;
    rig.services.port = 0;
    sharing::PrinterSharing& shared = rig.start();
    // Zero stands for "not serving". The test follows the value from 0 to the bound port and,
    // after stopServing(), back to 0.
    QCOMPARE(shared.portInUse(), quint16(0));
    shared.serve();
    QVERIFY(shared.printService().port() != 0);
    QCOMPARE(shared.portInUse(), shared.printService().port());
    shared.stopServing();
    QCOMPARE(shared.portInUse(), quint16(0));
}

// An invalid QVariant means the key is left out of the file, which differs from storing false. The
// last row separates the two results: the printer comes back although restoreSettings() returns
// false.
void TestPrinterSharing::aStartTakesTheRememberedPrinter_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<QVariant>("setupComplete");
    QTest::addColumn<bool>("setUp");

    QTest::newRow("a first run") << false << QVariant() << false;
    QTest::newRow("set up") << true << QVariant(true) << true;
    QTest::newRow("a printer chosen, setup not finished") << true << QVariant(false) << false;
}

void TestPrinterSharing::aStartTakesTheRememberedPrinter()
{
    QFETCH(bool, remembered);
    QFETCH(QVariant, setupComplete);
    QFETCH(bool, setUp);

    Rig rig;
    {
        // The inner scope matters: QSettings writes its values out at the latest when it is
        // destroyed, so the file is complete before start() and restoreSettings() read it.
        QSettings store(rig.services.paths.settingsFile, QSettings::IniFormat);
        if (remembered) {
            store.setValue(QStringLiteral("selectedPrinterName"), office->name);
            store.setValue(QStringLiteral("selectedPrinterBackend"), office->backend);
            store.setValue(QStringLiteral("selectedPrinterIntName"), office->internalName);
        }
        if (setupComplete.isValid())
            store.setValue(QStringLiteral("setupComplete"), setupComplete);
    }
    sharing::PrinterSharing& shared = rig.start();
    // Nothing is shared before the settings are read.
    QVERIFY(!shared.choice().selected());
    QCOMPARE(shared.restoreSettings(), setUp);
    QCOMPARE(bool(shared.choice().selected()), remembered);
    if (remembered) {
        QVERIFY(samePrinter(shared.choice().selected(), office));
        // Compared separately from samePrinter(), so the queue name is checked whatever that
        // function looks at.
        QCOMPARE(shared.choice().selected()->internalName, office->internalName);
        QCOMPARE(*shared.choice().selectedQueue(), office->internalName);
    }
}

void TestPrinterSharing::aChoiceRememberedIsReadAtTheNextStart()
{
    Rig rig;
    rig.start().choice().setSelected(hall);
    rig.sharing->rememberChoice();
    // The first object is gone before the second is built, and the Rig keeps its folder. The
    // settings file is thus what carries the choice across.
    rig.sharing.reset();

    sharing::PrinterSharing& again = rig.start();
    again.restoreSettings();
    QVERIFY(samePrinter(again.choice().selected(), hall));
    QCOMPARE(again.choice().selected()->name, hall->name);
}

void TestPrinterSharing::queueActionsWithoutPrinterRunNothing()
{
    Rig rig;
    sharing::PrinterSharing& shared = rig.start();
    QSignalSpy done(&shared, &sharing::PrinterSharing::queueActionDone);
    // Counted after start(), so commands that starting may run are not blamed on the queue
    // actions.
    const qsizetype before = rig.runner.calls.size();
    shared.clearQueue();
    shared.runQueueAction(printers::QueueAction::Pause);
    shared.runQueueAction(printers::QueueAction::Resume);
    // Runs the event loop for a moment, so that a command or signal arriving late would still be
    // caught by the two checks below.
    QTest::qWait(50);
    QCOMPARE(rig.runner.calls.size(), before);
    QVERIFY(done.isEmpty());
}

void TestPrinterSharing::aClearedQueueSaysHowManyJobsWent()
{
    Rig rig;
    const QString lpstat = QString::fromLatin1(platform::fixed::lpstatByName);
    const QString cancel = QString::fromLatin1(platform::fixed::cancel);
    rig.runner.canned.insert(
        lpstat, FakeRunner::output(QStringLiteral("HPLaserJet1020Tar-7 me 1024 Sat Dec 19 10:00:00 2026\n"
                                                  "HPLaserJet1020Tar-8 me 2048 Sat Dec 19 10:01:00 2026\n")));
    rig.runner.canned.insert(cancel, FakeRunner::output(QString()));
    sharing::PrinterSharing& shared = rig.start();
    shared.choice().setSelected(office);
    QSignalSpy done(&shared, &sharing::PrinterSharing::queueActionDone);
    shared.clearQueue();
    QVERIFY(done.wait());
    QCOMPARE(done.at(0).at(0).toString(), printers::queueClearedText(2));
    QVERIFY(rig.diagnostics.contains(QStringLiteral("Cleared 2")));
    // Gathers the arguments of every cancel call into one list, so one call with both ids passes
    // as well as one call for each. The ids have to come in the order lpstat listed them.
    QStringList cancelled;
    for (const FakeRunner::Call& call : rig.runner.callsOf(cancel))
        cancelled += call.arguments;
    QCOMPARE(cancelled, (QStringList{QStringLiteral("HPLaserJet1020Tar-7"), QStringLiteral("HPLaserJet1020Tar-8")}));
}

QTEST_GUILESS_MAIN(TestPrinterSharing)
#include "test_printersharing.moc"
