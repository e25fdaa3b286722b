// AppDelegate: the selected printer's status and whether it is attached.

#include "app/AppDelegate.h"
#include "exec/CommandRunner.h"
#include "platform/PlatformPaths.h"
#include "printers/StatusWord.h"

bool AppDelegate::printerConnected(const QString& internalName)
{
    availablePrinters = getConnectedPrinters();
    for (const PrinterRef& printer : std::as_const(availablePrinters)) {
        if (printer->internalName == internalName)
            return true;
    }
    return false;
}

QString AppDelegate::printerStatus(const QString& internalName)
{
    const exec::CommandResult result = m_services.runner->run(QString::fromLatin1(platform::fixed::lpstatByName),
                                                              {QStringLiteral("-p"), internalName});
    return printers::statusWord(result.output);
}
