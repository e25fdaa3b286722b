// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>

#include <array>
#include <optional>

namespace printers {
enum class PrinterState;
} // namespace printers

namespace ui {

// What the tray icon says at a glance: the printer is shared and ready, it waits (paused, held, not known yet), or
// something keeps jobs from printing.
enum class TrayVariant {
    Shared,
    Waiting,
    Error,
};

TrayVariant trayVariant(printers::PrinterState state);

// The icon's name in the icon theme (hicolor, "status"), which a theme may draw in its own way.
QString trayIconName(TrayVariant variant);

// The theme's icon of that name, else the one the app carries. Both read on light and dark panels.
QIcon trayIcon(TrayVariant variant);

// The tray icons made once each and handed out again, so that a status shown after every job neither parses an
// image again nor gives the tray a new icon to render.
class TrayIconSet
{
public:
    QIcon icon(TrayVariant variant);

private:
    std::array<std::optional<QIcon>, 3> m_icons;
};

} // namespace ui
