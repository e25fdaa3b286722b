// AppDelegate: USB printer discovery through the vendor backend.

#include "app/AppDelegate.h"

QList<PrinterRef> AppDelegate::getConnectedPrinters()
{
    return {};
}

QString AppDelegate::cleanName(const QString& name)
{
    return name;
}
