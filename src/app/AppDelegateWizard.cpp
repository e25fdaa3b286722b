// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the first-run setup wizard, wired to the operations.

#include "app/AppDelegate.h"
#include "net/ClientInstructions.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "ui/SetupWizard.h"
#include "zeroconf/ServiceRecord.h"

#include <QComboBox>

// Builds the setup wizard and carries it from Welcome through Choice and Shared to Clients. Choice
// lists the printers and hands the chosen one to choosePrinter(), whose outcome decides whether
// the wizard moves on. TarnovaIntroOk() records that setup is complete and closes the wizard.
// loadSetupWizard() must come first, as the page steps use IntroWindow and printersPopup2
// unchecked.
void AppDelegate::loadSetupWizard()
{
    IntroWindow = new ui::SetupWizard;
    printersPopup2 = IntroWindow->printersPopup();
    connect(IntroWindow, &ui::SetupWizard::pageConfirmed, this, [this](ui::SetupWizard::Page page) {
        if (page == ui::SetupWizard::Welcome)
            TarnovaIntroGetStarted();
        else if (page == ui::SetupWizard::Choice)
            TarnovaIntroNext1();
        else
            TarnovaIntroNext2();
    });
    connect(IntroWindow, &ui::SetupWizard::finished, this, &AppDelegate::TarnovaIntroOk);
    connect(IntroWindow, &ui::SetupWizard::refreshPrintersRequested, this, &AppDelegate::refreshIntroPrinters);
    connect(IntroWindow, &ui::SetupWizard::startAtLoginToggled, this, &AppDelegate::startAtLogin);
    connect(IntroWindow, &ui::SetupWizard::quitRequested, this, &AppDelegate::quitNow);
}

void AppDelegate::openSetupWizard()
{
    if (IntroWindow)
        IntroWindow->open();
}

void AppDelegate::TarnovaIntroGetStarted()
{
    refreshIntroPrinters();
    IntroWindow->showPage(ui::SetupWizard::Choice);
}

void AppDelegate::refreshIntroPrinters()
{
    // The offer waits for the listing, since before that the pop-up may be empty or out of date.
    loadPrinterList(printersPopup2, [this] { IntroWindow->offerFirstPrinter(); });
}

void AppDelegate::TarnovaIntroNext1()
{
    const int index = printersPopup2->currentIndex();
    // With two printers listed, 0 and 1 can be installed; -1 or 2 skips the installation.
    if (index < 0 || index >= availablePrinters.size()) {
        showSharedPage();
        return;
    }
    // One installation at a time: the page waits for its outcome.
    IntroWindow->setChoiceEnabled(false);
    // Runs after success and failure alike, so the page never stays disabled once the outcome is
    // known.
    choosePrinter(availablePrinters.at(index), [this](bool installed) {
        IntroWindow->setChoiceEnabled(true);
        // Not installed, the alert has said why; the page stays for another try.
        if (installed)
            showSharedPage();
    });
}

void AppDelegate::showSharedPage()
{
    IntroWindow->setShared(bool(selectedPrinter));
    IntroWindow->showPage(ui::SetupWizard::Shared);
}

void AppDelegate::TarnovaIntroNext2()
{
    const QStringList addresses = getIFAddresses();
    diagnostic(addresses.value(0, QStringLiteral("no network address")));
    QString text = net::clientInstructions(addresses, portInUse());
    const QString announced = announcedInstanceName();
    // Only with a name announced is there a printer to pick in a client's dialog; the text then
    // follows after a blank line.
    if (!announced.isEmpty())
        text += QStringLiteral("\n\n") + zeroconf::dialogInstructions(announced);
    IntroWindow->setClientInstructions(text);
    IntroWindow->showPage(ui::SetupWizard::Clients);
}

void AppDelegate::TarnovaIntroOk()
{
    m_settings->setValue(settings::keys::setupComplete, true);
    // Set before showTrayState() and showTarnova(), which both act on it.
    isSetup = true;
    IntroWindow->close();
    showTrayState();
    if (m_trayMissing)
        showTarnova();
}
