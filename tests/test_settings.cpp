// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Addresses.h"
#include "net/ClientInstructions.h"
#include "support/Harness.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

namespace {

// What the vendor backend prints for one printer, in the form CUPS backends use to list devices:
// class, device URI, make and model, display name, device ID, location. The %20 in the URI stands
// for the space in the model name.
const QString hpLine = QStringLiteral(
    R"(direct vusb://HP/LaserJet%201020?serial=7 "HP LaserJet 1020" "HP LaserJet 1020" "MFG:HP;MDL:LaserJet 1020;" "")");
// A second printer, listed alone or ahead of the HP one to move that down a row.
const QString otherLine = QStringLiteral(R"(direct vusb://A/B "Other" "Other" "" "")");

// The app after a restart, having read its settings and serving as it does at start-up.
AppDelegate& restartFromSettings(Harness& h)
{
    AppDelegate& app = h.restart();
    app.loadInterface();
    app.getSettings();
    app.runServer();
    return app;
}

// The tray icon shows the main window only once setup is complete.
bool setupComplete(Harness& h)
{
    // The click can open a window, so the tests ask this last.
    h.delegate->statusItemClicked();
    h.settle();
    return h.find(QStringLiteral("window"))->isVisible();
}

// A port that neither TCP nor UDP uses on this machine just now.
quint16 freePort()
{
    // Port 0 lets the system pick a free TCP port. It is kept only if UDP can bind the same
    // number, else another is tried.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, 0))
            continue;
        // Read before closing, as a closed server reports port 0.
        const quint16 port = probe.serverPort();
        probe.close();
        QUdpSocket udp;
        if (udp.bind(QHostAddress::Any, port))
            return port;
    }
    // No port was found. The caller has to check for this, because 0 as the app's port means that
    // the system chooses.
    return 0;
}

} // namespace

// Each test drives the app through the harness, mostly across a restart, and judges the settings
// by their effects: the printer offered, the window the tray icon opens, the ports and the texts
// naming them.
class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void selectionAndSetupFlagSurviveRestart();
    void missingKeyLeavesNoSelection_data();
    void missingKeyLeavesNoSelection();
    void noSelectionIsStoredAsEmptyTexts();
    void storedPrinterIsRestoredAsItStands();
    void portReachesBothSocketsTheWizardTheToolTipsAndTheNotices_data();
    void portReachesBothSocketsTheWizardTheToolTipsAndTheNotices();
};

void SettingsTest::selectionAndSetupFlagSurviveRestart()
{
    Harness h;
    h.runner.canned[h.services.paths.vendorBackend] = FakeRunner::output(hpLine);
    AppDelegate& first = h.restart();
    first.loadInterface();
    first.refreshPrintersPressed();
    QVERIFY(h.settle());
    auto* list = h.find<QComboBox>(QStringLiteral("printersPopup"));
    // Setting the index does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is emitted by hand.
    list->setCurrentIndex(0);
    emit list->activated(0); // chosen and saved
    QVERIFY(h.settle());
    h.rememberSetupComplete(true);

    AppDelegate& app = h.restart();
    app.loadInterface();
    app.runServer();
    QVERIFY(!h.offeredPrinter()); // nothing is selected before the settings are read
    // The server is already running, so the restored printer has to be offered without starting it
    // again.
    app.getSettings();
    // The printer's name stands before the @, its queue name between the bar and the semicolon.
    QCOMPARE(h.offeredPrinter().value_or("nothing offered"),
             QByteArray("tarnova:HP LaserJet 1020@Office Mac|HPLaserJet1020Tar;"));
    // The device URI came back too: the list selects the printer by it.
    h.runner.canned[h.services.paths.vendorBackend] = FakeRunner::output(otherLine + QLatin1Char('\n') + hpLine);
    app.refreshPrintersPressed();
    QVERIFY(h.settle());
    // The HP printer is now on the second line. A selection kept by row would give 0, one found by
    // device gives 1.
    QCOMPARE(h.find<QComboBox>(QStringLiteral("printersPopup"))->currentIndex(), 1);
    QVERIFY(setupComplete(h));
}

void SettingsTest::missingKeyLeavesNoSelection_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("name") << "selectedPrinterName";
    QTest::newRow("backend") << "selectedPrinterBackend";
    QTest::newRow("queue name") << "selectedPrinterIntName";
}

void SettingsTest::missingKeyLeavesNoSelection()
{
    QFETCH(QString, missing);
    Harness h;
    {
        // The block ends the life of this QSettings, which writes its changes to the file before
        // the app reads it.
        QSettings store(h.services.paths.settingsFile, QSettings::IniFormat);
        for (const char* key : {"selectedPrinterName", "selectedPrinterBackend", "selectedPrinterIntName"})
            store.setValue(QString::fromLatin1(key), QStringLiteral("x"));
        store.remove(missing);
        store.setValue(QStringLiteral("setupComplete"), true);
    }
    restartFromSettings(h);
    QVERIFY(!h.offeredPrinter());
    // The setup flag is read even when the selection is incomplete.
    QVERIFY(setupComplete(h));
}

void SettingsTest::noSelectionIsStoredAsEmptyTexts()
{
    Harness h;
    h.delegate->saveSettings();
    {
        const QSettings store(h.services.paths.settingsFile, QSettings::IniFormat);
        for (const char* key : {"selectedPrinterName", "selectedPrinterBackend", "selectedPrinterIntName"}) {
            // Asked separately, because value() gives an empty text for a missing key too.
            QVERIFY(store.contains(QString::fromLatin1(key)));
            QCOMPARE(store.value(QString::fromLatin1(key)).toString(), QString());
        }
        // Saving the selection does not write the setup flag, so setup still counts as incomplete
        // below.
        QVERIFY(!store.contains(QStringLiteral("setupComplete")));
    }
    AppDelegate& app = restartFromSettings(h);
    // Empty texts are a selection all the same: a printer without a name, a device or a queue is offered.
    QCOMPARE(h.offeredPrinter().value_or("nothing offered"), QByteArray("tarnova:@Office Mac|;"));
    // Its device URI is empty too, as the queue it would be installed as shows.
    app.installNewPrinter();
    QVERIFY(h.settle());
    QCOMPARE(h.adminShell.lines.size(), 1);
    // The queue name after -p is empty, and the text after -v begins directly with the option,
    // with no device before it.
    QVERIFY2(h.adminShell.lines.first().startsWith(QLatin1String("/usr/sbin/lpadmin -p '' -v '&Opt=BXVG' ")),
             qPrintable(h.adminShell.lines.first()));
    QVERIFY(!setupComplete(h));
}

void SettingsTest::storedPrinterIsRestoredAsItStands()
{
    Harness h;
    // Another printer is attached now; the stored one is restored all the same.
    h.runner.canned[h.services.paths.vendorBackend] = FakeRunner::output(otherLine);
    AppDelegate& app = h.restart();
    app.loadInterface();
    app.refreshPrintersPressed();
    QVERIFY(h.settle());
    // The list holds only the other printer before the stored one is read, so the offer below can
    // come only from the settings.
    QCOMPARE(h.find<QComboBox>(QStringLiteral("printersPopup"))->itemText(0), QStringLiteral("Other"));
    h.rememberPrinter(QStringLiteral("Gone, Printer; 2"), QStringLiteral("vusb://Gone/Printer"),
                      QStringLiteral("GonePrinterTar"));
    app.getSettings();
    app.runServer();
    // The name has a comma and a semicolon, both special in INI files, and must come back whole.
    QCOMPARE(h.offeredPrinter().value_or("nothing offered"),
             QByteArray("tarnova:Gone, Printer; 2@Office Mac|GonePrinterTar;"));
    QVERIFY(!setupComplete(h));
}

void SettingsTest::portReachesBothSocketsTheWizardTheToolTipsAndTheNotices_data()
{
    QTest::addColumn<bool>("choose");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the system's choice") << false << false;
    QTest::newRow("given") << true << false;
    QTest::newRow("given, but taken") << true << true;
}

void SettingsTest::portReachesBothSocketsTheWizardTheToolTipsAndTheNotices()
{
    QFETCH(bool, choose);
    QFETCH(bool, taken);
    Harness h;
    h.services.port = choose ? freePort() : 0;
    // With port 0 a "given" row would silently test the system's choice instead.
    QVERIFY(!choose || h.services.port != 0);
    // Lives until the test ends, so the port stays taken while the app starts. It holds the TCP
    // side only.
    QTcpServer other;
    if (taken)
        QVERIFY(other.listen(QHostAddress::Any, h.services.port));
    AppDelegate& app = restartFromSettings(h);

    const quint16 port = choose ? h.services.port : app.jobPort();
    QVERIFY(port != 0);
    // When the port is taken the job socket has none and reports 0, while discovery over UDP still
    // gets the given port.
    QCOMPARE(app.jobPort(), taken ? quint16(0) : port);
    if (choose)
        QCOMPARE(app.discoveryPort(), port);

    // The tool tips name the given port even when it could not be opened.
    const QString tip = QStringLiteral("Off: only computers on this computer's own networks can print and find the "
                                       "printer. On: any computer that reaches port %1, over a VPN or a router too.")
                            .arg(port);
    QCOMPARE(h.find<ui::ToggleSwitch>(QStringLiteral("acceptOtherNetworksSwitch"))->toolTip(), tip);
    QCOMPARE(h.find<QLabel>(QStringLiteral("acceptOtherNetworksLbl"))->toolTip(), tip);

    app.TarnovaIntroNext2();
    QCOMPARE(h.find<QLabel>(QStringLiteral("TarnovaIntroOtherInstallLbl"))->text(),
             net::clientInstructions(net::activeAddresses(), port));

    QStringList told;
    for (const FakeNotifications::Shown& notice : h.notifications.shown)
        told.append(notice.body);
    // The whole list is compared: exactly one notice when the port is taken, none in the other
    // rows.
    QCOMPARE(
        told,
        taken ? QStringList{QStringLiteral("Port %1 cannot be opened: the bound address is already in use.").arg(port)}
              : QStringList());
}

QTEST_MAIN(SettingsTest)
#include "test_settings.moc"
