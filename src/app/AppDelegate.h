// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/availablePrinter.h"
#include "sharing/Services.h"
#include "ui/PrinterList.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;

namespace jobs {
class PrintService;
} // namespace jobs

namespace net {
class DiscoveryResponder;
} // namespace net

namespace printers {
class PrinterChoice;
struct PrinterStatus;
} // namespace printers

namespace sharing {
class PrinterSharing;
} // namespace sharing

namespace ui {
class MainWindow;
class SettingsPopover;
class SetupWizard;
class ToggleSwitch;
class Tray;
} // namespace ui

using Services = sharing::Services;

// The controller: keeps the operations by their fixed names and wires the windows (src/ui) to the printer shared
// (sharing::PrinterSharing, which holds the core classes that decide). Its definitions are split by subsystem across
// src/app/AppDelegate*.cpp. Its state is private: the user and the peers know it only by its widgets, its sockets and
// the settings file, and so do the tests.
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
    ui::PrinterLists m_printerLists;

    // Everything that shares the printer; the outlets below point into it.
    sharing::PrinterSharing* m_sharing = nullptr;
    jobs::PrintService* listenSocket = nullptr;
    net::DiscoveryResponder* listSocket = nullptr;
    // The printers listed, the shared one and the one before it.
    printers::PrinterChoice* m_choice = nullptr;
    const QList<PrinterRef>& availablePrinters() const;
    const PrinterRef& selectedPrinter() const;
    void setUpPrinterChoice();
    bool isSetup = false;

    void diagnostic(const QString& line) const;
    void refreshStatus(bool rediscover);
    // Replaces the printer list and refills every filled pop-up when it changed, each keeping its chosen entry by
    // device URI: item i of a pop-up always stands for element i of the list.
    void setAvailablePrinters(const QList<PrinterRef>& printers);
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

    void updateAnnouncement();
    // Page 4 and the popover: whether the printer is announced now, and why not.
    void showAnnouncementState();
    void showClientInstructions(const QStringList& addresses);
    void showTrayMessage(const QString& summary, const QString& body);

    void showPortInUse();
    // What the status display says, shown in the windows and told in notices.
    void setUpStatusReport();
    // No tray came in time: the windows stand in for it.
    bool m_trayMissing = false;
};
