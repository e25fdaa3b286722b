// AppDelegate: USB printer discovery through the vendor backend.

#include "app/AppDelegate.h"
#include "printers/Names.h"
#include "printers/PrintSystem.h"

void AppDelegate::getConnectedPrinters(std::function<void(const QList<PrinterRef>&)> done)
{
    m_printSystem->listPrinters(this, std::move(done));
}

QString AppDelegate::cleanName(const QString& name)
{
    return printers::cleanName(name);
}
