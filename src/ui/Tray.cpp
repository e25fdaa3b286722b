// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Tray.h"

#include "printers/PrinterState.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace ui {

namespace {

// Builds the tray icon with its context menu and keeps both in step with the state the app pushes
// in through the setters. Presses travel the other way: nearly every entry just emits a signal and
// leaves the work to the receiver, while copying an address is done here through the clipboard.
// Texts that come from outside are escaped before they become menu labels. The constructor creates
// all actions up front, so the setters can rely on them at any time afterwards.
QString escapedForMenu(QString text)
{
    // Qt takes a single ampersand in an action's text as a mnemonic marker: "R&D" would lose it,
    // while "R&&D" is shown as "R&D".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

Tray::Tray(QObject* parent) : QObject(parent)
{
    m_item = new QSystemTrayIcon(this);
    m_item->setObjectName(QStringLiteral("item"));
    m_item->setIcon(m_icons.icon(TrayVariant::Waiting));
    m_item->setToolTip(tr("Tarnova"));

    // Created without a parent, because a QMenu accepts only a widget as one and Tray is a plain
    // QObject; the destructor deletes it.
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    m_status = m_menu->addAction(tr("Tarnova"));
    m_status->setObjectName(QStringLiteral("trayStatusAction"));
    m_status->setEnabled(false);
    m_menu->addSeparator();
    // The choice is made at the press from m_windowShown, so one action serves both directions
    // without being reconnected.
    m_show = m_menu->addAction(tr("Show Tarnova"), this, [this] {
        if (m_windowShown)
            emit hideRequested();
        else
            emit showRequested();
    });
    m_show->setObjectName(QStringLiteral("showTarnovaAction"));
    m_addresses = new QMenu(m_menu);
    m_addresses->setObjectName(QStringLiteral("printerAddressMenu"));
    m_copyAddress = m_menu->addAction(tr("Copy Printer Address"));
    m_copyAddress->setObjectName(QStringLiteral("copyPrinterAddressAction"));
    // With several addresses the data is empty, so triggering the entry itself copies nothing and
    // the submenu's entries do the work.
    connect(m_copyAddress, &QAction::triggered, this, [this] {
        const QString address = m_copyAddress->data().toString();
        if (!address.isEmpty())
            QGuiApplication::clipboard()->setText(address);
    });
    // Gives the entry its disabled, empty start; it uses both m_addresses and m_copyAddress, so it
    // has to come after their creation.
    setPrinterAddresses({});
    m_pauseResume =
        m_menu->addAction(printers::queueActionTitle(printers::QueueAction::Pause), this, &Tray::pauseResumeRequested);
    m_pauseResume->setObjectName(QStringLiteral("pauseResumeAction"));
    m_pauseResume->setEnabled(false);
    // In the menu only while it is offered.
    m_createQueue = new QAction(tr("Create Queue"), m_menu);
    m_createQueue->setObjectName(QStringLiteral("createQueueAction"));
    connect(m_createQueue, &QAction::triggered, this, &Tray::createQueueRequested);
    m_startAtLogin = m_menu->addAction(tr("Start at Login"));
    m_startAtLogin->setObjectName(QStringLiteral("startAtLoginAction"));
    m_startAtLogin->setCheckable(true);
    // Connected to triggered, not toggled: setChecked() in setStartAtLogin() emits only the
    // latter, so a state set by the app is not reported back as a user's wish.
    connect(m_startAtLogin, &QAction::triggered, this, &Tray::startAtLoginToggled);
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(tr("Quit Tarnova"), this, &Tray::quitRequested);
    quit->setObjectName(QStringLiteral("quitAction"));
    connect(m_menu, &QMenu::aboutToShow, this, &Tray::menuAboutToShow);
    m_item->setContextMenu(m_menu);

    // A click on the icon's own message, where no notification server took it, opens the app as a notice does.
    connect(m_item, &QSystemTrayIcon::messageClicked, this, &Tray::showRequested);
    connect(m_item, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
    });
    m_item->show();
}

Tray::~Tray()
{
    // The icon's setContextMenu() does not take ownership, so the menu goes here, and with it its
    // child submenu and m_createQueue, even when that is not in the menu.
    delete m_menu;
}

// Derives one line and one icon variant, then applies them to icon, tooltip and menu. Printer
// "Office" with state Printing and text "Printing" gives "Office: Printing" and the Shared icon;
// without a state the text is that of Unknown and the icon stays Waiting.
void Tray::setStatus(const TrayStatus& status)
{
    QString line;
    TrayVariant variant = TrayVariant::Waiting;
    // An unfinished setup is mentioned only until a first state exists; after that the printer's
    // line takes over.
    if (!status.setupDone && !status.state) {
        line = tr("Setup not finished");
    } else if (!status.printer) {
        line = tr("No printer shared");
    } else {
        //: The tray's status line: a printer's name, then its state.
        line = tr("%1: %2").arg(*status.printer, status.state ? status.state->second
                                                              : printers::stateText(printers::PrinterState::Unknown));
        if (status.state)
            variant = trayVariant(status.state->first);
    }
    // Set again, even the same icon is drawn and sent to the panel anew.
    const QIcon icon = m_icons.icon(variant);
    // m_icons hands out copies of one stored icon per variant, and copies share their cache key,
    // so equal keys mean an unchanged variant.
    if (m_item->icon().cacheKey() != icon.cacheKey())
        m_item->setIcon(icon);
    m_item->setToolTip(tr("Tarnova") + QLatin1Char('\n') + line);
    m_status->setText(escapedForMenu(line));
}

// pauseResumeRequested() carries no action, so the receiver has to know which one was offered
// last.
void Tray::setQueueAction(printers::QueueAction action, bool enabled)
{
    m_pauseResume->setText(printers::queueActionTitle(action));
    m_pauseResume->setEnabled(enabled);
}

void Tray::setQueueCreationOffered(bool offered)
{
    // The menu's own action list serves as the state, so repeated calls with the same value change
    // nothing.
    if (offered == m_menu->actions().contains(m_createQueue))
        return;
    // Inserting before m_startAtLogin keeps the entry's place; removeAction() only detaches it, so
    // the same action can be inserted again.
    if (offered)
        m_menu->insertAction(m_startAtLogin, m_createQueue);
    else
        m_menu->removeAction(m_createQueue);
}

void Tray::setStartAtLogin(bool on)
{
    m_startAtLogin->setChecked(on);
}

void Tray::setPrinterAddresses(const QStringList& addresses)
{
    m_addresses->clear();
    m_copyAddress->setData(addresses.size() == 1 ? addresses.first() : QString());
    m_copyAddress->setEnabled(!addresses.isEmpty());
    if (addresses.size() < 2) {
        // Without detaching the submenu, an entry left with one address would still open it
        // instead of copying.
        m_copyAddress->setMenu(nullptr);
        return;
    }
    for (const QString& address : addresses) {
        // The label is escaped, but the lambda keeps its own copy of the plain address, which is
        // what reaches the clipboard.
        QAction* entry = m_addresses->addAction(escapedForMenu(address),
                                                [address] { QGuiApplication::clipboard()->setText(address); });
        entry->setData(address);
    }
    m_copyAddress->setMenu(m_addresses);
}

void Tray::setWindowShown(bool shown)
{
    m_windowShown = shown;
    m_show->setText(shown ? tr("Hide Tarnova") : tr("Show Tarnova"));
}

void Tray::showMessage(const QString& summary, const QString& body)
{
    if (m_item->isVisible())
        m_item->showMessage(summary, body, QGuiApplication::windowIcon());
}

void Tray::watch(std::chrono::milliseconds wait)
{
    // Without a screen anyone looks at (a headless run on the offscreen platform) a window stands in for nothing,
    // and a shown one would have the status read every few seconds.
    const QString platform = QGuiApplication::platformName();
    if (QSystemTrayIcon::isSystemTrayAvailable() || platform == QLatin1String("offscreen") ||
        platform == QLatin1String("minimal"))
        return;
    // At a login the panel may come up after the app; Qt docks the icon by itself once a tray is there.
    auto* check = new QTimer(this);
    // Polls at most a second apart, or once per `wait` if that is shorter. The deadline is tested
    // only on a tick: with 2500 ms the ticks fall near 1000, 2000 and 3000, so missing() comes at
    // about three seconds.
    check->setInterval(std::min(wait, std::chrono::milliseconds(1000)));
    connect(check, &QTimer::timeout, this, [this, check, deadline = QDeadlineTimer(wait)] {
        // Tested before the deadline, so a tray that turns up by the last tick still counts. The
        // timer is deleted later because this runs inside its own signal.
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            check->deleteLater();
        } else if (deadline.hasExpired()) {
            check->deleteLater();
            emit missing();
        }
    });
    check->start();
}

} // namespace ui
