// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QList>

namespace ui {

// The relative luminance of a colour in sRGB, 0 for black to 1 for white.
double relativeLuminance(const QColor& color);

// How far apart two colours are to the eye, from 1:1 (the same) to 21:1 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// `color` where it already stands out from `background` by `minimumRatio`; otherwise the nearest tint of it, mixed
// with white on dark backgrounds and with black on light ones, that does.
QColor readableTint(const QColor& color, const QColor& background, double minimumRatio);

// The same for text drawn across several fills, such as a gradient: the tint reads on every one of them.
QColor readableTint(const QColor& color, const QList<QColor>& backgrounds, double minimumRatio);

// Text reads at 4.5:1; a control's own shape, such as a switch's track, at 3:1.
inline constexpr double textContrast = 4.5;
inline constexpr double shapeContrast = 3.0;

} // namespace ui
