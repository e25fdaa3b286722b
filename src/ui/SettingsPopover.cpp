// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SettingsPopover.h"

#include "jobs/JobNotices.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "ui/FocusFrame.h"
#include "ui/ToggleSwitch.h"
#include "ui/WindowPlacement.h"
#include "ui_SettingsView.h"

#include <QVBoxLayout>

namespace ui {

// Builds a popup around the generated settings form and passes between its switches and the rest
// of the program in both directions. A user's click leaves as one of the popover's signals, while
// stored values come in through the setters, which only move the switch. Nothing here writes a
// setting: whoever receives the signal has to do that, and a watched value then returns through
// followSettings.
SettingsPopover::SettingsPopover(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), m_ui(std::make_unique<Ui::SettingsView>())
{
    setObjectName(QStringLiteral("popover"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    // The form goes on a child widget rather than on the popover itself. Qt's parent chain owns
    // its controls; m_ui only holds pointers to them.
    auto* view = new QWidget(this);
    m_ui->setupUi(view);
    layout->addWidget(view);

    // Listens to clicked, which setChecked() does not emit, rather than to toggled, so a value
    // shown by a setter is never reported back as the user's choice. The inner lambda copies both
    // arguments because it outlives this constructor.
    const auto forward = [this](ToggleSwitch* control, void (SettingsPopover::*toggled)(bool)) {
        connect(control, &ToggleSwitch::clicked, this,
                [this, control, toggled] { emit(this->*toggled)(control->isChecked()); });
    };
    forward(m_ui->launchSwitch, &SettingsPopover::startAtLoginToggled);
    forward(m_ui->acceptOtherNetworksSwitch, &SettingsPopover::acceptOtherNetworksToggled);
    forward(m_ui->announceSwitch, &SettingsPopover::announceToggled);
    forward(m_ui->notifyEveryJobSwitch, &SettingsPopover::notifyEveryJobToggled);
    // Received jobs are told at most once in the notices' interval, however many come: the label says so.
    const QString notifyText = tr("Notify about received jobs (at most one notice every %n seconds)", nullptr,
                                  int(jobs::JobNotices::interval.count()));
    // The switch draws no text of its own, so a screen reader gets the label's sentence as its
    // name.
    m_ui->notifyEveryJobLbl->setText(notifyText);
    m_ui->notifyEveryJobSwitch->setAccessibleName(notifyText);
    m_ui->launchSwitch->setAccessibleDescription(tr("Start Tarnova when you log in"));
    m_ui->acceptOtherNetworksSwitch->setAccessibleDescription(
        tr("Take print jobs also from computers outside this computer's own networks"));
    m_ui->announceSwitch->setAccessibleDescription(
        tr("Let computers on this network find the printer by name in their printer dialogs"));
    // Kept because setAnnouncementState overwrites the description and needs it back once its text
    // is empty.
    m_announceDescription = m_ui->announceSwitch->accessibleDescription();
    m_ui->notifyEveryJobSwitch->setAccessibleDescription(tr("Show a notice when a print job has been received"));
    m_ui->quitButton->setAccessibleDescription(tr("Stop sharing the printer and quit Tarnova"));
    m_ui->closePopoverButton->setAccessibleDescription(tr("Close the settings"));
    useFocusFrame(this);
    keepGrownToText(this);
    connect(m_ui->closePopoverButton, &QPushButton::clicked, this, &SettingsPopover::close);
    connect(m_ui->quitButton, &QPushButton::clicked, this, &SettingsPopover::quitRequested);
}

// Defaulted here, where Ui::SettingsView is complete; the header only forward-declares it, and
// unique_ptr could not delete it there.
SettingsPopover::~SettingsPopover() = default;

void SettingsPopover::setStartAtLogin(bool on)
{
    m_ui->launchSwitch->setChecked(on);
}

void SettingsPopover::setAcceptOtherNetworks(bool accept)
{
    m_ui->acceptOtherNetworksSwitch->setChecked(accept);
}

void SettingsPopover::setAnnounce(bool announce)
{
    m_ui->announceSwitch->setChecked(announce);
}

void SettingsPopover::setNotifyEveryJob(bool notify)
{
    m_ui->notifyEveryJobSwitch->setChecked(notify);
}

// Start at login is not among the values read here, so it has to be set separately through
// setStartAtLogin.
void SettingsPopover::showSettings(const settings::Settings& stored)
{
    setAcceptOtherNetworks(stored.value(settings::keys::acceptOtherNetworks));
    setAnnounce(stored.value(settings::keys::announceOnNetwork));
    setNotifyEveryJob(stored.value(settings::keys::notifyEveryJob));
}

void SettingsPopover::followSettings(settings::Settings& stored)
{
    stored.watch(settings::keys::acceptOtherNetworks, this, [this](bool accept) { setAcceptOtherNetworks(accept); });
    stored.watch(settings::keys::announceOnNetwork, this, [this](bool announce) { setAnnounce(announce); });
    stored.watch(settings::keys::notifyEveryJob, this, [this](bool notify) { setNotifyEveryJob(notify); });
}

void SettingsPopover::setAnnouncementState(const QString& text)
{
    m_ui->announceStateLbl->setText(text);
    m_ui->announceStateLbl->setVisible(!text.isEmpty());
    m_ui->announceSwitch->setAccessibleDescription(text.isEmpty() ? m_announceDescription : text);
}

// On both the label and the switch, so hovering over either explains the choice. Plain %1 adds no
// digit grouping: 9100 stays "9100".
void SettingsPopover::setPort(quint16 port)
{
    const QString tip =
        tr("Off: only computers on this computer's own networks can print and find the printer. On: any computer "
           "that reaches port %1, over a VPN or a router too.")
            .arg(port);
    m_ui->acceptOtherNetworksSwitch->setToolTip(tip);
    m_ui->acceptOtherNetworksLbl->setToolTip(tip);
}

void SettingsPopover::showBelow(const QWidget* anchor)
{
    // Shown first, so that Qt has polished the popup and activated its layout before its text is
    // measured.
    show();
    // Grown to its text before it is placed, so it stays on the anchor's screen at its final size.
    growToText(this);
    placeBelow(this, anchor);
}

} // namespace ui
