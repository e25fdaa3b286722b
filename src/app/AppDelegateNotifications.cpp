// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: desktop notifications about the jobs, with the tray icon's messages in their place, and their switch.

#include "app/AppDelegate.h"
#include "jobs/PrintService.h"
#include "platform/Notifications.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "ui/ToggleSwitch.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

void AppDelegate::setUpNotifications()
{
    if (m_services.notifications) {
        m_services.notifications->setFallback(
            [this](const QString& summary, const QString& body) { showTrayMessage(summary, body); });
    }
    connect(listenSocket, &jobs::PrintService::jobCompleted, this,
            [this](const QString&, const QString& queue, qint64 bytes) {
                if (m_settings->value(settings::keys::notifyEveryJob))
                    notify(m_notices.jobReceived(printerNamed(queue), bytes));
            });
    connect(&listenSocket->submissions(), &jobs::Submissions::jobSubmitted, this, [this] { m_notices.jobPrinted(); });
    // A kept job that fails again may have met another cause.
    const auto kept = [this] {
        if (const std::optional<jobs::KeptCause> cause = listenSocket->keptCause())
            notify(m_notices.jobKept(cause->kind, printerNamed(cause->queue)));
    };
    connect(&listenSocket->submissions(), &jobs::Submissions::jobKept, this, kept);
    connect(&listenSocket->submissions(), &jobs::Submissions::submissionFailed, this, kept);
    connect(&listenSocket->submissions(), &jobs::Submissions::keptJobPrinted, this,
            [this](const QString&, const QString& queue) {
                notify(m_notices.keptJobPrinted(printerNamed(queue), listenSocket->keptJobs()));
            });
    connect(&listenSocket->submissions(), &jobs::Submissions::keptJobRemoved, this,
            [this](const QString&, const QString& reason) { notify(m_notices.keptJobRemoved(reason)); });
}

void AppDelegate::serviceCannotListen()
{
    // Without a private folder the alert at start-up says so already.
    if (m_services.paths.tempDir.isEmpty())
        return;
    notify(m_notices.listenFailed(portInUse(), listenSocket->listenError()));
}

void AppDelegate::notify(const std::optional<jobs::Notice>& notice)
{
    if (!notice)
        return;
    if (m_services.notifications)
        m_services.notifications->show(notice->summary, notice->body, notice->icon);
    else
        showTrayMessage(notice->summary, notice->body);
}

void AppDelegate::showTrayMessage(const QString& summary, const QString& body)
{
    if (item && item->isVisible())
        item->showMessage(summary, body, QGuiApplication::windowIcon());
}

void AppDelegate::notifyEveryJobToggled()
{
    m_settings->setValue(settings::keys::notifyEveryJob, m_notifyEveryJobSwitch->isChecked());
}

QString AppDelegate::printerNamed(const QString& queue) const
{
    if (selectedPrinter && selectedPrinter->internalName == queue && !selectedPrinter->name.isEmpty())
        return selectedPrinter->name;
    return queue;
}
