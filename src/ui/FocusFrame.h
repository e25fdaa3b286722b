// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace ui {

// Gives the push buttons under `window` a keyboard focus ring of their own. Many styles draw a focused button with
// the same outline as the default one, so the keyboard's place could not be told from the button Return presses.
void useFocusFrame(QWidget* window);

} // namespace ui
