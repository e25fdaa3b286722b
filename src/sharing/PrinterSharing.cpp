// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/PrinterSharing.h"

#include "exec/CommandRunner.h"
#include "jobs/JobNotices.h"
#include "jobs/NoticeFeeder.h"
#include "jobs/PrintService.h"
#include "jobs/RecentJobs.h"
#include "net/Addresses.h"
#include "net/ClientInstructions.h"
#include "net/DiscoveryResponder.h"
#include "net/LocalNetworks.h"
#include "platform/ComputerName.h"
#include "platform/Diagnostics.h"
#include "platform/Factory.h"
#include "platform/HotPlug.h"
#include "platform/Notifications.h"
#include "printers/BackendCheck.h"
#include "printers/LiveStatus.h"
#include "printers/PrintSystem.h"
#include "printers/PrintSystemWatch.h"
#include "printers/PrinterChoice.h"
#include "printers/StatusMonitor.h"
#include "printers/StatusReport.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "zeroconf/PrinterAnnouncement.h"

#include <QCoreApplication>
#include <QHostAddress>

namespace sharing {

namespace {

// A missing seam is a wiring mistake: it ends the process at once rather than being checked at every use.
Services completed(Services services)
{
    // Taking a bare address lets one check serve seams of different types. Other seams may be
    // null: `notifications` is tested before its callbacks are set, and `hotPlug` is filled in by
    // watchProblems().
    const auto require = [](const void* seam, const char* what) {
        if (!seam)
            qFatal("Services has no %s", what);
    };
    require(services.runner, "runner");
    require(services.adminShell, "adminShell");
    require(services.loginItems, "loginItems");
    require(services.alerts, "alerts");
    if (!services.diagnostic)
        services.diagnostic = platform::writeDiagnosticLine;
    if (!services.computerName) {
        // The path is copied because the function outlives this parameter. The name is worked out
        // at each call, not once here.
        const QString machineInfo = services.paths.machineInfo;
        services.computerName = [machineInfo] { return platform::computerName(machineInfo); };
    }
    if (!services.exit)
        services.exit = [](int status) { QCoreApplication::exit(status); };
    return services;
}

} // namespace

// m_startAtLogin dereferences two seams of m_services, so m_services has to be declared before it
// and to have gone through completed(). The functions given to m_deviceIds reach the store through
// m_settings, which gets its object only in the body, so they must not run before that.
PrinterSharing::PrinterSharing(Services services, QObject* parent)
    : QObject(parent), m_services(completed(std::move(services))),
      m_deviceIds(
          [this] { return m_settings->value(settings::keys::deviceIds); },
          [this](const printers::DeviceIdStore::Ids& ids) { m_settings->setValue(settings::keys::deviceIds, ids); }),
      m_startAtLogin(*m_services.loginItems, *m_services.alerts)
{
    // The steps below build on each other: the live status and the notices ask m_choice,
    // setUpNotices() dereferences m_live, and setUpDiscovery() hands m_service its peer filter.
    // Moving one up can leave it with an object that is not made yet.
    m_settings = new settings::Settings(m_services.paths.settingsFile, this);
    m_printSystem = new printers::PrintSystem(*m_services.runner, m_services.paths.vendorBackend, m_services.diagnostic,
                                              exec::listingTimeLimit, this);
    setUpChoice();
    m_service = new jobs::PrintService(*m_services.runner, m_services.paths.tempDir, m_services.jobLimits,
                                       m_services.diagnostic, this);
    // Asked through m_choice when needed, so a later change of printer does not have to be passed
    // on to the print service.
    m_service->setQueueSource([this] { return m_choice->selectedQueue(); });
    // Before the kept jobs are read: each job they hand over is followed.
    setUpLiveStatus();
    // Before the kept jobs are read: the oldest may be removed at once.
    setUpNotices();
    m_service->keepJobsIn(m_services.paths.keptDir);
    setUpDiscovery();
    setUpAnnouncement();
}

PrinterSharing::~PrinterSharing()
{
    // Its thread asks the peer filter.
    delete m_discovery;
    // Deleting a child also takes it off its parent's list, so the QObject destructor, which
    // deletes the remaining children, does not meet it again.
    m_discovery = nullptr;
    // Its wording reads the choice and the settings, gone before the print service that may still tell of jobs.
    delete m_notices;
    m_notices = nullptr;
    // The seam outlives this; a late fallback must not reach it.
    if (m_services.notifications) {
        // Empty functions replace the three set in setUpNotices(), each of which holds `this`.
        m_services.notifications->setFallback({});
        m_services.notifications->setActivated({});
        m_services.notifications->setActionInvoked({});
    }
}

void PrinterSharing::setUpChoice()
{
    m_choice = new printers::PrinterChoice(*m_printSystem, *m_services.adminShell, m_services.computerName, this);
    connect(m_choice, &printers::PrinterChoice::choiceInstalled, this, &PrinterSharing::rememberChoice);
    // The outcome is told either way, but only an installed queue lets the print service know that
    // the print system is back. m_service is not made yet at this point; the handler needs it only
    // when the signal comes.
    connect(m_choice, &printers::PrinterChoice::repaired, this, [this](const PrinterRef& printer, bool installed) {
        emit queueActionDone(printers::queueRepairedText(printer->name, installed));
        if (installed)
            m_service->printSystemBack(QStringLiteral("the queue was created"));
    });
}

void PrinterSharing::setUpLiveStatus()
{
    // The queue, its listing and the kept jobs are passed as functions, so the live status gets
    // the answer of the moment and not a state from start-up.
    m_live = new printers::LiveStatus(
        *m_printSystem,
        {[this] { return m_choice->selectedQueue(); },
         [this](const QString& queue) { return printers::listed(m_choice->listed(), queue); },
         [this] { return m_service->keptJobs(); }},
        {m_services.printSystemBus, m_services.statusInterval, m_services.listingInterval, m_services.diagnostic},
        this);
    // There may be no watch; then the print service follows nothing, and changes of its jobs are
    // not passed on to the live status.
    if (printers::PrintSystemWatch* watch = m_live->watch()) {
        m_service->followPrintSystem(*watch);
        m_service->retryWhenPrintSystemBack(*watch);
        connect(m_service, &jobs::PrintService::jobChanged, m_live, &printers::LiveStatus::keptJobsChanged);
    }
}

void PrinterSharing::readStatusAfterJobs()
{
    // While the scheduler's signals come, a job handed over asks for no read of its own.
    connect(m_service, &jobs::PrintService::jobCompleted, m_live, &printers::LiveStatus::jobHandedOver);
    const jobs::Submissions* submissions = &m_service->submissions();
    // A submitted job has reached the print system. Failed, kept and dropped ones share the other
    // slot, as for the status they come to the same: not handed over.
    connect(submissions, &jobs::Submissions::jobSubmitted, m_live, &printers::LiveStatus::jobHandedOver);
    connect(submissions, &jobs::Submissions::submissionFailed, m_live, &printers::LiveStatus::jobNotHandedOver);
    connect(submissions, &jobs::Submissions::jobKept, m_live, &printers::LiveStatus::jobNotHandedOver);
    connect(submissions, &jobs::Submissions::jobDropped, m_live, &printers::LiveStatus::jobNotHandedOver);
}

void PrinterSharing::setUpNotices()
{
    // Without this seam notices are still made: jobs::deliver() below gets the null pointer
    // together with the same way out, noticeNotDelivered.
    if (m_services.notifications) {
        m_services.notifications->setFallback(
            [this](const QString& summary, const QString& body) { emit noticeNotDelivered(summary, body); });
        m_services.notifications->setActivated([this] { emit noticeClicked(); });
        // Other action names are ignored. The repair reports back through the signal connected in
        // setUpChoice().
        m_services.notifications->setActionInvoked([this](const QString& action) {
            if (action == QLatin1String(jobs::createQueueAction))
                m_choice->repair();
        });
    }
    // The setting is read when the feeder asks, so switching it takes effect without making a new
    // feeder. The clock is passed as a function too, not as a time taken now.
    m_notices = new jobs::NoticeFeeder(*m_service,
                                       {[this] { return m_settings->value(settings::keys::notifyEveryJob); },
                                        [this](const QString& queue) { return m_choice->printerNamed(queue); }},
                                       &std::chrono::steady_clock::now, this);
    m_notices->follow(m_live->report(), *m_live);
    connect(m_notices, &jobs::NoticeFeeder::notice, this, [this](const jobs::Notice& notice) {
        jobs::deliver(notice, m_services.notifications,
                      [this](const QString& summary, const QString& body) { emit noticeNotDelivered(summary, body); });
    });
}

void PrinterSharing::setUpDiscovery()
{
    m_discovery =
        new net::DiscoveryResponder(m_services.computerName, m_services.diagnostic, std::chrono::seconds(1), this);
    // Replies are made on the responder's own thread: it is told of each change rather than asking this one.
    const auto share = [this](const PrinterRef& printer) {
        m_discovery->setSharedPrinter(printer ? std::optional(net::SharedPrinter{printer->name, printer->internalName})
                                              : std::nullopt);
    };
    // The signal tells only of later changes, so the present selection is passed on once by hand.
    share(m_choice->selected());
    connect(m_choice, &printers::PrinterChoice::selectedChanged, this, share);

    m_localNetworks = new net::LocalNetworks(m_services.diagnostic, std::chrono::seconds(1), this);
    // The job socket and the discovery responder share one filter, so a computer that can find the
    // printer is judged by the same rule when it prints.
    const auto accepted = [this](const QHostAddress& peer) { return m_localNetworks->accepts(peer); };
    m_service->setPeerFilter(accepted);
    m_discovery->setPeerFilter(accepted);
    // Settings emits changed() only from setValue(), and only for a different value. The value at
    // start-up therefore comes from restoreSettings(), and an edit of the file alone does not
    // arrive here.
    m_settings->watch(settings::keys::acceptOtherNetworks, this,
                      [this](bool accept) { m_localNetworks->setAcceptOthers(accept); });
}

void PrinterSharing::setUpAnnouncement()
{
    // The announcement asks for the printer, the switch, the port and the computer name through
    // these functions. A change in one of them is not pushed to it, so the code that makes the
    // change has to call updateAnnouncement().
    m_announcement = new zeroconf::PrinterAnnouncement(
        m_services.announcementBus, m_services.diagnostic,
        {[this]() -> std::optional<zeroconf::PrinterAnnouncement::Printer> {
             const PrinterRef& shared = m_choice->selected();
             if (!shared)
                 return std::nullopt;
             // Device IDs are kept by device URI, hence the backend and not the printer's name as
             // the key.
             return zeroconf::PrinterAnnouncement::Printer{shared->name, m_deviceIds.deviceId(shared->backend)};
         },
         [this] { return m_settings->value(settings::keys::announceOnNetwork); }, [this] { return m_service->port(); },
         m_services.computerName},
        m_services.paths.machineInfo, this);
    // A listing may bring the shared printer's device ID, which the announcement carries, so the
    // IDs are remembered first and the announcement is updated after that.
    connect(m_printSystem, &printers::PrintSystem::deviceIdsListed, this, [this](const QHash<QString, QString>& ids) {
        const PrinterRef& shared = m_choice->selected();
        m_deviceIds.remember(ids, shared ? std::optional(shared->backend) : std::nullopt);
        updateAnnouncement();
    });
    m_settings->watch(settings::keys::announceOnNetwork, this, [this](bool) { updateAnnouncement(); });
}

// The first call makes, loads and connects the list; later calls return the same object, so
// nothing is loaded or connected twice.
jobs::RecentJobs& PrinterSharing::startRecentJobs()
{
    if (m_recentJobs)
        return *m_recentJobs;
    m_recentJobs = new jobs::RecentJobs(m_services.paths.recentJobsFile, m_services.diagnostic, this);
    m_recentJobs->setObjectName(QStringLiteral("recentJobs"));
    // Loaded before it is attached, so the stored entries are in place when the print service
    // reports its first job.
    m_recentJobs->load();
    m_recentJobs->attach(*m_service);
    // After the normal end, which keeps the jobs not yet printed: the file says so.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_recentJobs, &jobs::RecentJobs::flush);
    if (printers::PrintSystemWatch* watch = m_live->watch())
        m_recentJobs->follow(*watch);
    return *m_recentJobs;
}

void PrinterSharing::watchProblems()
{
    if (!m_live->watch())
        return;
    if (!m_services.hotPlug) {
        // release() gives up the smart pointer's ownership and setParent() takes it over, so an
        // object made here is deleted with this one. A seam that was supplied keeps its owner, and
        // a second call finds the pointer set.
        m_services.hotPlug = platform::makeHotPlug().release();
        m_services.hotPlug->setParent(this);
    }
    m_live->watchProblems(*m_services.hotPlug);
}

bool PrinterSharing::restoreSettings()
{
    // Without a complete remembered printer the selection is left as it is.
    if (PrinterRef remembered = settings::selectedPrinter(*m_settings))
        m_choice->setSelected(std::move(remembered));
    const bool setUp = m_settings->value(settings::keys::setupComplete);
    // Set by hand, as the watcher hears only of changes; with nothing stored the key's default,
    // false, applies.
    m_localNetworks->setAcceptOthers(m_settings->value(settings::keys::acceptOtherNetworks));
    return setUp;
}

void PrinterSharing::rememberChoice()
{
    // Follows choiceInstalled and not selectedChanged, so a mere change of the selection is not
    // written to the settings by this connection.
    settings::setSelectedPrinter(*m_settings, m_choice->selected());
    m_deviceIds.store();
    // The selection has just changed: the network hears of the new printer.
    updateAnnouncement();
}

void PrinterSharing::setAcceptOtherNetworks(bool accept)
{
    // If the value is new, the watcher from setUpDiscovery() has already passed it on by the time
    // this returns, and the call below repeats it with the same value.
    m_settings->setValue(settings::keys::acceptOtherNetworks, accept);
    // The file may have said so already, with the filter still as it was at start-up.
    m_localNetworks->setAcceptOthers(accept);
}

void PrinterSharing::setAnnounce(bool announce)
{
    // A new value already updates the announcement through its watcher; the call below then does
    // it a second time.
    m_settings->setValue(settings::keys::announceOnNetwork, announce);
    // The file may have held it already, edited while the app ran, and then no watcher hears of it.
    updateAnnouncement();
}

void PrinterSharing::serve()
{
    // Comes before either socket is opened, because both judge their peers by m_localNetworks.
    m_localNetworks->refresh();
    // Without a private folder the alert at start-up says so already.
    if (!m_service->listen(m_services.port) && !m_services.paths.tempDir.isEmpty())
        m_notices->listenFailed(portInUse(), m_service->listenError());
    m_discovery->bind(m_services.port);
    // Last, because the announcement asks the print service for its port, which is known only
    // after listen().
    updateAnnouncement();
}

void PrinterSharing::stopServing()
{
    // Closed before the update, so that the announcement finds the port as it is after closing.
    m_service->close();
    updateAnnouncement();
}

void PrinterSharing::end()
{
    // The job socket is closed before the submissions are finished, so no new job joins them
    // meanwhile. The followed jobs are read last, when those submissions have been dealt with.
    stopServing();
    m_service->finishSubmissions();
    // A job the scheduler finished a moment ago is kept as finished, not as still printing.
    if (printers::PrintSystemWatch* watch = m_live->watch())
        watch->readFollowedBeforeEnd(std::chrono::seconds(1));
}

quint16 PrinterSharing::portInUse() const
{
    // Asked for port 0, the job socket has one of the system's choosing.
    if (const quint16 bound = m_service->port())
        return bound;
    // With 9100 configured and no socket bound, port() gives 0 and the answer is 9100. With 0
    // configured and 49200 bound, the line above has already returned 49200.
    return m_services.port;
}

QStringList PrinterSharing::printerAddresses() const
{
    QStringList addresses;
    // Uses the port in use rather than the configured one, so clients are not told 0 when the
    // system chose the port.
    for (const QString& address : net::activeAddresses())
        addresses.append(net::addressWithPort(address, portInUse()));
    return addresses;
}

QString PrinterSharing::clientInstructions(const QStringList& addresses) const
{
    // The plain instructions are made first, from the same port as the addresses; the announcement
    // then adds its part to them.
    return m_announcement->withDialogInstructions(net::clientInstructions(addresses, portInUse()));
}

void PrinterSharing::updateAnnouncement()
{
    m_announcement->update();
}

void PrinterSharing::readStatus(bool rediscover)
{
    m_live->monitor().read(rediscover);
}

void PrinterSharing::clearQueue()
{
    const PrinterRef& shared = m_choice->selected();
    if (!shared)
        return;
    // The queue's name is captured by value, since another printer may be selected by the time the
    // answer comes.
    m_printSystem->clearQueue(shared->internalName, this,
                              [this, queue = shared->internalName](std::optional<int> cleared) {
                                  m_live->queueCleared(queue);
                                  // A count of 3 is logged as "Cleared 3"; an absent count takes
                                  // the other text. The live status is told in both cases.
                                  m_services.diagnostic(cleared ? QStringLiteral("Cleared ") + QString::number(*cleared)
                                                                : QStringLiteral("No Jobs to clear"));
                                  emit queueActionDone(printers::queueClearedText(cleared));
                              });
}

void PrinterSharing::runQueueAction(printers::QueueAction action)
{
    const PrinterRef& shared = m_choice->selected();
    if (!shared)
        return;
    // Noted before the tool starts, so that the state change it causes is already marked as asked
    // for. StatusReport::show() clears the mark with the first change it reports.
    m_live->report().queueChangeAsked();
    // The status is read when the tool is done, not right after starting it, when the queue could
    // still show its old state.
    m_printSystem->runQueueTool(printers::queueTool(action), shared->internalName, this, [this] { readStatus(true); });
}

void PrinterSharing::retryKeptJob(const QString& keptFile)
{
    // The outcome goes out by the same signal as those of clearing and repairing the queue.
    emit queueActionDone(jobs::retryText(m_service->retryKeptJob(keptFile)));
}

void PrinterSharing::checkBackend(std::function<void(const QString& errorDescription)> failed)
{
    // The checker is a temporary, gone at the end of this statement; `this` and `failed` are
    // handed to check() for what comes of it.
    printers::BackendCheck(*m_services.runner, *m_services.adminShell, m_services.diagnostic)
        .check(m_services.paths.carriedBackend, m_services.paths.installedBackend, this, std::move(failed));
}

} // namespace sharing
