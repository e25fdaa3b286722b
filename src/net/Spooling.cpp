// AppDelegate: a completed job becomes a job file and is submitted to the print queue.

#include "app/AppDelegate.h"
#include "net/PrintService.h"

void AppDelegate::saveFile(const QString& jobFile, const QString& toPrinter)
{
    listenSocket->saveFile(jobFile, toPrinter);
}

void AppDelegate::sendToPrinter(const QString& fileToPrint, const QString& printerName, std::function<void(bool)> done)
{
    listenSocket->sendToPrinter(fileToPrint, printerName, std::move(done));
}
