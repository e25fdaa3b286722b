#include "fakes/FakeAdministratorShell.h"
#include "fakes/FakeLoginItems.h"
#include "net/Addresses.h"
#include "net/ClientInstructions.h"
#include "support/Harness.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

namespace {

const QString hpLine = QStringLiteral(
    R"(direct vusb://HP/LaserJet%201020?serial=7 "HP LaserJet 1020" "HP LaserJet 1020" "MFG:HP;MDL:LaserJet 1020;" "")");

// A first start with fakes at the seams: the vendor backend lists `printers`, every administrator line succeeds.
struct FirstRun
{
    explicit FirstRun(const QStringList& printers = {hpLine})
    {
        h.services.adminShell = &shell;
        h.services.loginItems = &loginItems;
        listPrinters(printers);
        h.runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(QString());
        h.runner.canned[QStringLiteral("/usr/bin/lpstat")] = FakeRunner::output(QString());
    }

    void listPrinters(const QStringList& printers)
    {
        h.runner.canned[h.services.paths.vendorBackend] = FakeRunner::output(printers.join(QLatin1Char('\n')));
    }

    AppDelegate& start()
    {
        AppDelegate& app = h.restart();
        app.loadInterface();
        app.awakeFromNib();
        h.settle();
        return app;
    }

    QWidget* page() const { return h.delegate->TarnovaIntroBaseView->currentWidget(); }

    QStringList lpadminLines() const { return shell.lines.filter(QStringLiteral("/usr/sbin/lpadmin")); }

    QVariant stored(const QString& key) const
    {
        return QSettings(h.services.paths.settingsFile, QSettings::IniFormat).value(key);
    }

    FakeAdministratorShell shell;
    FakeLoginItems loginItems;
    Harness h;
};

} // namespace

class WizardTest : public QObject
{
    Q_OBJECT

private slots:
    void instructionsNameTheFirstAddressAndPort_data();
    void instructionsNameTheFirstAddressAndPort();
    void instructionsWithoutAnyAddress();
    void firstStartOpensPageOneWithTheServiceRunning();
    void pageTwoInstallsAndStoresTheChosenPrinter();
    void noPrinterStoresNothingAndMovesOn();
    void refreshListsANewlyAttachedPrinter();
    void rememberedPrinterIsInstalledAgain();
    void lastPageNamesTheFirstAddressAndFinishes();
    void quittingBeforeTheLastPageOpensTheWizardAgain();
    void launchSwitchActsOnEveryPage();
};

void WizardTest::instructionsNameTheFirstAddressAndPort_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("line");
    QTest::newRow("IPv4") << QStringList{"192.168.1.20", "fd00::2"} << "192.168.1.20:6632";
    QTest::newRow("IPv6 first") << QStringList{"fd00::2", "192.168.1.20"} << "[fd00::2]:6632";
    QTest::newRow("link-local IPv6") << QStringList{"fe80::1%eth0"} << "[fe80::1%eth0]:6632";
}

void WizardTest::instructionsNameTheFirstAddressAndPort()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, line);
    const QStringList lines = net::clientInstructions(addresses, 6632).split(QLatin1Char('\n'));
    QCOMPARE(lines, (QStringList{QStringLiteral("When adding the printer select IP connected printer and enter"),
                                 QString(), line, QString(), QStringLiteral("as the address."),
                                 QStringLiteral("Ensure that the protocol is set to HP Jetdirect - Socket and select "
                                                "the appropriate driver to use.")}));
}

void WizardTest::instructionsWithoutAnyAddress()
{
    const QString text = net::clientInstructions({}, 6632);
    QVERIFY(text.startsWith(QStringLiteral("No network connection was found.")));
    QVERIFY(text.contains(QStringLiteral("6632")));
    QVERIFY(!text.contains(QStringLiteral(":6632")));
}

void WizardTest::firstStartOpensPageOneWithTheServiceRunning()
{
    FirstRun run;
    AppDelegate& app = run.start();
    QVERIFY(app.IntroWindow->isVisible());
    QCOMPARE(run.page(), app.TarnovaIntroView0);
    QVERIFY(app.jobPort() != 0);
    QVERIFY(app.discoveryPort() != 0);
    for (QPushButton* button : {app.startButton, app.NextBtn1, app.NextBtn2, app.okBtn})
        QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(126, 73, 195));
    // Until the wizard is finished the tray icon does nothing.
    app.statusItemClicked();
    QVERIFY(!app.window->isVisible());
}

void WizardTest::pageTwoInstallsAndStoresTheChosenPrinter()
{
    FirstRun run;
    AppDelegate& app = run.start();
    app.startButton->click();
    QVERIFY(run.h.settle());
    QCOMPARE(run.page(), app.TarnovaIntroView1);
    QCOMPARE(app.printersPopup2->count(), 1);
    QCOMPARE(app.printersPopup2->currentText(), QStringLiteral("HP LaserJet 1020"));

    app.NextBtn1->click();

    QVERIFY(run.h.settle());
    QCOMPARE(run.page(), app.TarnovaIntroView2);
    QCOMPARE(run.lpadminLines().size(), 1);
    QVERIFY(run.lpadminLines().first().contains(
        QStringLiteral("-p 'HPLaserJet1020Tar' -v 'vusb://HP/LaserJet%201020?serial=7&Opt=BXVG'")));
    QCOMPARE(run.stored(QStringLiteral("selectedPrinterName")).toString(), QStringLiteral("HP LaserJet 1020"));
    QCOMPARE(run.stored(QStringLiteral("selectedPrinterBackend")).toString(),
             QStringLiteral("vusb://HP/LaserJet%201020?serial=7"));
    QCOMPARE(run.stored(QStringLiteral("selectedPrinterIntName")).toString(), QStringLiteral("HPLaserJet1020Tar"));
    QVERIFY(!app.prevPrinter);
}

void WizardTest::noPrinterStoresNothingAndMovesOn()
{
    FirstRun run({QStringLiteral("DEBUG: no USB printers")});
    AppDelegate& app = run.start();
    app.startButton->click();
    QVERIFY(run.h.settle());
    QCOMPARE(app.printersPopup2->currentText(), QStringLiteral("No Printers Available"));
    QVERIFY(!app.printersPopup2->isEnabled());
    app.NextBtn1->click();
    QVERIFY(run.h.settle());
    QCOMPARE(run.page(), app.TarnovaIntroView2);
    QVERIFY(run.lpadminLines().isEmpty());
    QVERIFY(!app.selectedPrinter);
    QVERIFY(!run.stored(QStringLiteral("selectedPrinterName")).isValid());
}

void WizardTest::refreshListsANewlyAttachedPrinter()
{
    FirstRun run(QStringList{});
    AppDelegate& app = run.start();
    app.startButton->click();
    QVERIFY(run.h.settle());
    QCOMPARE(app.printersPopup2->currentText(), QStringLiteral("No Printers Available"));
    run.listPrinters({hpLine});
    app.IntroWindow->findChild<QPushButton*>(QStringLiteral("refreshIntroPrintersButton"))->click();
    QVERIFY(run.h.settle());
    QCOMPARE(run.page(), app.TarnovaIntroView1);
    QCOMPARE(app.printersPopup2->currentText(), QStringLiteral("HP LaserJet 1020"));
    QVERIFY(app.printersPopup2->isEnabled());
}

void WizardTest::rememberedPrinterIsInstalledAgain()
{
    FirstRun run;
    {
        QSettings store(run.h.services.paths.settingsFile, QSettings::IniFormat);
        store.setValue(QStringLiteral("selectedPrinterName"), QStringLiteral("HP LaserJet 1020"));
        store.setValue(QStringLiteral("selectedPrinterBackend"), QStringLiteral("vusb://HP/LaserJet%201020?serial=7"));
        store.setValue(QStringLiteral("selectedPrinterIntName"), QStringLiteral("HPLaserJet1020Tar"));
    }
    // The queue is still listed from the earlier run.
    run.h.runner.canned[QStringLiteral("/usr/bin/lpstat")] = FakeRunner::output(
        QStringLiteral("device for HPLaserJet1020Tar: vusb://HP/LaserJet%201020?serial=7&Opt=BXVG\n"));
    AppDelegate& app = run.start();
    QVERIFY(app.IntroWindow->isVisible());
    app.startButton->click();
    QVERIFY(run.h.settle());
    app.NextBtn1->click();
    QVERIFY(run.h.settle());
    QVERIFY(app.prevPrinter);
    QCOMPARE(app.prevPrinter->internalName, QStringLiteral("HPLaserJet1020Tar"));
    QCOMPARE(run.lpadminLines().size(), 1);
    QVERIFY(run.lpadminLines().first().contains(
        QStringLiteral("lpadmin -x 'HPLaserJet1020Tar' ; /usr/sbin/lpadmin -p 'HPLaserJet1020Tar'")));
}

void WizardTest::lastPageNamesTheFirstAddressAndFinishes()
{
    FirstRun run;
    AppDelegate& app = run.start();
    app.startButton->click();
    QVERIFY(run.h.settle());
    app.NextBtn1->click();
    QVERIFY(run.h.settle());
    app.NextBtn2->click();
    QCOMPARE(run.page(), app.TarnovaIntroView3);
    const QStringList addresses = net::activeAddresses();
    QCOMPARE(app.TarnovaIntroOtherInstallLbl->text(), net::clientInstructions(addresses, 6632));
    QCOMPARE(run.h.diagnostics.last(), addresses.value(0, QStringLiteral("no network address")));

    app.okBtn->click();
    QVERIFY(!app.IntroWindow->isVisible());
    QVERIFY(app.isSetup);
    QCOMPARE(run.stored(QStringLiteral("setupComplete")).toBool(), true);
    app.statusItemClicked();
    QVERIFY(app.window->isVisible());

    AppDelegate& again = run.start();
    QVERIFY(!again.IntroWindow->isVisible());
    QVERIFY(again.isSetup);
}

void WizardTest::quittingBeforeTheLastPageOpensTheWizardAgain()
{
    FirstRun run;
    AppDelegate& app = run.start();
    app.startButton->click();
    QVERIFY(run.h.settle());
    app.NextBtn1->click();
    QVERIFY(run.h.settle());
    app.NextBtn2->click();
    // Closing the window hides the wizard and finishes nothing.
    app.IntroWindow->close();
    QVERIFY(!app.isSetup);

    AppDelegate& again = run.start();
    QVERIFY(again.IntroWindow->isVisible());
    QCOMPARE(run.page(), again.TarnovaIntroView0);
    QVERIFY(again.selectedPrinter); // what page 2 installed and saved stays
}

void WizardTest::launchSwitchActsOnEveryPage()
{
    FirstRun run;
    AppDelegate& app = run.start();
    for (QPushButton* next : {app.startButton, app.NextBtn1, static_cast<QPushButton*>(nullptr)}) {
        const qsizetype before = run.loginItems.calls.size();
        app.TarnovaIntroLaunchSwitch->click();
        QVERIFY2(run.loginItems.calls.size() > before, "the switch did nothing to the login item");
        if (next)
            next->click();
    }
}

QTEST_MAIN(WizardTest)
#include "test_wizard.moc"
