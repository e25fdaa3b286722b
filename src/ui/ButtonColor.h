#pragma once

#include <QColor>

class QAbstractButton;

namespace ui {

// Colours a button's title, leaving its text and font as they are.
void setTextColor(QAbstractButton* button, const QColor& color);

} // namespace ui
