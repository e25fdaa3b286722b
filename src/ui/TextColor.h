// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAbstractButton;
class QColor;

namespace ui {

// Colours a button's title; its text, font and everything else stay as they were.
void setTextColor(QAbstractButton* button, const QColor& color);

// Colours a button's title with `color` where that reads on the button, and otherwise with a tint of it that does;
// again whenever the button's palette changes, as when the desktop turns from light to dark.
void setReadableTextColor(QAbstractButton* button, const QColor& color);

} // namespace ui
