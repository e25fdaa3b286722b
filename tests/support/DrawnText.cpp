// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DrawnText.h"

#include "ui/Contrast.h"

#include <QColor>
#include <QHash>
#include <QWidget>

#include <algorithm>

double drawnContrast(const QImage& shot, const QRect& area)
{
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QHash<QRgb, int> seen;
        for (int x = area.left(); x <= area.right(); ++x)
            ++seen[shot.pixel(x, y)];
        const QRgb fill =
            std::max_element(seen.constKeyValueBegin(), seen.constKeyValueEnd(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, ui::contrastRatio(QColor(shot.pixel(x, y)), QColor(fill)));
    }
    return best;
}

QRect textArea(const QWidget* widget)
{
    return widget->rect().adjusted(3, 3, -3, -3);
}
