// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace ui {

// Makes `window` stand in for a missing tray: `why` on a line on top, `button` beside it when there is one, and a
// close by its title-bar control minimises it instead, since hidden nothing would bring it back. The app's own
// closing still closes it.
void standInForTray(QWidget* window, const QString& why, QPushButton* button = nullptr);
// What the line on top of a window standing in for the tray says.
QString noTrayReason();

} // namespace ui
