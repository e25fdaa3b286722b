// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FocusFrame.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace ui {

namespace {

class FocusFrameStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButton || !button || !(button->state & State_HasFocus)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The base draws the button as if unfocused, so only the default one keeps the default outline.
        QStyleOptionButton plain = *button;
        plain.state &= ~State_HasFocus;
        QProxyStyle::drawControl(element, &plain, painter, widget);
        // Drawn whenever the button has the focus, not only after a Tab: the wizard puts it there for Return and
        // Space, and where they go must show.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPen ring(button->palette.color(QPalette::Highlight), 2);
        painter->setPen(ring);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(button->rect).adjusted(2, 2, -2, -2), 3, 3);
        painter->restore();
    }
};

QStyle* focusFrameStyle()
{
    // One for the app, made from the style in use, and made again should the app's style be replaced.
    static QPointer<QStyle> style;
    static QString base;
    const QString name = QApplication::style()->name();
    if (!style || base != name) {
        style = new FocusFrameStyle(QStyleFactory::create(name));
        style->setParent(qApp);
        base = name;
    }
    return style;
}

} // namespace

void useFocusFrame(QWidget* window)
{
    QStyle* style = focusFrameStyle();
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->setStyle(style);
}

} // namespace ui
