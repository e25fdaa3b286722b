// AppDelegate: USB printer discovery through the vendor backend.

#include "app/AppDelegate.h"
#include "exec/CommandRunner.h"
#include "printers/DeviceListing.h"
#include "printers/Names.h"

QList<PrinterRef> AppDelegate::getConnectedPrinters()
{
    // A backend started without arguments lists the devices it reaches and exits; a missing one lists nothing.
    const exec::CommandResult result = m_services.runner->run(m_services.paths.vendorBackend, {});
    QList<PrinterRef> printers;
    for (const printers::ListedDevice& device : printers::parseDeviceListing(result.output))
        printers.append(std::make_shared<availablePrinter>(device.name, device.uri, device.internalName));
    return printers;
}

QString AppDelegate::cleanName(const QString& name)
{
    return printers::cleanName(name);
}
