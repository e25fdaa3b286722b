// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ToggleSwitch.h"

#include "ui/Contrast.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    // Reached by Tab, never by a click: a click leaves the keyboard where it was, so a later Space presses the
    // control that shows the focus, not a switch clicked a while ago.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    const int height = fontMetrics().height() + 6;
    return {height * 2, height};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Room around the track for the focus ring, which must not look like the track's own edge.
    const QRectF track = QRectF(rect()).adjusted(3, 3, -3, -3);
    const qreal radius = track.height() / 2;
    const QColor on = palette().color(QPalette::Highlight);
    // Many dark palettes put Mid next to Window, which hides an off switch: the track stands out from the window
    // whatever the palette.
    const QColor off = readableTint(palette().color(QPalette::Mid), palette().color(QPalette::Window), shapeContrast);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? (isChecked() ? on : off) : palette().color(QPalette::Mid).lighter(130));
    painter.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));

    if (hasFocus()) {
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(on, 1.5));
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}

} // namespace ui
