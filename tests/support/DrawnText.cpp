// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DrawnText.h"

#include "ui/Contrast.h"

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

// Measures how readable text is from the pixels a widget tree really paints. faintTexts grabs the
// top widget once, maps the area of each visible, enabled button or label into that image and
// passes it to drawnContrast, which returns the highest contrast a pixel has against the commonest
// colour of its own row.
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
    // Three pixels come off each side: a 100x30 widget gives 94x24 at (3, 3), and one 6 pixels
    // wide or less gives an empty area, which faintTexts skips.
    return widget->rect().adjusted(3, 3, -3, -3);
}

QStringList faintTexts(QWidget* top, int* measured)
{
    const QImage shot = top->grab().toImage();
    QStringList faint;
    int looked = 0;
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        const auto* button = qobject_cast<QPushButton*>(widget);
        const auto* label = qobject_cast<QLabel*>(widget);
        if (!widget->isVisible() || !widget->isEnabled() || (!button && !label))
            continue;
        if ((button && button->text().isEmpty()) || (label && label->text().trimmed().isEmpty()))
            continue;
        const QRect area(widget->mapTo(top, textArea(widget).topLeft()), textArea(widget).size());
        if (area.isEmpty())
            continue;
        ++looked;
        // Clipped because a widget can reach past the grabbed image, where pixel() has no valid
        // coordinates.
        const double ratio = drawnContrast(shot, area.intersected(shot.rect()));
        if (ratio < ui::textContrast)
            faint << QStringLiteral("%1 %2:1").arg(widget->objectName()).arg(ratio, 0, 'f', 2);
    }
    if (measured)
        *measured = looked;
    return faint;
}
