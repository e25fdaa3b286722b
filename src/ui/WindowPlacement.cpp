// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowPlacement.h"

#include <QEvent>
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

// The height the window's activated layout needs at its width, up to its screen; grows the window to it.
void growToLaidOutText(QWidget* window)
{
    QLayout* layout = window->layout();
    layout->activate();
    int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width())
                                             : layout->totalMinimumSize().height();
    if (const QScreen* shownOn = window->screen())
        needed = std::min(needed, shownOn->availableGeometry().height());
    if (needed > window->height())
        window->resize(window->width(), needed);
}

// Watches one window for what changes the room its text needs; hidden, it measures nothing.
class TextGrowth : public QObject
{
public:
    explicit TextGrowth(QWidget* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || !m_window->isVisible() || !m_window->layout())
            return false;
        switch (event->type()) {
        case QEvent::LayoutRequest:
            // Any child whose size hint changed (a longer text, a larger font) ends in one of these, and the
            // window's layout has taken it in before the filters see it. Measuring does not invalidate the layout,
            // so this asks for no further request.
            growToLaidOutText(m_window);
            break;
        case QEvent::Show:
        case QEvent::FontChange:
        case QEvent::ApplicationFontChange:
        case QEvent::LanguageChange:
        case QEvent::StyleChange:
            // The children take the change in after the window; measured once they all have.
            if (!m_pending) {
                m_pending = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_pending = false;
                        growToText(m_window);
                    },
                    Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_window;
    bool m_pending = false;
};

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
    window->layout()->invalidate();
    growToLaidOutText(window);
}

void keepGrownToText(QWidget* window)
{
    if (window)
        new TextGrowth(window);
}

} // namespace ui
