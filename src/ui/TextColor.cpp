// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TextColor.h"

#include "ui/Contrast.h"

#include <QAbstractButton>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace ui {

void setTextColor(QAbstractButton* button, const QColor& color)
{
    if (!button)
        return;
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
}

namespace {

// The fills the style draws under the button's title: styles mix the button colour with the highlight for the
// default button and shade it in a gradient, so the palette's button colour alone is not what the text stands on.
// Plain, default and hovered, as the button can be seen in each.
QList<QColor> drawnFills(const QAbstractButton* button)
{
    const QSize size = button->size().expandedTo(button->sizeHint()).expandedTo(QSize(32, 16));
    QList<QColor> fills{button->palette().color(QPalette::Button)};
    const auto* push = qobject_cast<const QPushButton*>(button);
    for (int variant = 0; variant < 3; ++variant) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = QRect(QPoint(), size);
        option.state |= QStyle::State_Enabled | QStyle::State_Raised;
        option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_HasFocus);
        if (variant == 1 || (push && push->isDefault()))
            option.features |= QStyleOptionButton::DefaultButton;
        if (variant == 2)
            option.state |= QStyle::State_MouseOver;
        QImage image(size, QImage::Format_RGB32);
        image.fill(button->palette().color(QPalette::Window));
        {
            QPainter painter(&image);
            button->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, button);
        }
        // Where the title goes: the middle of the button, clear of its frame.
        const QRect title =
            QRect(QPoint(), size).adjusted(size.width() / 4, size.height() / 4, -size.width() / 4, -size.height() / 4);
        for (int y = title.top(); y <= title.bottom(); ++y) {
            const QColor fill = image.pixelColor(title.center().x(), y);
            if (!fills.contains(fill))
                fills << fill;
        }
    }
    return fills;
}

// Keeps the title of the button it belongs to readable, through palette changes.
class ReadableTitle : public QObject
{
public:
    ReadableTitle(QAbstractButton* button, const QColor& color) : QObject(button), m_button(button), m_color(color)
    {
        setObjectName(name());
        button->installEventFilter(this);
    }

    static QString name() { return QStringLiteral("readableTitle"); }

    void setColor(const QColor& color)
    {
        m_color = color;
        apply();
    }

    void apply()
    {
        const QColor wanted = readableTint(m_color, drawnFills(m_button), textContrast);
        // Setting the palette reports a change too: only a different colour is set.
        if (m_button->palette().color(QPalette::ButtonText) != wanted)
            setTextColor(m_button, wanted);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button && event->type() == QEvent::PaletteChange)
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton* m_button;
    QColor m_color;
};

} // namespace

void setReadableTextColor(QAbstractButton* button, const QColor& color)
{
    if (!button)
        return;
    auto* title =
        dynamic_cast<ReadableTitle*>(button->findChild<QObject*>(ReadableTitle::name(), Qt::FindDirectChildrenOnly));
    if (!title)
        title = new ReadableTitle(button, color);
    title->setColor(color);
}

} // namespace ui
