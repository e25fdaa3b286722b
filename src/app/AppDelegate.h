#pragma once

#include "app/Services.h"
#include "printers/availablePrinter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace net {
class DiscoveryResponder;
class PrintService;
} // namespace net

namespace printers {
class PrintSystem;
enum class PrinterState;
} // namespace printers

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

    // Printers. Nothing here waits on a command: each completes when its command has ended.
    void loadPrinterList(QComboBox* list, std::function<void()> done = {});
    void getConnectedPrinters(std::function<void(const QList<PrinterRef>&)> done);
    void installNewPrinter();
    void printerConnected(const QString& internalName, std::function<void(bool)> done);
    void printerInstalled(const QString& internalName, std::function<void(bool)> done);
    void printerStatus(const QString& internalName, std::function<void(const printers::PrinterState&)> done);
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

    // The ports actually bound, for tests that listen on port 0; 0 when not listening.
    quint16 jobPort() const;
    quint16 discoveryPort() const;

private:
    // State.
    QSystemTrayIcon* item = nullptr;
    QWidget* popover = nullptr;
    net::PrintService* listenSocket = nullptr;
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

    // The announcement on the local network.
    void setUpAnnouncement();
    void updateAnnouncement();
    void announceToggled();
    void rememberDeviceIds(const QHash<QString, QString>& ids);
    void storeDeviceIds();
    QString announcedInstanceName() const;

    Services m_services;
    printers::PrintSystem* m_printSystem = nullptr;
    zeroconf::Announcer* m_announcer = nullptr;
    QTimer* m_announcementRefresh = nullptr;
    ui::ToggleSwitch* m_announceSwitch = nullptr;
    // Every device ID listed in this run, by device URI.
    QMap<QString, QString> m_deviceIds;
    // A status refresh in flight answers the presses that come meanwhile.
    bool m_statusRefreshing = false;
};
