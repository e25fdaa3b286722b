// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Addresses.h"
#include "net/ClientInstructions.h"
#include "platform/ErrorNumbers.h"
#include "support/Harness.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

// The expected values below are taken from this line: its second field is the backend address that
// gets stored, its quoted name is what the popup shows. Changing either means changing those
// expectations too. The raw string keeps the inner quotes unescaped.
const QString hpLine = QStringLiteral(
    R"(direct vusb://HP/LaserJet%201020?serial=7 "HP LaserJet 1020" "HP LaserJet 1020" "MFG:HP;MDL:LaserJet 1020;" "")");

// A first start with fakes at the seams: the vendor backend lists `printers`, every administrator line succeeds.
struct FirstRun
{
    // Both lpstat spellings answer with empty output, so no queue exists unless a test replaces
    // the answer between construction and start(). Left out, the argument means one attached
    // printer, not none.
    explicit FirstRun(const QStringList& printers = {hpLine})
    {
        listPrinters(printers);
        h.runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(QString());
        h.runner.canned[QStringLiteral("/usr/bin/lpstat")] = FakeRunner::output(QString());
    }

    void listPrinters(const QStringList& printers)
    {
        // The assignment replaces the earlier answer, so a second call in the middle of a test
        // acts as plugging a printer in or out. An empty list joins to an empty text.
        h.runner.canned[h.services.paths.vendorBackend] = FakeRunner::output(printers.join(QLatin1Char('\n')));
    }

    // Goes through the same steps as a launch, in this order: load the interface, wake the
    // delegate, let pending work finish. Widgets are looked up only after this. A second call on
    // the same FirstRun is a relaunch that still sees the settings stored before; use the
    // reference it returns from then on.
    AppDelegate& start()
    {
        AppDelegate& app = h.restart();
        app.loadInterface();
        app.awakeFromNib();
        h.settle();
        return app;
    }

    QWidget* intro() const { return h.find(QStringLiteral("IntroWindow")); }
    QWidget* window() const { return h.find(QStringLiteral("window")); }
    // Pages are told apart by object name, TarnovaIntroView0 to TarnovaIntroView3 in wizard order.
    // The stack needs a current page, so call this only after start().
    QString page() const
    {
        return h.find<QStackedWidget>(QStringLiteral("TarnovaIntroBaseView"))->currentWidget()->objectName();
    }
    QPushButton* button(const char* name) const { return h.find<QPushButton>(QLatin1String(name)); }
    QComboBox* list() const { return h.find<QComboBox>(QStringLiteral("printersPopup2")); }

    // filter() keeps the lines that contain the text, so other administrator commands do not
    // disturb the counts. What is counted is lines handed to the shell: two lpadmin calls joined
    // in one line count once.
    QStringList lpadminLines() const { return h.adminShell.lines.filter(QStringLiteral("/usr/sbin/lpadmin")); }
    QVariant stored(const QString& key) const { return h.stored(key); }

    // Held by value, so a test, and each row of a data-driven one, begins with a harness of its
    // own, while repeated start() calls within it share one.
    Harness h;
};

} // namespace

// QTest stores each table cell in a QVariant, so addColumn and QFETCH need this type registered.
// The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(platform::ShellOutcome)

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
    void rememberedPrinterIsInstalledAgain_data();
    void rememberedPrinterIsInstalledAgain();
    void failedInstallationStaysOnPageTwo_data();
    void failedInstallationStaysOnPageTwo();
    void lastPageNamesTheFirstAddressAndFinishes();
    void quittingBeforeTheLastPageOpensTheWizardAgain();
    void launchSwitchActsOnEveryPage();
};

// The first two rows hold the same addresses in swapped order: position decides, not the address
// family. An IPv6 address gets brackets, because its own colons would otherwise run into the one
// before the port, and a scope such as %eth0 stays inside them.
void WizardTest::instructionsNameTheFirstAddressAndPort_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("line");
    QTest::newRow("IPv4") << QStringList{"192.168.1.20", "fd00::2"} << "192.168.1.20:6632";
    QTest::newRow("IPv6 first") << QStringList{"fd00::2", "192.168.1.20"} << "[fd00::2]:6632";
    QTest::newRow("link-local IPv6") << QStringList{"fe80::1%eth0"} << "[fe80::1%eth0]:6632";
}

// Splitting at line breaks compares the whole text at once, blank lines included: six entries,
// with the address as the third between two empty ones.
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

// The port is still worth telling without a network, but no line may look like an address with
// nothing in front of the colon, hence the check against ":6632".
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
    QVERIFY(run.intro()->isVisible());
    QCOMPARE(run.page(), QStringLiteral("TarnovaIntroView0"));
    // Ports other than zero on page one show that both services are already listening and do not
    // wait for the wizard to be finished.
    QVERIFY(app.jobPort() != 0);
    QVERIFY(app.discoveryPort() != 0);
    // Buttons of later pages are looked up while page one is showing, which works because the
    // pages exist from the start and only the current one is visible.
    for (const char* name : {"startButton", "NextBtn1", "NextBtn2", "okBtn"})
        QCOMPARE(run.button(name)->palette().color(QPalette::ButtonText), QColor(126, 73, 195));
    // Until the wizard is finished the tray icon does nothing.
    app.statusItemClicked();
    // Pending work has to finish before a check that something did not happen; a window opened a
    // moment later would otherwise go unnoticed.
    QVERIFY(run.h.settle());
    QVERIFY(!run.window()->isVisible());
}

// Follows one printer from the backend's listing through the popup and the administrator line to
// the stored settings.
void WizardTest::pageTwoInstallsAndStoresTheChosenPrinter()
{
    FirstRun run;
    run.start();
    run.button("startButton")->click();
    QVERIFY(run.h.settle());
    QCOMPARE(run.page(), QStringLiteral("TarnovaIntroView1"));
    QCOMPARE(run.list()->count(), 1);
    QCOMPARE(run.list()->currentText(), QStringLiteral("HP LaserJet 1020"));

    run.button("NextBtn1")->click();

    QVERIFY(run.h.settle());
    QCOMPARE(run.page(), QStringLiteral("TarnovaIntroView2"));
    QVERIFY(run.h.find<QLabel>(QStringLiteral("sharedText"))
                ->text()
                .contains(QLatin1String("receives print jobs from the other computers on your network and passes them "
                                        "to the printer")));
    QCOMPARE(run.lpadminLines().size(), 1);
    // The queue name is the printer's name without blanks plus "Tar": "HP LaserJet 1020" becomes
    // HPLaserJet1020Tar. The queue's address is the listed one with "&Opt=BXVG" at its end, while
    // the stored backend checked below stays as listed.
    QVERIFY(run.lpadminLines().first().contains(
        QStringLiteral("-p 'HPLaserJet1020Tar' -v 'vusb://HP/LaserJet%201020?serial=7&Opt=BXVG'")));
    QCOMPARE(run.stored(QStringLiteral("selectedPrinterName")).toString(), QStringLiteral("HP LaserJet 1020"));
    QCOMPARE(run.stored(QStringLiteral("selectedPrinterBackend")).toString(),
             QStringLiteral("vusb://HP/LaserJet%201020?serial=7"));
    QCOMPARE(run.stored(QStringLiteral("selectedPrinterIntName")).toString(), QStringLiteral("HPLaserJet1020Tar"));
    // No printer was chosen before: no earlier queue is looked up or removed.
    QVERIFY(run.h.runner.callsOf(QStringLiteral("/usr/bin/lpstat")).isEmpty());
    QVERIFY(!run.lpadminLines().first().contains(QLatin1String("-x")));
}

// The backend's only line is a debug message, which must not be taken for a device.
void WizardTest::noPrinterStoresNothingAndMovesOn()
{
    FirstRun run({QStringLiteral("DEBUG: no USB printers")});
    run.start();
    run.button("startButton")->click();
    QVERIFY(run.h.settle());
    QCOMPARE(run.list()->currentText(), QStringLiteral("No Printers Available"));
    // The popup's one text is a placeholder, so it is disabled and cannot be picked as if it were
    // a printer.
    QVERIFY(!run.list()->isEnabled());
    run.button("NextBtn1")->click();
    QVERIFY(run.h.settle());
    QCOMPARE(run.page(), QStringLiteral("TarnovaIntroView2"));
    // Page 3 does not claim that jobs reach a printer, and says where to choose one later.
    const QString text = run.h.find<QLabel>(QStringLiteral("sharedText"))->text();
    QVERIFY2(text.startsWith(QLatin1String("No printer is shared yet.")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("main window")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("passes them to the printer")), qPrintable(text));
    QVERIFY(run.lpadminLines().isEmpty());
    QVERIFY(!run.h.offeredPrinter());
    // An invalid QVariant means the key was never written, which is stricter than finding an empty
    // name.
    QVERIFY(!run.stored(QStringLiteral("selectedPrinterName")).isValid());
}

void WizardTest::refreshListsANewlyAttachedPrinter()
{
    // The empty list has to be passed explicitly, since the default argument would list hpLine.
    FirstRun run(QStringList{});
    run.start();
    run.button("startButton")->click();
    QVERIFY(run.h.settle());
    QCOMPARE(run.list()->currentText(), QStringLiteral("No Printers Available"));
    // Only the fake's answer changes here; the popup keeps its placeholder until the button makes
    // the wizard ask the backend again.
    run.listPrinters({hpLine});
    run.button("refreshIntroPrintersButton")->click();
    QVERIFY(run.h.settle());
    QCOMPARE(run.page(), QStringLiteral("TarnovaIntroView1"));
    QCOMPARE(run.list()->currentText(), QStringLiteral("HP LaserJet 1020"));
    QVERIFY(run.list()->isEnabled());
}

// The second column is the number of lpadmin lines expected. The listed device is compared with
// the remembered one: serial=7 matches and needs nothing, serial=1 needs one line, and so does a
// listing in which only another queue appears.
void WizardTest::rememberedPrinterIsInstalledAgain_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<int>("lines");
    QTest::newRow("queue on the same device is left as it is")
        << "device for HPLaserJet1020Tar: vusb://HP/LaserJet%201020?serial=7&Opt=BXVG\n"
        << 0;
    QTest::newRow("queue on another device is made again in place")
        << "device for HPLaserJet1020Tar: vusb://HP/LaserJet%201020?serial=1&Opt=BXVG\n"
        << 1;
    QTest::newRow("queue gone is created") << "device for OtherTar: vusb://O/1&Opt=BXVG\n" << 1;
}

void WizardTest::rememberedPrinterIsInstalledAgain()
{
    QFETCH(QString, listing);
    QFETCH(int, lines);
    FirstRun run;
    // Both the remembered printer and the lpstat answer are in place before start(), as they would
    // be on a computer where the wizard had got past page two once.
    run.h.rememberPrinter(QStringLiteral("HP LaserJet 1020"), QStringLiteral("vusb://HP/LaserJet%201020?serial=7"),
                          QStringLiteral("HPLaserJet1020Tar"));
    run.h.runner.canned[QStringLiteral("/usr/bin/lpstat")] = FakeRunner::output(listing);
    run.start();
    // A remembered printer alone does not count as a finished setup, so the wizard still opens.
    QVERIFY(run.intro()->isVisible());
    run.button("startButton")->click();
    QVERIFY(run.h.settle());
    run.button("NextBtn1")->click();
    QVERIFY(run.h.settle());
    // The remembered printer is the previous one: its queue is looked up, and never removed, being the chosen one's.
    QCOMPARE(run.h.runner.callsOf(QStringLiteral("/usr/bin/lpstat")).size(), 1);
    QCOMPARE(run.lpadminLines().size(), lines);
    // In the row that expects no line the loop has nothing to check and the count above decides.
    // Otherwise the line must name the same queue with -p and carry no -x, which would delete it.
    for (const QString& line : run.lpadminLines()) {
        QVERIFY2(line.startsWith(QLatin1String("/usr/sbin/lpadmin -p 'HPLaserJet1020Tar' ")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String(" -x ")), qPrintable(line));
    }
    QCOMPARE(run.page(), QStringLiteral("TarnovaIntroView2"));
    QCOMPARE(run.stored(QStringLiteral("selectedPrinterIntName")).toString(), QStringLiteral("HPLaserJet1020Tar"));
}

// A cancelled password prompt is shown in the program's own words, not the shell's "Request
// dismissed". For another error number the shell's text reaches the user unchanged.
void WizardTest::failedInstallationStaysOnPageTwo_data()
{
    QTest::addColumn<platform::ShellOutcome>("outcome");
    QTest::addColumn<QString>("description");
    QTest::newRow("cancelled prompt") << FakeAdministratorShell::failure(platform::errors::userCanceled,
                                                                         QStringLiteral("Request dismissed"))
                                      << "The administrator password is required to do this.";
    QTest::newRow("lpadmin fails") << FakeAdministratorShell::failure(1, QStringLiteral("lpadmin: Unable to connect."))
                                   << "lpadmin: Unable to connect.";
}

void WizardTest::failedInstallationStaysOnPageTwo()
{
    QFETCH(platform::ShellOutcome, outcome);
    QFETCH(QString, description);
    FirstRun run;
    run.start();
    run.button("startButton")->click();
    QVERIFY(run.h.settle());
    // One outcome is queued, so only the next administrator line fails. The second click further
    // down succeeds without any change here.
    run.h.adminShell.outcomes = {outcome};
    run.button("NextBtn1")->click();
    QVERIFY(run.h.settle());
    QCOMPARE(run.h.alerts.shown.size(), 1);
    QCOMPARE(run.h.alerts.shown.first().first, QStringLiteral("Error Installing Printer"));
    QCOMPARE(run.h.alerts.shown.first().second, description);
    QCOMPARE(run.page(), QStringLiteral("TarnovaIntroView1"));
    // The button has to be usable again after the failure, or the user could not retry. Nothing
    // may be stored or offered by then either, as settings follow a successful installation.
    QVERIFY(run.button("NextBtn1")->isEnabled());
    QVERIFY(!run.stored(QStringLiteral("selectedPrinterName")).isValid());
    QVERIFY(!run.h.offeredPrinter());

    // Another try that succeeds moves on.
    run.button("NextBtn1")->click();
    QVERIFY(run.h.settle());
    QCOMPARE(run.page(), QStringLiteral("TarnovaIntroView2"));
    QCOMPARE(run.stored(QStringLiteral("selectedPrinterName")).toString(), QStringLiteral("HP LaserJet 1020"));
}

void WizardTest::lastPageNamesTheFirstAddressAndFinishes()
{
    FirstRun run;
    AppDelegate& app = run.start();
    run.button("startButton")->click();
    QVERIFY(run.h.settle());
    run.button("NextBtn1")->click();
    QVERIFY(run.h.settle());
    // The page is compared straight after the click: this step installs nothing and needs no
    // settling.
    run.button("NextBtn2")->click();
    QCOMPARE(run.page(), QStringLiteral("TarnovaIntroView3"));
    // Read from the machine the test runs on, so the expected text is composed from the same list
    // and also holds where there is no network.
    const QStringList addresses = net::activeAddresses();
    // The port the job socket listens on, here one the system chose; the printer is announced too, under the name
    // printer dialogs list it by.
    QCOMPARE(run.h.find<QLabel>(QStringLiteral("TarnovaIntroOtherInstallLbl"))->text(),
             net::clientInstructions(addresses, app.jobPort()) +
                 QStringLiteral("\n\nComputers on this network can also find the printer in their printer dialog "
                                "as \"HP LaserJet 1020 @ Office Mac\"."));
    // value(0, …) gives the fallback text when the list is empty, so this check works with and
    // without a network.
    QCOMPARE(run.h.diagnostics.last(), addresses.value(0, QStringLiteral("no network address")));

    run.button("okBtn")->click();
    QVERIFY(!run.intro()->isVisible());
    QCOMPARE(run.stored(QStringLiteral("setupComplete")).toBool(), true);
    // Set up: the tray icon shows the window now.
    app.statusItemClicked();
    QVERIFY(run.h.settle());
    QVERIFY(run.window()->isVisible());

    // The relaunch finds setupComplete stored: the wizard stays closed and the tray icon opens the
    // window at once.
    AppDelegate& again = run.start();
    QVERIFY(!run.intro()->isVisible());
    again.statusItemClicked();
    QVERIFY(run.h.settle());
    QVERIFY(run.window()->isVisible());
}

// The wizard gets as far as its last page, but okBtn is never clicked, and that click is what
// completes the setup.
void WizardTest::quittingBeforeTheLastPageOpensTheWizardAgain()
{
    FirstRun run;
    AppDelegate& app = run.start();
    run.button("startButton")->click();
    QVERIFY(run.h.settle());
    run.button("NextBtn1")->click();
    QVERIFY(run.h.settle());
    run.button("NextBtn2")->click();
    // Closing the window hides the wizard and finishes nothing.
    run.intro()->close();
    app.statusItemClicked();
    QVERIFY(run.h.settle());
    QVERIFY(!run.window()->isVisible());

    // The page reached is not remembered: the wizard begins at page one again.
    run.start();
    QVERIFY(run.intro()->isVisible());
    QCOMPARE(run.page(), QStringLiteral("TarnovaIntroView0"));
    // What page 2 installed and saved stays.
    QCOMPARE(run.h.offeredPrinter().value_or("nothing offered"),
             QByteArray("tarnova:HP LaserJet 1020@Office Mac|HPLaserJet1020Tar;"));
}

void WizardTest::launchSwitchActsOnEveryPage()
{
    FirstRun run;
    run.start();
    auto* launch = run.h.find<ui::ToggleSwitch>(QStringLiteral("TarnovaIntroLaunchSwitch"));
    // Each round clicks the switch and then the button that leads on; the null entry gives a last
    // round without a button. It needs the cast because all entries of a braced list must deduce
    // to one type, and a bare nullptr is no const char*.
    for (const char* next : {"startButton", "NextBtn1", static_cast<const char*>(nullptr)}) {
        // Only growth is checked, since one click may lead to more than one call, and successive
        // clicks turn the switch to opposite states.
        const qsizetype before = run.h.loginItems.calls.size();
        launch->click();
        QVERIFY2(run.h.loginItems.calls.size() > before, "the switch did nothing to the login item");
        if (next)
            run.button(next)->click();
    }
}

// Runs the tests under a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(WizardTest)
#include "test_wizard.moc"
