// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/QueueCommands.h"
#include "ui/StatusImages.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QComboBox;
class QPushButton;

namespace Ui {
class MainWindow;
} // namespace Ui

namespace printers {
class StatusReport;
} // namespace printers

namespace ui {

class RecentJobsView;
class SettingsPopover;

// The main window: the shared printer's pop-up, its status and queue buttons, the recent jobs, and the settings
// popover it opens.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QComboBox* printersPopup() const;
    QPushButton* settingsButton() const;
    RecentJobsView* recentJobs() const;
    // A window of its own, which this one owns.
    SettingsPopover& settings() const { return *m_settings; }

    // The status display and the queue buttons show what `report` says from now on.
    void follow(const printers::StatusReport& report);
    void setStatus(StatusImage image, const QString& text);
    // The pause/resume button offers `action`.
    void setOfferedQueueAction(printers::QueueAction action);
    void setQueueActionEnabled(bool enabled);
    bool queueActionEnabled() const;
    void setClearQueueEnabled(bool enabled);
    // How other computers reach the printer: each address with its port, and the name it is announced by, if any.
    void setPrinterAddresses(const QStringList& addresses, const QString& announcedName);
    // "Create Queue" is offered while the shared printer has no queue.
    void setQueueCreationOffered(bool offered);
    // What the latest queue action did, in a line under the queue buttons.
    void showQueueActionResult(const QString& text);
    // The window stands in for a missing tray, saying so.
    void standInForTray(const QString& why);

    // Shown through the tray, it opens once what it shows is in. Each showing has a number, for presentIfStill().
    quint64 beginShowing();
    // Presents the window for `showing`, unless it was withdrawn or shown again since.
    void presentIfStill(quint64 showing, void (*present)(QWidget*));
    // Hidden as a second click on the icon hides it: a showing still under way stays hidden too.
    void withdraw();
    // Shown, or on its way, through the tray; a close by its own control ends that.
    bool requested() const { return m_requested; }

signals:
    void settingsRequested();
    // The user chose the pop-up's item `index`; filling the list changes its current item too, which does not count.
    void printerChosen(int index);
    void refreshPrintersRequested();
    void refreshStatusRequested();
    void pauseResumeRequested();
    void clearQueueRequested();
    void quitRequested();
    void createQueueRequested();
    // Closed by its own control; hiding it does not count.
    void closed();
    void visibilityChanged(bool shown);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<Ui::MainWindow> m_ui;
    QStringList m_addresses;
    QString m_addressText;
    std::unique_ptr<SettingsPopover> m_settings;
    bool m_requested = false;
    quint64 m_showings = 0;
};

} // namespace ui
