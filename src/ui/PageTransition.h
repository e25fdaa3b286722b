// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QStackedWidget;
class QWidget;

namespace ui {

// Shows `page` in `stack` with a short fade, the Qt form of an animated page change.
void showPage(QStackedWidget* stack, QWidget* page);

} // namespace ui
