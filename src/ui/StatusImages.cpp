// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusImages.h"

#include <QIcon>
#include <QLabel>
#include <QPixmapCache>

namespace ui {

namespace {

constexpr int dotSize = 14;

QString resourceOf(StatusImage image)
{
    switch (image) {
    case StatusImage::Available:
        return QStringLiteral(":/icons/statusAvailable.svg");
    case StatusImage::PartiallyAvailable:
        return QStringLiteral(":/icons/statusPartiallyAvailable.svg");
    case StatusImage::Unavailable:
        break;
    }
    return QStringLiteral(":/icons/statusUnavailable.svg");
}

} // namespace

QPixmap statusPixmap(StatusImage image, qreal devicePixelRatio)
{
    // Drawn once per dot and ratio: an icon made for each status read would leave its renders in the pixmap
    // cache under a key of its own, a little more memory with every job.
    const QString key = QStringLiteral("tarnova-status-%1-%2").arg(int(image)).arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QIcon(resourceOf(image)).pixmap(QSize(dotSize, dotSize), devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void showStatusImage(QLabel* label, StatusImage image)
{
    if (label)
        label->setPixmap(statusPixmap(image, label->devicePixelRatioF()));
}

} // namespace ui
