// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the tray icon, the settings popover and the main window.

#include "app/AppDelegate.h"
#include "ui/ToggleSwitch.h"
#include "ui/WindowPlacement.h"
#include "ui_MainWindow.h"
#include "ui_SettingsView.h"

#include <QEvent>
#include <QFrame>
#include <QVBoxLayout>

#include <functional>

namespace {

// Runs `onClose` when the watched window is closed by its own control; hiding it does not count.
class CloseWatcher : public QObject
{
public:
    CloseWatcher(QObject* parent, std::function<void()> onClose) : QObject(parent), m_onClose(std::move(onClose)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            m_onClose();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClose;
};

} // namespace

void AppDelegate::loadInterface()
{
    window = new QWidget;
    Ui::MainWindow mainForm;
    mainForm.setupUi(window);
    printersPopup = mainForm.printersPopup;
    statusImg = mainForm.statusImg;
    statusLbl = mainForm.statusLbl;
    refreshStatusButton = mainForm.refreshStatusButton;
    clearQueueButton = mainForm.clearQueueButton;
    pauseResumeButton = mainForm.pauseResumeButton;

    // The popover: a frameless popup that closes on a click outside it.
    auto* frame = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    frame->setObjectName(QStringLiteral("popover"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    popover = frame;
    settingsView = new QWidget(popover);
    Ui::SettingsView settingsForm;
    settingsForm.setupUi(settingsView);
    layout->addWidget(settingsView);
    launchSwitch = settingsForm.launchSwitch;
    m_announceSwitch = settingsForm.announceSwitch;

    QPushButton* settingsButton = mainForm.settingsButton;
    connect(settingsButton, &QPushButton::clicked, this, [this, settingsButton] { showSettings(settingsButton); });
    connect(settingsForm.closePopoverButton, &QPushButton::clicked, this, &AppDelegate::closePopover);
    connect(settingsForm.quitButton, &QPushButton::clicked, this, &AppDelegate::quitNow);
    // Only the user's toggles: restoring the switch's state at start-up must not add or remove the login item.
    connect(launchSwitch, &ui::ToggleSwitch::clicked, this, [this] { startAtStartup(launchSwitch); });
    m_acceptOtherNetworksSwitch = settingsForm.acceptOtherNetworksSwitch;
    connect(m_acceptOtherNetworksSwitch, &ui::ToggleSwitch::clicked, this,
            [this] { setAcceptOtherNetworks(m_acceptOtherNetworksSwitch->isChecked()); });
    connect(m_announceSwitch, &ui::ToggleSwitch::clicked, this, &AppDelegate::announceToggled);
    m_notifyEveryJobSwitch = settingsForm.notifyEveryJobSwitch;
    connect(m_notifyEveryJobSwitch, &ui::ToggleSwitch::clicked, this, &AppDelegate::notifyEveryJobToggled);
    // Filling the list changes its current item too; only the user's choice is a printer change.
    connect(printersPopup, &QComboBox::activated, this, &AppDelegate::printerChanged);
    connect(mainForm.refreshPrintersButton, &QPushButton::clicked, this, &AppDelegate::refreshPrintersPressed);
    connect(refreshStatusButton, &QPushButton::clicked, this, &AppDelegate::refreshStatusPressed);
    connect(pauseResumeButton, &QPushButton::clicked, this, &AppDelegate::pauseUnpausePressed);
    connect(clearQueueButton, &QPushButton::clicked, this, &AppDelegate::clearQueuePressed);

    // A window closed by its own control is no longer shown through the icon, so one click shows it again.
    window->installEventFilter(new CloseWatcher(this, [this] {
        iconSelected = false;
        windowWillClose();
    }));
    setUpLiveStatus();

    loadSetupWizard();
}

void AppDelegate::statusItemClicked()
{
    // Until setup is complete the icon brings the wizard back, rather than a window with nothing to show.
    if (!isSetup) {
        showTarnova();
        return;
    }
    if (!window)
        return;
    if (!iconSelected) {
        showMainWindow(ui::showCentredInFront);
    } else {
        ++m_showings;
        iconSelected = false;
        window->hide();
    }
}

void AppDelegate::showSettings(QPushButton* sender)
{
    loadPrinterList(printersPopup);
    if (!popover)
        return;
    ui::placeBelow(popover, sender);
    popover->show();
}

void AppDelegate::closePopover()
{
    if (popover)
        popover->close();
}
