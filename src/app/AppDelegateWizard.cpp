// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the first-run setup wizard.

#include "app/AppDelegate.h"
#include "net/ClientInstructions.h"
#include "platform/Diagnostics.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "ui/PageTransition.h"
#include "ui/TextColor.h"
#include "ui/ToggleSwitch.h"
#include "ui/WindowPlacement.h"
#include "ui_IntroWindow.h"
#include "zeroconf/ServiceRecord.h"

#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QStackedWidget>

namespace {

const QColor wizardButtonColor = QColor::fromRgbF(0.49411765f, 0.28627451f, 0.76470588f, 1.0f);

void enlarge(QWidget* label, qreal factor, bool bold)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    label->setFont(font);
}

} // namespace

void AppDelegate::loadSetupWizard()
{
    auto* wizard = new QWidget(nullptr, Qt::Window);
    Ui::IntroWindow form;
    form.setupUi(wizard);
    IntroWindow = wizard;
    TarnovaIntroBaseView = form.TarnovaIntroBaseView;
    TarnovaIntroView0 = form.TarnovaIntroView0;
    TarnovaIntroView1 = form.TarnovaIntroView1;
    TarnovaIntroView2 = form.TarnovaIntroView2;
    TarnovaIntroView3 = form.TarnovaIntroView3;
    printersPopup2 = form.printersPopup2;
    startButton = form.startButton;
    NextBtn1 = form.NextBtn1;
    NextBtn2 = form.NextBtn2;
    okBtn = form.okBtn;
    TarnovaIntroLaunchSwitch = form.TarnovaIntroLaunchSwitch;
    TarnovaIntroOtherInstallLbl = form.TarnovaIntroOtherInstallLbl;
    m_sharedText = form.sharedText->text();

    for (QWidget* title : {form.welcomeTitle, form.choiceTitle, form.sharedTitle, form.clientsTitle})
        enlarge(title, 1.5, true);
    // Large enough to read off and copy onto another computer.
    enlarge(TarnovaIntroOtherInstallLbl, 1.15, false);
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        form.welcomeIcon->hide();
    else
        form.welcomeIcon->setPixmap(icon.pixmap(96, 96));

    // Pages are shown one at a time and only on the way forward.
    TarnovaIntroBaseView->setCurrentWidget(TarnovaIntroView0);

    connect(startButton, &QPushButton::clicked, this, &AppDelegate::TarnovaIntroGetStarted);
    connect(NextBtn1, &QPushButton::clicked, this, &AppDelegate::TarnovaIntroNext1);
    connect(form.refreshIntroPrintersButton, &QPushButton::clicked, this, &AppDelegate::refreshIntroPrinters);
    connect(NextBtn2, &QPushButton::clicked, this, &AppDelegate::TarnovaIntroNext2);
    connect(okBtn, &QPushButton::clicked, this, &AppDelegate::TarnovaIntroOk);
    connect(TarnovaIntroLaunchSwitch, &ui::ToggleSwitch::clicked, this,
            [this] { startAtStartup(TarnovaIntroLaunchSwitch); });
}

void AppDelegate::openSetupWizard()
{
    if (!IntroWindow)
        return;
    // On a dark palette the colour itself reads poorly; a lighter tint of it stands in.
    for (QPushButton* button : {startButton, NextBtn1, NextBtn2, okBtn})
        ui::setReadableTextColor(button, wizardButtonColor);
    ui::showCentredInFront(IntroWindow);
    ui::showPage(TarnovaIntroBaseView, TarnovaIntroView0);
}

namespace {

// On a first run nothing is selected yet, which would leave the list blank and make the page's button share
// nothing; the first printer is offered instead, as the one the button will share.
void offerFirstPrinter(QComboBox* list)
{
    if (list->isEnabled() && list->count() > 0 && list->currentIndex() < 0)
        list->setCurrentIndex(0);
}

} // namespace

void AppDelegate::TarnovaIntroGetStarted()
{
    refreshIntroPrinters();
    ui::showPage(TarnovaIntroBaseView, TarnovaIntroView1);
}

void AppDelegate::refreshIntroPrinters()
{
    loadPrinterList(printersPopup2, [this] { offerFirstPrinter(printersPopup2); });
}

void AppDelegate::TarnovaIntroNext1()
{
    const int index = printersPopup2->currentIndex();
    if (index < 0 || index >= availablePrinters.size()) {
        showSharedPage();
        return;
    }
    prevPrinter = selectedPrinter;
    selectedPrinter = availablePrinters.at(index);
    // One installation at a time: the page waits for its outcome.
    NextBtn1->setEnabled(false);
    installNewPrinter([this, previous = prevPrinter, chosen = selectedPrinter](bool installed) {
        NextBtn1->setEnabled(true);
        if (!installed) {
            // The alert has said why; the page stays for another try.
            keepPreviousSelection(previous, chosen);
            return;
        }
        saveSettings();
        showSharedPage();
    });
}

void AppDelegate::showSharedPage()
{
    // Without a printer nothing reaches one yet; the main window is where it is chosen later.
    static const QString nothingShared = QStringLiteral(
        "No printer is shared yet. Connect the printer to this computer by USB and turn it on; once setup is "
        "finished, click Tarnova's icon in the tray and choose the printer in the main window (Refresh Printers looks "
        "for it again).\n\nNext, each computer that should print here needs the shared printer added once.");
    if (auto* text = IntroWindow->findChild<QLabel*>(QStringLiteral("sharedText")))
        text->setText(selectedPrinter ? m_sharedText : nothingShared);
    ui::showPage(TarnovaIntroBaseView, TarnovaIntroView2);
}

void AppDelegate::TarnovaIntroNext2()
{
    const QStringList addresses = getIFAddresses();
    diagnostic(addresses.value(0, QStringLiteral("no network address")));
    QString text = net::clientInstructions(addresses, portInUse());
    const QString announced = announcedInstanceName();
    if (!announced.isEmpty())
        text += QStringLiteral("\n\n") + zeroconf::dialogInstructions(announced);
    TarnovaIntroOtherInstallLbl->setText(text);
    ui::showPage(TarnovaIntroBaseView, TarnovaIntroView3);
}

void AppDelegate::TarnovaIntroOk()
{
    m_settings->setValue(settings::keys::setupComplete, true);
    isSetup = true;
    IntroWindow->close();
    trayAfterSetup();
}
