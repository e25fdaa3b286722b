// AppDelegate: the printer panel (printer list, status display and queue buttons).

#include "app/AppDelegate.h"

void AppDelegate::printerChanged() {}

void AppDelegate::refreshPrintersPressed() {}

void AppDelegate::refreshStatusPressed() {}

void AppDelegate::loadPrinterList(QComboBox* list)
{
    Q_UNUSED(list);
}
