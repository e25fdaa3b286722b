// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: printers — the pop-ups and the choice of the shared printer, its status, queue control, queue
// creation and the backend check.

#include "app/AppDelegate.h"
#include "jobs/NoticeFeeder.h"
#include "jobs/PrintService.h"
#include "platform/Alerts.h"
#include "printers/BackendCheck.h"
#include "printers/Names.h"
#include "printers/PrintSystem.h"
#include "printers/PrintSystemWatch.h"
#include "printers/PrinterChoice.h"
#include "printers/PrinterState.h"
#include "printers/QueueCommands.h"
#include "printers/StatusMonitor.h"
#include "printers/StatusReport.h"
#include "ui/MainWindow.h"
#include "ui/PrinterList.h"
#include "ui/Tray.h"

#include <QComboBox>
#include <QPointer>

const QList<PrinterRef>& AppDelegate::availablePrinters() const
{
    return m_choice->listed();
}

const PrinterRef& AppDelegate::selectedPrinter() const
{
    return m_choice->selected();
}

void AppDelegate::getConnectedPrinters(std::function<void(const QList<PrinterRef>&)> done)
{
    m_printSystem->listPrinters(this, std::move(done));
}

QString AppDelegate::cleanName(const QString& name)
{
    return printers::cleanName(name);
}

void AppDelegate::printerConnected(const QString& internalName, std::function<void(bool)> done)
{
    getConnectedPrinters([this, internalName, done = std::move(done)](const QList<PrinterRef>& printers) {
        setAvailablePrinters(printers);
        done(printers::listed(printers, internalName));
    });
}

void AppDelegate::printerStatus(const QString& internalName, std::function<void(const printers::PrinterStatus&)> done)
{
    m_printSystem->status(internalName, this, std::move(done));
}

void AppDelegate::clearQueuePressed()
{
    if (!selectedPrinter())
        return;
    m_printSystem->clearQueue(selectedPrinter()->internalName, this,
                              [this, queue = selectedPrinter()->internalName](std::optional<int> cleared) {
                                  // A cancel of a job that never started is not signalled.
                                  if (m_printSystemWatch)
                                      m_printSystemWatch->reread(queue);
                                  if (!cleared) {
                                      diagnostic(QStringLiteral("No Jobs to clear"));
                                      if (window)
                                          window->showQueueActionResult(tr("No jobs to clear."));
                                      return;
                                  }
                                  diagnostic(QStringLiteral("Cleared ") + QString::number(*cleared));
                                  if (window)
                                      window->showQueueActionResult(
                                          *cleared == 1 ? tr("Cleared 1 job from the queue.")
                                                        : tr("Cleared %1 jobs from the queue.").arg(*cleared));
                              });
}

void AppDelegate::createQueuePressed()
{
    m_choice->repair();
}

void AppDelegate::pauseUnpausePressed()
{
    if (!selectedPrinter())
        return;
    // Without the window nothing was offered: the press pauses, as an untitled button did.
    const printers::QueueAction action = window ? m_statusReport->offeredQueueAction() : printers::QueueAction::Pause;
    m_statusReport->queueChangeAsked();
    m_printSystem->runQueueTool(printers::queueTool(action), selectedPrinter()->internalName, this,
                                [this] { refreshStatusPressed(); });
}

void AppDelegate::installNewPrinter(std::function<void(bool)> done)
{
    m_choice->install(std::move(done));
}

void AppDelegate::setUpPrinterChoice()
{
    m_choice = new printers::PrinterChoice(*m_printSystem, *m_services.adminShell, m_services.computerName, this);
    connect(m_choice, &printers::PrinterChoice::choiceInstalled, this, &AppDelegate::saveSettings);
    connect(m_choice, &printers::PrinterChoice::previousRestored, this, [this](const PrinterRef& previous) {
        if (printersPopup && printersPopup->isEnabled())
            printersPopup->setCurrentIndex(previous ? printersPopup->findData(previous->backend) : -1);
    });
    connect(m_choice, &printers::PrinterChoice::installationFailed, this,
            [this](const std::optional<QString>& errorDescription) {
                setClearQueueEnabled(false);
                if (errorDescription)
                    m_services.alerts->show(tr("Error Installing Printer"), *errorDescription);
            });
    connect(m_choice, &printers::PrinterChoice::repaired, this, [this](const PrinterRef& printer, bool installed) {
        if (window)
            window->showQueueActionResult(installed ? tr("The queue of %1 is in place.").arg(printer->name)
                                                    : tr("The queue of %1 was not created.").arg(printer->name));
        if (installed)
            listenSocket->printSystemBack(QStringLiteral("the queue was created"));
    });
    // In every case, once lpadmin has ended.
    connect(m_choice, &printers::PrinterChoice::installationEnded, this, [this] {
        setClearQueueEnabled(true);
        refreshStatusPressed();
    });
}

void AppDelegate::printerInstalled(const QString& internalName, std::function<void(bool)> done)
{
    m_printSystem->isInstalled(internalName, this, std::move(done));
}

void AppDelegate::checkVUSBInstall()
{
    printers::BackendCheck(*m_services.runner, *m_services.adminShell, m_services.diagnostic)
        .check(m_services.paths.carriedBackend, m_services.paths.installedBackend, this,
               [this](const QString& errorDescription) {
                   m_services.alerts->show(tr("Error Installing Backend"), errorDescription);
               });
}

void AppDelegate::printerChanged()
{
    if (printersPopup)
        m_choice->chooseListed(printersPopup->currentIndex());
}

void AppDelegate::refreshPrintersPressed()
{
    loadPrinterList(printersPopup);
}

void AppDelegate::refreshStatusPressed()
{
    refreshStatus(true);
}

void AppDelegate::loadPrinterList(QComboBox* popup, std::function<void()> done)
{
    QPointer<QComboBox> target(popup);
    getConnectedPrinters([this, target, done = std::move(done)](const QList<PrinterRef>& printers) {
        setAvailablePrinters(printers, target.data());
        showPrinterList(target.data());
        if (done)
            done();
    });
}

void AppDelegate::setAvailablePrinters(const QList<PrinterRef>& printers, QComboBox* filling)
{
    if (!m_choice->setListed(printers))
        return;
    for (QComboBox* list : {printersPopup, printersPopup2}) {
        // A pop-up never filled offers nothing to choose.
        if (list && list != filling && list->count() > 0)
            ui::fillPrinterList(list, availablePrinters(), ui::chosenDevice(*list));
    }
}

void AppDelegate::showPrinterList(QComboBox* list)
{
    const int chosen = ui::fillPrinterList(
        list, availablePrinters(), selectedPrinter() ? std::optional(selectedPrinter()->backend) : std::nullopt);
    // Found, the selected printer's queue can be cleared; not found, the button stays as it was.
    if (availablePrinters().isEmpty())
        setClearQueueEnabled(false);
    else if (chosen >= 0)
        setClearQueueEnabled(true);
}

void AppDelegate::setUpLiveStatus()
{
    const auto refreshSoon = [this] { statusMonitor().readSoon(); };
    // The scheduler's own signals tell of a job's coming and going, once per burst; without them each job asks.
    const auto refreshUnlessSignalled = [this] {
        if (!m_printSystemWatch || !m_printSystemWatch->listening())
            statusMonitor().readSoon();
    };
    connect(listenSocket, &jobs::PrintService::jobCompleted, this, refreshUnlessSignalled);
    connect(&listenSocket->submissions(), &jobs::Submissions::jobSubmitted, this, refreshUnlessSignalled);
    connect(&listenSocket->submissions(), &jobs::Submissions::submissionFailed, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::jobKept, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::jobDropped, this, refreshSoon);
}

void AppDelegate::setUpPrintSystemWatch()
{
    if (m_services.printSystemBus && m_services.printSystemBus->isEmpty())
        return;
    printers::PrintSystemWatch::Options options;
    options.busAddress = m_services.printSystemBus;
    options.diagnostic = m_services.diagnostic;
    m_printSystemWatch = new printers::PrintSystemWatch(std::move(options), this);
    m_printSystemWatch->setObjectName(QStringLiteral("printSystemWatch"));
    listenSocket->followPrintSystem(*m_printSystemWatch);
    m_printSystem->setJobReader(
        [watch = m_printSystemWatch](const QString& queue, QObject* context,
                                     std::function<void(const std::optional<QList<printers::CupsJob>>&)> done) {
            watch->readJobs(queue, context, std::move(done), printers::CupsJobDetail::Unfinished);
        });
    // Shown or hidden: the tray tells of the printer either way.
    connect(m_printSystemWatch, &printers::PrintSystemWatch::queueChanged, this,
            [this](const QString& queue) { statusMonitor().queueChanged(queue); });
    listenSocket->retryWhenPrintSystemBack(*m_printSystemWatch);
    connect(listenSocket, &jobs::PrintService::jobChanged, this, &AppDelegate::updatePending);
}

void AppDelegate::updatePending()
{
    if (m_printSystemWatch)
        m_printSystemWatch->setPending(QStringLiteral("kept"), listenSocket->keptJobs() > 0);
    m_statusReport->keptJobsChanged();
}

printers::StatusMonitor& AppDelegate::statusMonitor()
{
    if (m_statusMonitor)
        return *m_statusMonitor;
    printers::StatusMonitor::Selection selection{
        [this] { return sharedQueue(); },
        [this](const QString& internalName) { return printers::listed(availablePrinters(), internalName); }};
    m_statusMonitor = new printers::StatusMonitor(*m_printSystem, std::move(selection), m_services.statusInterval,
                                                  m_services.listingInterval, this);
    connect(m_statusMonitor, &printers::StatusMonitor::printersListed, this,
            [this](const QList<PrinterRef>& printers) { setAvailablePrinters(printers); });
    connect(m_statusMonitor, &printers::StatusMonitor::statusRead, this,
            [this](const printers::PrinterStatus& status) { m_statusReport->show(status); });
    return *m_statusMonitor;
}

void AppDelegate::refreshStatus(bool rediscover)
{
    statusMonitor().read(rediscover);
}

void AppDelegate::setUpStatusReport()
{
    m_statusReport = new printers::StatusReport(
        {[this] { return sharedQueue(); }, [this] { return listenSocket->keptJobs(); }}, m_printSystemWatch, this);
    connect(m_statusReport, &printers::StatusReport::queueActionOffered, this, [this](printers::QueueAction action) {
        if (window)
            window->setOfferedQueueAction(action);
    });
    connect(m_statusReport, &printers::StatusReport::queueCreationOffered, this, [this](bool offered) {
        if (window)
            window->setQueueCreationOffered(offered);
        item->setQueueCreationOffered(offered);
    });
    connect(m_statusReport, &printers::StatusReport::queueActionEnabled, this, [this](bool enabled) {
        if (window)
            window->setQueueActionEnabled(enabled);
    });
    connect(m_statusReport, &printers::StatusReport::queueMissing, m_notices, &jobs::NoticeFeeder::queueMissing);
    connect(m_statusReport, &printers::StatusReport::queueStateChanged, m_notices,
            &jobs::NoticeFeeder::queueStateChanged);
    connect(m_statusReport, &printers::StatusReport::statusChanged, this,
            [this](printers::StatusImage image, const QString& text) {
                if (window)
                    window->setStatus(image, text);
            });
    connect(m_statusReport, &printers::StatusReport::trayStatusChanged, this, &AppDelegate::showTrayState);
}
