// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the notices about the jobs, shown by the desktop or else by the tray icon, and their switch.

#include "app/AppDelegate.h"
#include "jobs/NoticeFeeder.h"
#include "jobs/PrintService.h"
#include "platform/Notifications.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"
#include "ui/Tray.h"

void AppDelegate::setUpNotifications()
{
    if (m_services.notifications) {
        m_services.notifications->setFallback(
            [this](const QString& summary, const QString& body) { showTrayMessage(summary, body); });
    }
    m_notices = new jobs::NoticeFeeder(*listenSocket,
                                       {[this] { return m_settings->value(settings::keys::notifyEveryJob); },
                                        [this](const QString& queue) { return printerNamed(queue); }},
                                       &std::chrono::steady_clock::now, this);
    connect(m_notices, &jobs::NoticeFeeder::notice, this, [this](const jobs::Notice& notice) {
        if (m_services.notifications)
            m_services.notifications->show(notice.summary, notice.body, notice.icon);
        else
            showTrayMessage(notice.summary, notice.body);
    });
}

void AppDelegate::showTrayMessage(const QString& summary, const QString& body)
{
    // Kept jobs read at start-up may be told of before the tray is made.
    if (item)
        item->showMessage(summary, body);
}

void AppDelegate::notifyEveryJobToggled(bool notify)
{
    m_settings->setValue(settings::keys::notifyEveryJob, notify);
}

QString AppDelegate::printerNamed(const QString& queue) const
{
    if (selectedPrinter && selectedPrinter->internalName == queue && !selectedPrinter->name.isEmpty())
        return selectedPrinter->name;
    return queue;
}
