// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the tray icon's look and menu, and the windows that stand in for a missing tray.

#include "app/AppDelegate.h"
#include "platform/Diagnostics.h"
#include "printers/PrinterState.h"
#include "ui/TrayIcons.h"
#include "ui/WindowPlacement.h"

#include <QBoxLayout>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace {

// While there is no tray, a window closed by its title-bar control is minimised instead: hidden, nothing would
// bring it back. The app's own closing (the wizard's last button) still closes it.
class MinimiseOnClose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close || !event->spontaneous() || QSystemTrayIcon::isSystemTrayAvailable())
            return QObject::eventFilter(watched, event);
        event->ignore();
        static_cast<QWidget*>(watched)->showMinimized();
        return true;
    }
};

// The line on top of `window`, and beside it `button` when there is one.
void addReasonLine(QWidget* window, const QString& text, QPushButton* button = nullptr)
{
    auto* layout = window ? qobject_cast<QBoxLayout*>(window->layout()) : nullptr;
    if (!layout)
        return;
    auto* line = new QLabel(text, window);
    line->setObjectName(QStringLiteral("noTrayLine"));
    line->setWordWrap(true);
    if (button) {
        auto* row = new QHBoxLayout;
        row->addWidget(line, 1);
        row->addWidget(button, 0, Qt::AlignTop);
        layout->insertLayout(0, row);
    } else {
        layout->insertWidget(0, line);
    }
    // A wrapped line needs its height for the window's width, which a top-level window does not claim by itself.
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width()) : layout->totalSizeHint().height();
    window->resize(window->width(), std::max(window->height(), height));
}

QString escapedForMenu(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

void AppDelegate::setUpTray()
{
    item = new QSystemTrayIcon(this);
    item->setObjectName(QStringLiteral("item"));
    item->setIcon(m_trayIcons.icon(ui::TrayVariant::Waiting));
    item->setToolTip(QStringLiteral("Tarnova"));

    m_trayMenu = new QMenu;
    m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
    m_trayStatusAction = m_trayMenu->addAction(QStringLiteral("Tarnova"));
    m_trayStatusAction->setObjectName(QStringLiteral("trayStatusAction"));
    m_trayStatusAction->setEnabled(false);
    m_trayMenu->addSeparator();
    QAction* show = m_trayMenu->addAction(QStringLiteral("Show Tarnova"), this, &AppDelegate::showTarnova);
    show->setObjectName(QStringLiteral("showTarnovaAction"));
    m_trayPauseAction = m_trayMenu->addAction(QStringLiteral("Pause Printer"), this, &AppDelegate::pauseUnpausePressed);
    m_trayPauseAction->setObjectName(QStringLiteral("pauseResumeAction"));
    m_trayPauseAction->setEnabled(false);
    m_trayLoginAction = m_trayMenu->addAction(QStringLiteral("Start at Login"));
    m_trayLoginAction->setObjectName(QStringLiteral("startAtLoginAction"));
    m_trayLoginAction->setCheckable(true);
    connect(m_trayLoginAction, &QAction::triggered, this, &AppDelegate::startAtLogin);
    m_trayMenu->addSeparator();
    QAction* quit = m_trayMenu->addAction(QStringLiteral("Quit Tarnova"), this, &AppDelegate::quitNow);
    quit->setObjectName(QStringLiteral("quitAction"));
    // The panel's button decides which way a press goes; the menu offers the same.
    connect(m_trayMenu, &QMenu::aboutToShow, this, &AppDelegate::syncTrayPauseAction);
    item->setContextMenu(m_trayMenu);

    connect(item, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            statusItemClicked();
    });
    item->show();
}

void AppDelegate::presentTray()
{
    showTrayState();
    watchForTray();
}

void AppDelegate::updateTray(printers::PrinterState state, const QString& text)
{
    m_trayStatus = std::pair(state, text);
    showTrayState();
}

void AppDelegate::showTrayState()
{
    QString line;
    ui::TrayVariant variant = ui::TrayVariant::Waiting;
    if (!isSetup && !m_trayStatus) {
        line = QStringLiteral("Setup not finished");
    } else if (!selectedPrinter) {
        line = QStringLiteral("No printer shared");
    } else {
        const QString text = m_trayStatus ? m_trayStatus->second : printers::stateText(printers::PrinterState::Unknown);
        line = selectedPrinter->name + QStringLiteral(": ") + text;
        if (m_trayStatus)
            variant = ui::trayVariant(m_trayStatus->first);
    }
    // Set again, even the same icon is drawn and sent to the panel anew.
    const QIcon icon = m_trayIcons.icon(variant);
    if (item->icon().cacheKey() != icon.cacheKey())
        item->setIcon(icon);
    item->setToolTip(QStringLiteral("Tarnova\n") + line);
    m_trayStatusAction->setText(escapedForMenu(line));
    syncTrayPauseAction();
}

void AppDelegate::syncTrayPauseAction()
{
    m_trayPauseAction->setText(pauseResumeButton ? pauseResumeButton->text() : QStringLiteral("Pause Printer"));
    m_trayPauseAction->setEnabled(selectedPrinter && pauseResumeButton && pauseResumeButton->isEnabled());
}

void AppDelegate::trayAfterSetup()
{
    showTrayState();
    if (m_trayMissing)
        showTarnova();
}

void AppDelegate::showTarnova()
{
    if (isSetup) {
        showMainWindow(ui::bringToFront);
        return;
    }
    if (!IntroWindow)
        return;
    // Never opened yet, it opens as at start-up; otherwise it comes back as it was left.
    if (TarnovaIntroBaseView->currentWidget() == TarnovaIntroView0 && !IntroWindow->isVisible())
        openSetupWizard();
    else
        ui::bringToFront(IntroWindow);
}

void AppDelegate::showMainWindow(void (*present)(QWidget*))
{
    if (!window)
        return;
    iconSelected = true;
    const quint64 showing = ++m_showings;
    // The window opens on the printers attached now, the selected one chosen.
    loadPrinterList(printersPopup, [this, showing, present] {
        if (iconSelected && showing == m_showings && window)
            present(window);
    });
}

void AppDelegate::watchForTray()
{
    // Without a screen anyone looks at (a headless run on the offscreen platform) a window stands in for nothing,
    // and a shown one would have the status read every few seconds.
    const QString platform = QGuiApplication::platformName();
    if (QSystemTrayIcon::isSystemTrayAvailable() || platform == QLatin1String("offscreen") ||
        platform == QLatin1String("minimal"))
        return;
    // At a login the panel may come up after the app; Qt docks the icon by itself once a tray is there.
    auto* check = new QTimer(this);
    check->setInterval(std::min(m_services.trayWait, std::chrono::milliseconds(1000)));
    connect(check, &QTimer::timeout, this, [this, check, deadline = QDeadlineTimer(m_services.trayWait)] {
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            check->deleteLater();
        } else if (deadline.hasExpired()) {
            check->deleteLater();
            standInForTray();
        }
    });
    check->start();
}

void AppDelegate::standInForTray()
{
    m_trayMissing = true;
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(m_services.trayWait).count();
    diagnostic(
        QStringLiteral("no system tray after %1 s: Tarnova stays in its window, which closing minimises").arg(seconds));
    const QString why = QStringLiteral(
        "This desktop has no system tray, so Tarnova keeps this window in place of its tray icon: closing it "
        "minimises it.");
    addReasonLine(window, why + QStringLiteral(" Quit Tarnova is under Settings…"));
    // The main window has Quit under Settings…; without this the wizard could only be finished or minimised.
    auto* quit = IntroWindow ? new QPushButton(QStringLiteral("Quit Tarnova"), IntroWindow) : nullptr;
    if (quit) {
        quit->setObjectName(QStringLiteral("noTrayQuitButton"));
        connect(quit, &QPushButton::clicked, this, &AppDelegate::quitNow);
    }
    addReasonLine(IntroWindow, why, quit);
    for (QWidget* shown : {window, IntroWindow}) {
        if (shown)
            shown->installEventFilter(new MinimiseOnClose(shown));
    }
    showTarnova();
}
