// AppDelegate: creating the selected printer's print queue.

#include "app/AppDelegate.h"

void AppDelegate::installNewPrinter() {}

bool AppDelegate::printerInstalled(const QString& internalName)
{
    Q_UNUSED(internalName);
    return false;
}
