// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the recent jobs — the list model fed by the print service, its file, and its view in the main window.

#include "app/AppDelegate.h"
#include "jobs/PrintService.h"
#include "jobs/RecentJobs.h"
#include "ui/MainWindow.h"
#include "ui/RecentJobsView.h"

#include <QCoreApplication>

void AppDelegate::setUpRecentJobs()
{
    auto* jobs = new jobs::RecentJobs(m_services.paths.recentJobsFile, m_services.diagnostic, this);
    jobs->setObjectName(QStringLiteral("recentJobs"));
    jobs->load();
    jobs->attach(*listenSocket);
    // After applicationWillTerminate(), which keeps the jobs not yet printed: the file says so.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, jobs, &jobs::RecentJobs::flush);

    ui::RecentJobsView* view = window ? window->recentJobs() : nullptr;
    if (!view)
        return;
    view->setJobs(jobs);
    connect(view, &ui::RecentJobsView::retryRequested, listenSocket, &jobs::PrintService::retryKeptJob);
    connect(view, &ui::RecentJobsView::printAnywayRequested, listenSocket, &jobs::PrintService::printKeptJobAnyway);
    connect(view, &ui::RecentJobsView::deleteRequested, listenSocket, &jobs::PrintService::deleteKeptJob);
}
