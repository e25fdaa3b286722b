// AppDelegate: the selected printer's status and whether it is attached.

#include "app/AppDelegate.h"
#include "printers/PrintSystem.h"

// Tells through callbacks whether a printer is attached and what its status is. The attachment
// check stores the listing in availablePrinters before it calls back, so the callback already
// finds the new list there.
void AppDelegate::printerConnected(const QString& internalName, std::function<void(bool)> done)
{
    getConnectedPrinters([this, internalName, done = std::move(done)](const QList<PrinterRef>& printers) {
        availablePrinters = printers;
        for (const PrinterRef& printer : printers) {
            if (printer->internalName == internalName) {
                done(true);
                // Leaving here keeps done to one call.
                return;
            }
        }
        done(false);
    });
}

void AppDelegate::printerStatus(const QString& internalName, std::function<void(const QString&)> done)
{
    m_printSystem->status(internalName, this, std::move(done));
}
