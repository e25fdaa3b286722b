// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TextColor.h"

#include <QAbstractButton>
#include <QPalette>

namespace ui {

void setTextColor(QAbstractButton* button, const QColor& color)
{
    if (!button)
        return;
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
}

} // namespace ui
