// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

namespace ui {

// A one-line label that ends its text with "…" where the text is wider than the label (its maximum width caps it),
// and shows the whole text as its tool tip then. It measures the text only when it is laid out or painted, so that
// setting a text in a window nobody has opened loads no fonts.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString shownText() const;
};

} // namespace ui
