// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TextColor.h"

#include "ui/Contrast.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPalette>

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
        const QColor wanted = readableTint(m_color, m_button->palette().color(QPalette::Button), textContrast);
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
