// AppDelegate: a completed job becomes a job file and is submitted to the print queue.

#include "app/AppDelegate.h"
#include "exec/CommandRunner.h"
#include "net/JobFiles.h"
#include "platform/Diagnostics.h"
#include "platform/PlatformPaths.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

void AppDelegate::saveFile(const QString& jobFile, const QString& toPrinter)
{
    // The name is chosen only now, once the job is whole, so a job file name never holds a partial job.
    const QString path = net::nextJobFileName(m_services.paths.tempDir);
    if (std::rename(QFile::encodeName(jobFile).constData(), QFile::encodeName(path).constData()) != 0) {
        diagnostic(QStringLiteral("error writing"));
        ::unlink(QFile::encodeName(jobFile).constData());
        return;
    }

    // A job that could not be submitted stays on disk rather than being lost.
    if (!sendToPrinter(path, toPrinter))
        return;

    if (::unlink(QFile::encodeName(path).constData()) != 0)
        diagnostic(QString::fromLocal8Bit(std::strerror(errno)));
}

bool AppDelegate::sendToPrinter(const QString& fileToPrint, const QString& printerName)
{
    const exec::CommandResult result = m_services.runner->run(QString::fromLatin1(platform::fixed::lpr),
                                                              {QStringLiteral("-P"), printerName, fileToPrint});
    if (result.succeeded())
        return true;

    const QString status = result.output ? QString::number(result.exitStatus) : QStringLiteral("not-started");
    diagnostic(platform::diagnosticLine(
        {QStringLiteral("lpr failed"), printerName, status, result.error.value_or(QString()).trimmed(), fileToPrint}));
    return false;
}
