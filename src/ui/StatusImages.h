// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/StatusReport.h"

#include <QPixmap>

class QLabel;

namespace ui {

using StatusImage = printers::StatusImage;

// The indicator drawn for a screen of this pixel ratio, so it stays crisp on HiDPI screens; the same pixmap for every
// call with the same dot and ratio.
QPixmap statusPixmap(StatusImage image, qreal devicePixelRatio);

void showStatusImage(QLabel* label, StatusImage image);

} // namespace ui
