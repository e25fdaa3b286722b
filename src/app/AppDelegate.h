// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Services.h"
#include "printers/DeviceIdStore.h"
#include "printers/availablePrinter.h"
#include "settings/StartAtLogin.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

class QComboBox;
class QPushButton;

namespace jobs {
class NoticeFeeder;
class PrintService;
} // namespace jobs

namespace net {
class DiscoveryResponder;
class LocalNetworks;
} // namespace net

namespace printers {
class PrintSystem;
class PrintSystemWatch;
class PrinterChoice;
class StatusMonitor;
class StatusReport;
struct PrinterStatus;
} // namespace printers

namespace settings {
class Settings;
} // namespace settings

namespace ui {
class MainWindow;
class SettingsPopover;
class SetupWizard;
class ToggleSwitch;
class Tray;
} // namespace ui

namespace zeroconf {
class Announcer;
} // namespace zeroconf

// The controller: keeps the operations by their fixed names and wires the windows (src/ui) to the core classes, which
// decide. Its definitions are split by subsystem across src/app/AppDelegate*.cpp. Its state is private: the user and
// the peers know it only by its widgets, its sockets and the settings file, and so do the tests.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // Every seam in `services` must be set; a missing one ends the process with a message saying which.
    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Builds the windows and connects their requests.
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
    // Runs the installation for the selected printer again, as its queue is missing or not its own.
    void createQueuePressed();
    void pauseUnpausePressed();
    void refreshStatusPressed();
    void TarnovaIntroGetStarted();
    void TarnovaIntroNext1();
    void TarnovaIntroNext2();
    void refreshIntroPrinters();
    void TarnovaIntroOk();
    void statusItemClicked();
    void loadSetupWizard();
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
    // The port clients print to: the job socket's while it listens, the port it was given otherwise.
    quint16 portInUse() const;

private:
    // The windows, made by loadInterface(); the tray, made at once. The pop-ups are outlets into the windows.
    ui::Tray* item = nullptr;
    ui::MainWindow* window = nullptr;
    ui::SettingsPopover* popover = nullptr;
    ui::SetupWizard* IntroWindow = nullptr;
    QComboBox* printersPopup = nullptr;
    QComboBox* printersPopup2 = nullptr;

    jobs::PrintService* listenSocket = nullptr;
    net::DiscoveryResponder* listSocket = nullptr;
    // The printers listed, the shared one and the one before it.
    printers::PrinterChoice* m_choice = nullptr;
    const QList<PrinterRef>& availablePrinters() const;
    const PrinterRef& selectedPrinter() const;
    void setUpPrinterChoice();
    bool isSetup = false;

    void diagnostic(const QString& line) const;
    // The selected printer's queue; absent when none is selected.
    std::optional<QString> sharedQueue() const;
    void filterPeers();
    void refreshStatus(bool rediscover);
    // Replaces the printer list and refills every filled pop-up but `filling` when it changed, each keeping its chosen
    // entry by device URI: item i of a pop-up always stands for element i of the list.
    void setAvailablePrinters(const QList<PrinterRef>& printers, QComboBox* filling = nullptr);
    void showPrinterList(QComboBox* list);
    void setClearQueueEnabled(bool enabled);
    void showLoginItemState(bool exists);
    void showSharedPage();
    void setUpRecentJobs();

    void setUpTray();
    void showTrayState();
    void syncTrayPauseAction();
    void startAtLogin(bool on);
    void showMainWindow(void (*present)(QWidget*));
    void hideTarnova();
    // The addresses other computers print to, with the port in use, in the main window and the tray's menu.
    void showPrinterAddresses();
    void standInForTray();

    void setUpAnnouncement();
    void updateAnnouncement();
    void announceToggled(bool announce);
    QString announcedInstanceName() const;
    // Page 4 and the popover: whether the printer is announced now, and why not.
    void showAnnouncementState();
    void showClientInstructions(const QStringList& addresses);

    void setUpNotifications();
    // The shared printer's problems and the print system's own stops, told and undone.
    void setUpPrinterProblems();
    void showTrayMessage(const QString& summary, const QString& body);
    void notifyEveryJobToggled(bool notify);
    QString printerNamed(const QString& queue) const;

    Services m_services;
    // The settings file, open for the app's life; its watchers keep the switches and what they govern in line.
    settings::Settings* m_settings = nullptr;
    void setUpSettings();
    void showPortInUse();
    printers::PrintSystem* m_printSystem = nullptr;
    net::LocalNetworks* m_localNetworks = nullptr;
    // Read for every client, so kept here rather than looked up in the file each time.
    // Read by discovery's own thread too.
    std::atomic<bool> m_acceptOtherNetworks = false;
    zeroconf::Announcer* m_announcer = nullptr;
    printers::DeviceIdStore m_deviceIds;
    settings::StartAtLogin m_startAtLogin;
    jobs::NoticeFeeder* m_notices = nullptr;
    // Made with the first read or the interface, whichever comes first.
    printers::StatusMonitor* m_statusMonitor = nullptr;
    printers::StatusMonitor& statusMonitor();
    // What the status display and the tray say, and the notices a change of it sets off.
    printers::StatusReport* m_statusReport = nullptr;
    void setUpStatusReport();
    void setUpLiveStatus();
    // The print scheduler's events: they say when the status is read, move the jobs' rows on and retry kept jobs.
    printers::PrintSystemWatch* m_printSystemWatch = nullptr;
    void setUpPrintSystemWatch();
    void updatePending();
    // No tray came in time: the windows stand in for it.
    bool m_trayMissing = false;
};
