// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>

namespace ui {

// An icon drawn from an image file (an SVG too) at each size it is asked for and kept by the icon itself, never in
// Qt's pixmap cache: that cache lets its entries go one by one on a timer, which would wake the app at rest for a while
// after every drawing, the tray's included.
QIcon drawnIcon(const QString& file);

} // namespace ui
