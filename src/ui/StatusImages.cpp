// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusImages.h"

#include "ui/DrawnIcon.h"

#include <QLabel>

#include <array>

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
    // Drawn once per dot and ratio, and kept by the dot's icon: an icon made for each status read would draw anew
    // for every job.
    static const std::array<QIcon, 3> dots = {drawnIcon(resourceOf(StatusImage::Available)),
                                              drawnIcon(resourceOf(StatusImage::PartiallyAvailable)),
                                              drawnIcon(resourceOf(StatusImage::Unavailable))};
    return dots.at(std::size_t(image)).pixmap(QSize(dotSize, dotSize), devicePixelRatio);
}

void showStatusImage(QLabel* label, StatusImage image)
{
    if (label)
        label->setPixmap(statusPixmap(image, label->devicePixelRatioF()));
}

} // namespace ui
