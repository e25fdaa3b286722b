// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/NoTray.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

// Makes a window take the place of a tray icon: standInForTray() puts a line with the reason at
// the top of its layout, then installs an event filter that turns the user's close into
// minimising. The filter is a child of the window, so both live equally long.
class MinimiseOnClose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A close from the window system is spontaneous; one the app makes through close() is not,
        // and passes. The tray is asked for at each close, so one that appears later restores
        // normal closing.
        if (event->type() != QEvent::Close || !event->spontaneous() || QSystemTrayIcon::isSystemTrayAvailable())
            return QObject::eventFilter(watched, event);
        event->ignore();
        static_cast<QWidget*>(watched)->showMinimized();
        return true;
    }
};

void addReasonLine(QWidget* window, const QString& text, QPushButton* button)
{
    // Without a box layout neither line nor button is placed, yet the close filter is still
    // installed.
    auto* layout = qobject_cast<QBoxLayout*>(window->layout());
    if (!layout)
        return;
    auto* line = new QLabel(text, window);
    line->setObjectName(QStringLiteral("noTrayLine"));
    line->setWordWrap(true);
    if (button) {
        auto* row = new QHBoxLayout;
        row->addWidget(line, 1);
        row->addWidget(button, 0, Qt::AlignTop);
        layout->insertLayout(0, row);
    } else {
        layout->insertWidget(0, line);
    }
    // A wrapped line needs its height for the window's width, which a top-level window does not claim by itself.
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width()) : layout->totalSizeHint().height();
    // Never shrinks the window: at height 300 with 340 needed it becomes 340, at 400 it stays.
    window->resize(window->width(), std::max(window->height(), height));
}

} // namespace

void standInForTray(QWidget* window, const QString& why, QPushButton* button)
{
    addReasonLine(window, why, button);
    window->installEventFilter(new MinimiseOnClose(window));
}

QString noTrayReason()
{
    return QCoreApplication::translate("ui", "This desktop has no system tray, so Tarnova keeps this window in place "
                                             "of its tray icon: closing it minimises it.");
}

} // namespace ui
