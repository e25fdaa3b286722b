// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusImages.h"

#include <QIcon>
#include <QLabel>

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
    return QIcon(resourceOf(image)).pixmap(QSize(dotSize, dotSize), devicePixelRatio);
}

void showStatusImage(QLabel* label, StatusImage image)
{
    if (label)
        label->setPixmap(statusPixmap(image, label->devicePixelRatioF()));
}

} // namespace ui
