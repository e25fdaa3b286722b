// AppDelegate: pausing, resuming and clearing the selected printer's queue.

#include "app/AppDelegate.h"
#include "printers/PrintSystem.h"
#include "printers/QueueCommands.h"

#include <QPushButton>

// Clears, pauses or resumes the selected printer's queue through the print system, and does
// nothing while no printer is selected. Results arrive in callbacks, with this object passed as
// their context.
void AppDelegate::clearQueuePressed()
{
    if (!selectedPrinter)
        return;
    m_printSystem->clearQueue(selectedPrinter->internalName, this, [this](std::optional<int> cleared) {
        if (!cleared) {
            diagnostic(QStringLiteral("No Jobs to clear"));
            return;
        }
        diagnostic(QStringLiteral("Cleared ") + QString::number(*cleared));
    });
}

void AppDelegate::pauseUnpausePressed()
{
    if (!selectedPrinter)
        return;
    // Without a button the title stays empty, which pauseResumeTool() answers with the pausing
    // tool.
    const QString title = pauseResumeButton ? pauseResumeButton->text() : QString();
    m_printSystem->runQueueTool(printers::pauseResumeTool(title), selectedPrinter->internalName, this,
                                [this] { refreshStatusPressed(); });
}
