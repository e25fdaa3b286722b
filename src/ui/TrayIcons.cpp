// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrayIcons.h"

#include "printers/PrinterState.h"
#include "ui/DrawnIcon.h"

namespace ui {

// Turns a printer's state into one of three tray variants, and a variant into an icon. The icon is
// looked up in the theme by name, with the app's own drawing as the fallback, and TrayIconSet
// keeps each result after its first use.
TrayVariant trayVariant(printers::PrinterState state)
{
    using printers::PrinterState;
    switch (state) {
    case PrinterState::Idle:
    case PrinterState::Printing:
        return TrayVariant::Shared;
    case PrinterState::Paused:
    case PrinterState::Held:
    case PrinterState::Unknown:
        return TrayVariant::Waiting;
    case PrinterState::Offline:
    case PrinterState::ServiceNotRunning:
    case PrinterState::QueueMissing:
    case PrinterState::Stopped:
        return TrayVariant::Error;
    }
    // Reached only by a value outside the enumerators above.
    return TrayVariant::Waiting;
}

QString trayIconName(TrayVariant variant)
{
    switch (variant) {
    case TrayVariant::Shared:
        return QStringLiteral("tarnova-tray-shared");
    case TrayVariant::Waiting:
        return QStringLiteral("tarnova-tray-waiting");
    case TrayVariant::Error:
        break;
    }
    return QStringLiteral("tarnova-tray-error");
}

QIcon trayIcon(TrayVariant variant)
{
    const QString name = trayIconName(variant);
    // The resources carry the same files the package installs, under the same names.
    return QIcon::fromTheme(name, drawnIcon(QStringLiteral(":/icons/%1.svg").arg(name)));
}

QIcon TrayIconSet::icon(TrayVariant variant)
{
    // The variant's value is the index, so the array's size of 3 has to grow with the enum; at()
    // throws for an index beyond it. The reference lets the first request fill the slot.
    std::optional<QIcon>& icon = m_icons.at(static_cast<std::size_t>(variant));
    if (!icon)
        icon = trayIcon(variant);
    return *icon;
}

} // namespace ui
