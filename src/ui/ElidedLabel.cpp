// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace ui {

// Size hints, painting and the tool tip each work from the text as it is at that moment, with no
// cut text kept. Painting and the tool tip get theirs from one helper, so a tip appears exactly
// when the painted text ends in "…".
QSize ElidedLabel::sizeHint() const
{
    const QSize whole = QLabel::sizeHint();
    return {std::min(whole.width(), maximumWidth()), whole.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // As narrow as "…" and a character or two; the layout gives it what there is.
    return {fontMetrics().horizontalAdvance(QStringLiteral("xx…")), QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::event(QEvent* event)
{
    // A tool tip set on the label itself wins and is left to QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (shownText() != text())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Taken as handled even when nothing is cut, so QLabel does not act on it too.
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

} // namespace ui
