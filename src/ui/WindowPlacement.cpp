// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

QRect availableArea(const QWidget* widget)
{
    const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

void centreOnScreen(QWidget* window)
{
    if (!window)
        return;
    const QRect area = availableArea(window);
    if (area.isEmpty())
        return;
    // Before the first show the frame is not known yet; centring again after showing corrects for it.
    const QRect frame = window->frameGeometry();
    window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2) + (window->pos() - frame.topLeft()));
}

void placeBelow(QWidget* popup, const QWidget* anchor)
{
    if (!popup || !anchor)
        return;
    popup->adjustSize();
    const QSize size = popup->size();
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    QPoint topLeft(below.x() - size.width() / 2, below.y() + 2);
    const QRect area = availableArea(anchor);
    if (!area.isEmpty()) {
        topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - size.width() + 1)));
        topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() - size.height() + 1)));
    }
    popup->move(topLeft);
}

void showCentredInFront(QWidget* window)
{
    centreOnScreen(window);
    window->show();
    window->raise();
    window->activateWindow();
    centreOnScreen(window);
}

void bringToFront(QWidget* window)
{
    if (!window)
        return;
    if (!window->isVisible()) {
        showCentredInFront(window);
        return;
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

void growToText(QWidget* window)
{
    if (!window || !window->isVisible() || !window->layout())
        return;
    // A label's new text is not known to the layouts until the next turn of the event loop.
    for (QLayout* inner : window->findChildren<QLayout*>())
        inner->invalidate();
    QLayout* layout = window->layout();
    layout->invalidate();
    layout->activate();
    int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width())
                                             : layout->totalMinimumSize().height();
    if (const QScreen* shownOn = window->screen())
        needed = std::min(needed, shownOn->availableGeometry().height());
    if (needed > window->height())
        window->resize(window->width(), needed);
}

} // namespace ui
