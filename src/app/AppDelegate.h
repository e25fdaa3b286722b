// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Services.h"
#include "jobs/JobNotices.h"
#include "printers/DeviceIdStore.h"
#include "printers/QueueCommands.h"
#include "printers/availablePrinter.h"
#include "ui/TrayIcons.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace jobs {
class PrintService;
} // namespace jobs

namespace net {
class DiscoveryResponder;
class LocalNetworks;
} // namespace net

namespace printers {
class PrintSystem;
class StatusMonitor;
enum class PrinterState;
struct PrinterStatus;
} // namespace printers

namespace settings {
class Settings;
} // namespace settings

namespace ui {
class ToggleSwitch;
} // namespace ui

namespace zeroconf {
class Announcer;
} // namespace zeroconf

// The controller: owns all state and handles every event. Its definitions are split by subsystem across
// src/app/AppDelegate*.cpp. Its state and outlets are private: the user and the peers know it only by its widgets,
// its sockets and the settings file, and so do the tests.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // Every seam in `services` must be set; a missing one ends the process with a message saying which.
    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Builds the windows and connects the outlets and actions.
    void loadInterface();
    // The start-up sequence, once the interface is loaded.
    void awakeFromNib();
    void applicationWillTerminate();
    void windowWillClose();

    // Actions.
    void quitNow();
    void startAtStartup(ui::ToggleSwitch* toggled);
    void showSettings(QPushButton* sender);
    void closePopover();
    void printerChanged();
    void refreshPrintersPressed();
    void clearQueuePressed();
    void pauseUnpausePressed();
    void refreshStatusPressed();
    void TarnovaIntroGetStarted();
    void TarnovaIntroNext1();
    void TarnovaIntroNext2();
    void refreshIntroPrinters();
    void TarnovaIntroOk();
    void statusItemClicked();
    // Builds the setup wizard's window and connects its outlets and actions.
    void loadSetupWizard();
    // The wizard's opening: coloured buttons, its window centred in front, page 1.
    void openSetupWizard();
    // The main window in front, or the wizard on the page where it was left while setup is not complete.
    void showTarnova();

    // Printers. Nothing here waits on a command: each completes when its command has ended.
    void loadPrinterList(QComboBox* list, std::function<void()> done = {});
    void getConnectedPrinters(std::function<void(const QList<PrinterRef>&)> done);
    // `done` learns whether the chosen printer's queue is in place, before the status is refreshed.
    void installNewPrinter(std::function<void(bool)> done = {});
    void printerConnected(const QString& internalName, std::function<void(bool)> done);
    void printerInstalled(const QString& internalName, std::function<void(bool)> done);
    void printerStatus(const QString& internalName, std::function<void(const printers::PrinterStatus&)> done);
    QString cleanName(const QString& name);
    void checkVUSBInstall();

    // Network service.
    QStringList getIFAddresses();
    void runServer();
    void closeserver();
    void parseData(const QByteArray& data, const std::optional<QString>& fromHost, std::optional<quint16> port);
    void saveFile(const QString& jobFile, const QString& toPrinter);
    void sendToPrinter(const QString& fileToPrint, const QString& printerName, std::function<void(bool)> done);

    // Settings and login item.
    bool startupItemExists();
    void saveSettings();
    void getSettings();
    // The action of the "Accept print jobs from other networks" switch: stored, and in force for the next client.
    void setAcceptOtherNetworks(bool accept);

    // The ports actually bound, for tests that listen on port 0; 0 when not listening.
    quint16 jobPort() const;
    quint16 discoveryPort() const;
    // The port clients print to, as every text that names it says: the job socket's while it listens, the port it
    // was given otherwise.
    quint16 portInUse() const;

private:
    // State.
    QSystemTrayIcon* item = nullptr;
    QWidget* popover = nullptr;
    jobs::PrintService* listenSocket = nullptr;
    net::DiscoveryResponder* listSocket = nullptr;
    QList<PrinterRef> availablePrinters;
    PrinterRef selectedPrinter;
    PrinterRef prevPrinter;
    bool isSetup = false;
    bool iconSelected = false;

    // Outlets, set by loadInterface().
    QWidget* window = nullptr;
    QWidget* settingsView = nullptr;
    QComboBox* printersPopup = nullptr;
    QLabel* statusImg = nullptr;
    QLabel* statusLbl = nullptr;
    QPushButton* refreshStatusButton = nullptr;
    QPushButton* clearQueueButton = nullptr;
    QPushButton* pauseResumeButton = nullptr;
    ui::ToggleSwitch* launchSwitch = nullptr;
    QWidget* IntroWindow = nullptr;
    QComboBox* printersPopup2 = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* NextBtn1 = nullptr;
    QPushButton* NextBtn2 = nullptr;
    QPushButton* okBtn = nullptr;
    ui::ToggleSwitch* TarnovaIntroLaunchSwitch = nullptr;
    QStackedWidget* TarnovaIntroBaseView = nullptr;
    QWidget* TarnovaIntroView0 = nullptr;
    QWidget* TarnovaIntroView1 = nullptr;
    QWidget* TarnovaIntroView2 = nullptr;
    QWidget* TarnovaIntroView3 = nullptr;
    QLabel* TarnovaIntroOtherInstallLbl = nullptr;

    void diagnostic(const QString& line) const;
    void filterPeers();
    // The status display; with `rediscover` off, whether the printer is attached comes from the latest listing.
    void refreshStatus(bool rediscover);
    // Replaces the printer list and refills every filled pop-up but `filling` when it changed, each keeping its chosen
    // entry by device URI: item i of a pop-up always stands for element i of the list.
    void setAvailablePrinters(const QList<PrinterRef>& printers, QComboBox* filling = nullptr);
    // Fills the pop-up from the printer list, choosing the selected printer.
    void showPrinterList(QComboBox* list);
    // After a failed installation the former choice stays shared, unless another choice came meanwhile.
    void keepPreviousSelection(const PrinterRef& previous, const PrinterRef& chosen);
    // Every start-at-login control shows whether the login item exists.
    void showLoginItemState(bool exists);
    // Page 3, saying whether a printer is shared now.
    void showSharedPage();

    // The list of recent jobs in the main window, fed by the print service (AppDelegateJobs.cpp).
    void setUpRecentJobs();

    // The tray: its icon, tooltip and menu say what the shared printer does; a window stands in when there is none.
    void setUpTray();
    void presentTray();
    void updateTray(printers::PrinterState state, const QString& text);
    void showTrayState();
    void trayAfterSetup();
    void syncTrayPauseAction();
    void startAtLogin(bool on);
    void showMainWindow(void (*present)(QWidget*));
    void watchForTray();
    void standInForTray();

    // The announcement on the local network.
    void setUpAnnouncement();
    void updateAnnouncement();
    void announceToggled();
    void rememberDeviceIds(const QHash<QString, QString>& ids);
    void storeDeviceIds();
    QString announcedInstanceName() const;

    // Desktop notifications about the jobs, and their switch.
    void setUpNotifications();
    void serviceCannotListen();
    void notify(const std::optional<jobs::Notice>& notice);
    void showTrayMessage(const QString& summary, const QString& body);
    void notifyEveryJobToggled();
    QString printerNamed(const QString& queue) const;
    jobs::JobNotices m_notices;
    ui::ToggleSwitch* m_notifyEveryJobSwitch = nullptr;

    Services m_services;
    // The settings file, open for the app's life; its watchers keep the switches and what they govern in line.
    settings::Settings* m_settings = nullptr;
    void setUpSettings();
    // The tool tips that name the port say the port in use.
    void showPortInUse();
    printers::PrintSystem* m_printSystem = nullptr;
    net::LocalNetworks* m_localNetworks = nullptr;
    ui::ToggleSwitch* m_acceptOtherNetworksSwitch = nullptr;
    // Read for every client, so kept here rather than looked up in the file each time.
    bool m_acceptOtherNetworks = false;
    zeroconf::Announcer* m_announcer = nullptr;
    ui::ToggleSwitch* m_announceSwitch = nullptr;
    printers::DeviceIdStore m_deviceIds;
    // Decides when the status is read; made with the first read or the interface, whichever comes first.
    printers::StatusMonitor* m_statusMonitor = nullptr;
    printers::StatusMonitor& statusMonitor();
    // Which way the pause/resume button goes, as the last status shown set its title.
    printers::QueueAction m_offeredQueueAction = printers::QueueAction::Pause;
    // Every status display goes through here, the one place that sets the panel's status controls.
    void showStatus(const printers::PrinterStatus& status);
    void setUpLiveStatus();
    void windowVisibilityChanged(bool shown);
    // Counts the tray's showings, so that a window whose list is still being filled stays hidden after a second click.
    quint64 m_showings = 0;
    // Page 3's text for when a printer is shared.
    QString m_sharedText;
    QMenu* m_trayMenu = nullptr;
    QAction* m_trayStatusAction = nullptr;
    QAction* m_trayPauseAction = nullptr;
    QAction* m_trayLoginAction = nullptr;
    // The last status shown, absent until the first.
    std::optional<std::pair<printers::PrinterState, QString>> m_trayStatus;
    ui::TrayIconSet m_trayIcons;
    // No tray came in time: the windows stand in for it.
    bool m_trayMissing = false;
};
