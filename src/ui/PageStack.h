// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStackedWidget>

namespace ui {

// A stack of pages that leaves laying out its first page to the first show. A plain stack shows the first page it
// is given at once, which lays the page out, and with it loads the fonts, in a window that may never be shown.
class PageStack : public QStackedWidget
{
    Q_OBJECT

public:
    using QStackedWidget::QStackedWidget;

    // Hides QStackedWidget::addWidget(), which is what a form's generated code calls on a stack of this class.
    int addWidget(QWidget* page);
};

} // namespace ui
