// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusImages.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <map>
#include <utility>

namespace ui {

namespace {

constexpr int dotSize = 14;

struct DotColours
{
    QColor fill;
    QColor rim;
};

DotColours coloursOf(StatusImage image)
{
    switch (image) {
    case StatusImage::Available:
        return {QColor(0x30, 0xb9, 0x4d), QColor(0x1f, 0x8a, 0x37)};
    case StatusImage::PartiallyAvailable:
        return {QColor(0xf5, 0xc2, 0x11), QColor(0xb8, 0x90, 0x0a)};
    case StatusImage::Unavailable:
        break;
    }
    return {QColor(0xe5, 0x39, 0x2e), QColor(0xa8, 0x26, 0x1e)};
}

// A dot is a plain circle with a darker rim: drawn here rather than from an image file, it needs no SVG code in
// memory while no window is shown.
QPixmap drawDot(StatusImage image, qreal devicePixelRatio)
{
    const QSize pixels = QSize(dotSize, dotSize) * devicePixelRatio;
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // The dot's design is a circle of radius 6.5 in a square of 16, its rim 1 wide.
    constexpr qreal design = 16;
    painter.scale(pixels.width() / design, pixels.height() / design);
    const DotColours colours = coloursOf(image);
    painter.setPen(QPen(colours.rim, 1));
    painter.setBrush(colours.fill);
    painter.drawEllipse(QPointF(design / 2, design / 2), 6.5, 6.5);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(canvas);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace

QPixmap statusPixmap(StatusImage image, qreal devicePixelRatio)
{
    // Drawn once per dot and ratio, and kept here rather than in Qt's pixmap cache, which lets its entries go one by
    // one on a timer that wakes the app: a dot drawn for each status read would draw anew for every job.
    static std::map<std::pair<int, qreal>, QPixmap> drawn;
    const std::pair<int, qreal> key(int(image), devicePixelRatio);
    auto found = drawn.find(key);
    if (found == drawn.end())
        found = drawn.emplace(key, drawDot(image, devicePixelRatio)).first;
    return found->second;
}

void showStatusImage(QLabel* label, StatusImage image)
{
    if (label)
        label->setPixmap(statusPixmap(image, label->devicePixelRatioF()));
}

} // namespace ui
