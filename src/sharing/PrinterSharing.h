// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/DeviceIdStore.h"
#include "printers/QueueCommands.h"
#include "settings/StartAtLogin.h"
#include "sharing/Services.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace jobs {
class NoticeFeeder;
class PrintService;
class RecentJobs;
} // namespace jobs

namespace net {
class DiscoveryResponder;
class LocalNetworks;
} // namespace net

namespace printers {
class LiveStatus;
class PrintSystem;
class PrinterChoice;
} // namespace printers

namespace settings {
class Settings;
} // namespace settings

namespace zeroconf {
class PrinterAnnouncement;
} // namespace zeroconf

namespace sharing {

// The printer shared on the network, without a window: the settings, the printer chosen and its queue, the job
// service, discovery with its peer filter, the live status, the announcement, the notices and the recent jobs, built
// and wired to each other. The windows show it and ask it for what the user wants.
class PrinterSharing : public QObject
{
    Q_OBJECT

public:
    // Every seam in `services` must be set; a missing one ends the process with a message saying which. Unset
    // diagnostics, computer name and exit get the platform's own.
    explicit PrinterSharing(Services services, QObject* parent = nullptr);
    ~PrinterSharing() override;

    const Services& services() const { return m_services; }
    settings::Settings& settings() const { return *m_settings; }
    printers::PrintSystem& printSystem() const { return *m_printSystem; }
    printers::PrinterChoice& choice() const { return *m_choice; }
    jobs::PrintService& printService() const { return *m_service; }
    net::DiscoveryResponder& discovery() const { return *m_discovery; }
    printers::LiveStatus& liveStatus() const { return *m_live; }
    zeroconf::PrinterAnnouncement& announcement() const { return *m_announcement; }
    settings::StartAtLogin& startAtLogin() { return m_startAtLogin; }

    // The list of recent jobs, read from its file, taking in the service's jobs and following the print system's.
    // Made once; its file is written once more after whatever runs at quitting before this call.
    jobs::RecentJobs& startRecentJobs();
    // From now on the shared printer's problems are told and its stops after a printer error undone; USB events come
    // from the platform unless the services name a source.
    void watchProblems();
    // The status is read as jobs are handed over, kept or dropped.
    void readStatusAfterJobs();
    // The remembered printer shared again, the peer filter as stored; whether setup was completed.
    bool restoreSettings();
    // The printer chosen remembered, with its device ID, and announced.
    void rememberChoice();
    void setAcceptOtherNetworks(bool accept);
    void setAnnounce(bool announce);

    // Jobs and discovery are served from now on; a job port that cannot be opened is told in a notice.
    void serve();
    void stopServing();
    // The normal end: no more jobs taken, those under way kept, the jobs followed read a last time.
    void end();
    // The port clients print to: the job socket's while it listens, the port it was given otherwise.
    quint16 portInUse() const;
    // Each address of this computer with the port in use, as other computers print to it.
    QStringList printerAddresses() const;
    // What the other computers need to print here, from `addresses`, with how a printer dialog finds it by name.
    QString clientInstructions(const QStringList& addresses) const;
    void updateAnnouncement();

    void readStatus(bool rediscover);
    // The selected printer's queue emptied, paused or resumed; nothing without a selected printer.
    void clearQueue();
    void runQueueAction(printers::QueueAction action);
    // A kept job tried again now.
    void retryKeptJob(const QString& keptFile);
    // The carried backend installed where the print system runs it, unless it is there already; `failed` learns
    // what the user is told otherwise.
    void checkBackend(std::function<void(const QString& errorDescription)> failed);

signals:
    // What a queue action or a retry did, for the line under the queue buttons.
    void queueActionDone(const QString& text);
    // A notice the desktop's notifications could not take.
    void noticeNotDelivered(const QString& summary, const QString& body);
    // The user clicked one of the notifications.
    void noticeClicked();

private:
    void setUpChoice();
    void setUpLiveStatus();
    void setUpNotices();
    void setUpDiscovery();
    void setUpAnnouncement();

    Services m_services;
    settings::Settings* m_settings = nullptr;
    printers::PrintSystem* m_printSystem = nullptr;
    printers::PrinterChoice* m_choice = nullptr;
    jobs::PrintService* m_service = nullptr;
    printers::LiveStatus* m_live = nullptr;
    jobs::NoticeFeeder* m_notices = nullptr;
    net::DiscoveryResponder* m_discovery = nullptr;
    net::LocalNetworks* m_localNetworks = nullptr;
    zeroconf::PrinterAnnouncement* m_announcement = nullptr;
    jobs::RecentJobs* m_recentJobs = nullptr;
    printers::DeviceIdStore m_deviceIds;
    settings::StartAtLogin m_startAtLogin;
};

} // namespace sharing
