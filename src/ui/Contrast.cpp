// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// In whole steps of 8 bits a channel, as the colour is drawn: the ratio is judged on what the screen shows.
QColor mixed(const QColor& from, const QColor& to, double amount)
{
    const auto channel = [amount](int a, int b) { return int(std::lround(a + (b - a) * amount)); };
    return {channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
            from.alpha()};
}

} // namespace

double relativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTint(const QColor& color, const QColor& background, double minimumRatio)
{
    return readableTint(color, QList<QColor>{background}, minimumRatio);
}

QColor readableTint(const QColor& color, const QList<QColor>& backgrounds, double minimumRatio)
{
    const auto worst = [&backgrounds](const QColor& text) {
        double ratio = 21.0;
        for (const QColor& background : backgrounds)
            ratio = std::min(ratio, contrastRatio(text, background));
        return ratio;
    };
    if (backgrounds.isEmpty() || worst(color) >= minimumRatio)
        return color.toRgb();
    // Towards whichever end stands further from the backgrounds; in small steps, so the tint keeps as much of the
    // colour as the ratio allows.
    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    const QColor end = worst(white) >= worst(black) ? white : black;
    constexpr int steps = 64;
    for (int step = 1; step < steps; ++step) {
        const QColor tint = mixed(color.toRgb(), end, double(step) / steps);
        if (worst(tint) >= minimumRatio)
            return tint;
    }
    return end;
}

} // namespace ui
