// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/QueueCommands.h"
#include "ui/TrayIcons.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace printers {
enum class PrinterState;
} // namespace printers

namespace ui {

// What the tray tells of the shared printer.
struct TrayStatus
{
    bool setupDone = false;
    std::optional<QString> printer; // the shared printer's name; absent when none is shared
    // The last state shown and its text; absent until the first.
    std::optional<std::pair<printers::PrinterState, QString>> state;
};

// The tray icon and its menu: what the shared printer does at a glance, and the few things asked of the app most.
class Tray : public QObject
{
    Q_OBJECT

public:
    explicit Tray(QObject* parent = nullptr);
    ~Tray() override;

    // The icon, the tooltip and the menu's first line.
    void setStatus(const TrayStatus& status);
    // The pause/resume entry offers `action`.
    void setQueueAction(printers::QueueAction action, bool enabled);
    // "Create Queue" is in the menu while the shared printer has no queue.
    void setQueueCreationOffered(bool offered);
    void setStartAtLogin(bool on);
    // "Copy Printer Address": one entry for one address, a submenu of them for several.
    void setPrinterAddresses(const QStringList& addresses);
    // The show entry offers what a press does: show the window while it is hidden, hide it while shown.
    void setWindowShown(bool shown);
    // A message from the icon, while the icon is shown.
    void showMessage(const QString& summary, const QString& body);
    // Says missing() when no system tray has come within `wait`, where someone looks at the screen.
    void watch(std::chrono::milliseconds wait);

signals:
    void clicked();
    void menuAboutToShow();
    void showRequested();
    void hideRequested();
    void pauseResumeRequested();
    void createQueueRequested();
    void startAtLoginToggled(bool on);
    void quitRequested();
    void missing();

private:
    QSystemTrayIcon* m_item = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_status = nullptr;
    QAction* m_show = nullptr;
    bool m_windowShown = false;
    QAction* m_copyAddress = nullptr;
    QMenu* m_addresses = nullptr;
    QAction* m_pauseResume = nullptr;
    QAction* m_createQueue = nullptr;
    QAction* m_startAtLogin = nullptr;
    TrayIconSet m_icons;
};

} // namespace ui
