// AppDelegate: pausing, resuming and clearing the selected printer's queue.

#include "app/AppDelegate.h"
#include "exec/CommandRunner.h"
#include "platform/PlatformPaths.h"
#include "printers/QueueCommands.h"

#include <QPushButton>

void AppDelegate::clearQueuePressed()
{
    if (!selectedPrinter)
        return;
    // CUPS lists a queue's jobs, identifier first, with -o; its -P only answers about paper types.
    const exec::CommandResult listing = m_services.runner->run(QString::fromLatin1(platform::fixed::lpstatByName),
                                                               {QStringLiteral("-o"), selectedPrinter->internalName});
    if (!listing.output) {
        diagnostic(QStringLiteral("No Jobs to clear"));
        return;
    }
    const QStringList jobs = printers::jobIdentifiers(*listing.output);
    for (const QString& job : jobs)
        m_services.runner->run(QString::fromLatin1(platform::fixed::cancel), {job});
    diagnostic(QStringLiteral("Cleared ") + QString::number(jobs.size()));
}

void AppDelegate::pauseUnpausePressed()
{
    if (!selectedPrinter)
        return;
    const QString title = pauseResumeButton ? pauseResumeButton->text() : QString();
    m_services.runner->run(printers::pauseResumeTool(title), {selectedPrinter->internalName});
    refreshStatusPressed();
}
