// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QString>

#include <memory>

namespace Ui {
class SettingsView;
} // namespace Ui

namespace settings {
class Settings;
} // namespace settings

namespace ui {

// The main window's settings: a frameless popup, closed by a click outside it or its own button, with the switches
// and Quit.
class SettingsPopover : public QFrame
{
    Q_OBJECT

public:
    explicit SettingsPopover(QWidget* parent = nullptr);
    ~SettingsPopover() override;

    void setStartAtLogin(bool on);
    void setAcceptOtherNetworks(bool accept);
    void setAnnounce(bool announce);
    void setNotifyEveryJob(bool notify);
    // The switches of stored values show what `stored` holds now, and follow each change from then on.
    void showSettings(const settings::Settings& stored);
    void followSettings(settings::Settings& stored);
    // Under the announce switch: whether the printer is announced now, or why not; nothing when empty.
    void setAnnouncementState(const QString& text);
    // The port clients print to, which the tool tip for other networks names.
    void setPort(quint16 port);
    // Opens just below `anchor`.
    void showBelow(const QWidget* anchor);

signals:
    // Each switch's own toggles by the user; showing a value does not count.
    void startAtLoginToggled(bool on);
    void acceptOtherNetworksToggled(bool accept);
    void announceToggled(bool announce);
    void notifyEveryJobToggled(bool notify);
    void quitRequested();

private:
    std::unique_ptr<Ui::SettingsView> m_ui;
    QString m_announceDescription;
};

} // namespace ui
