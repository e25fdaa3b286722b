// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAbstractButton;
class QColor;

namespace ui {

// Colours a button's title; its text, font and everything else stay as they were.
void setTextColor(QAbstractButton* button, const QColor& color);

} // namespace ui
