// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PageStack.h"

#include <QLayout>

namespace ui {

int PageStack::addWidget(QWidget* page)
{
    // Switched off while the stack shows it, the page's layout is left to be done when the page is next shown:
    // a layout that is not visible is not laid out by anything else.
    QLayout* layout = count() == 0 && page ? page->layout() : nullptr;
    const bool enabled = layout && layout->isEnabled();
    if (enabled)
        layout->setEnabled(false);
    const int index = QStackedWidget::addWidget(page);
    if (enabled)
        layout->setEnabled(true);
    return index;
}

} // namespace ui
