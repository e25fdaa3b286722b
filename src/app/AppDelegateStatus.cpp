// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the status display — reading the selected printer's status, showing it, and keeping it live.

#include "app/AppDelegate.h"
#include "jobs/PrintService.h"
#include "printers/PrinterState.h"
#include "printers/QueueCommands.h"
#include "printers/StatusMonitor.h"
#include "ui/StatusImages.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <utility>

namespace {

// Tells of each showing and hiding of the watched window.
class VisibilityWatcher : public QObject
{
public:
    VisibilityWatcher(QObject* parent, std::function<void(bool)> onChange)
        : QObject(parent), m_onChange(std::move(onChange))
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_onChange(true);
        else if (event->type() == QEvent::Hide)
            m_onChange(false);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> m_onChange;
};

void setEnabled(QWidget* widget, bool enabled)
{
    if (widget)
        widget->setEnabled(enabled);
}

void setTitle(QPushButton* button, const QString& title)
{
    if (button)
        button->setText(title);
}

} // namespace

void AppDelegate::setUpLiveStatus()
{
    const auto refreshSoon = [this] { statusMonitor().readSoon(); };
    connect(listenSocket, &jobs::PrintService::jobCompleted, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::jobSubmitted, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::submissionFailed, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::jobKept, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::jobDropped, this, refreshSoon);

    if (window)
        window->installEventFilter(new VisibilityWatcher(this, [this](bool shown) { windowVisibilityChanged(shown); }));
}

printers::StatusMonitor& AppDelegate::statusMonitor()
{
    if (m_statusMonitor)
        return *m_statusMonitor;
    printers::StatusMonitor::Selection selection{
        [this]() -> std::optional<QString> {
            if (!selectedPrinter)
                return std::nullopt;
            return selectedPrinter->internalName;
        },
        [this](const QString& internalName) { return printers::listed(availablePrinters, internalName); }};
    m_statusMonitor = new printers::StatusMonitor(*m_printSystem, std::move(selection), m_services.statusInterval,
                                                  m_services.listingInterval, this);
    connect(m_statusMonitor, &printers::StatusMonitor::printersListed, this,
            [this](const QList<PrinterRef>& printers) { setAvailablePrinters(printers); });
    connect(m_statusMonitor, &printers::StatusMonitor::statusRead, this, &AppDelegate::showStatus);
    return *m_statusMonitor;
}

void AppDelegate::windowVisibilityChanged(bool shown)
{
    statusMonitor().setWatched(shown);
}

void AppDelegate::refreshStatus(bool rediscover)
{
    statusMonitor().read(rediscover);
}

void AppDelegate::showStatus(const printers::PrinterStatus& status)
{
    using printers::PrinterState;
    using ui::StatusImage;
    const auto show = [this](const QString& text, StatusImage image) {
        // A long state message ends in "…" there, the whole of it in the tool tip.
        if (statusLbl)
            statusLbl->setText(text);
        ui::showStatusImage(statusImg, image);
    };
    // The queue's own states say which way the button goes next; the others leave it as it was.
    if (const std::optional<printers::QueueAction> action = printers::offeredQueueAction(status.state)) {
        m_offeredQueueAction = *action;
        setTitle(pauseResumeButton, printers::queueActionTitle(*action));
    }
    const QString text = printers::statusText(status);
    switch (status.state) {
    case PrinterState::Idle:
        setEnabled(pauseResumeButton, true);
        show(text, StatusImage::Available);
        break;
    case PrinterState::Paused:
        setEnabled(pauseResumeButton, true);
        show(text, StatusImage::PartiallyAvailable);
        break;
    case PrinterState::Offline:
        setEnabled(pauseResumeButton, false);
        show(text, StatusImage::PartiallyAvailable);
        break;
    case PrinterState::Held:
        // The queue itself runs: it can be paused; the jobs wait for a release or a retry.
        setEnabled(pauseResumeButton, true);
        show(text, StatusImage::PartiallyAvailable);
        break;
    case PrinterState::Stopped:
        // Nothing prints until the queue is started again, which is what the resume tool does.
        setEnabled(pauseResumeButton, true);
        show(text, StatusImage::Unavailable);
        break;
    case PrinterState::ServiceNotRunning:
    case PrinterState::QueueMissing:
        setEnabled(pauseResumeButton, false);
        show(text, StatusImage::Unavailable);
        break;
    case PrinterState::Printing:
    case PrinterState::Unknown:
        // While the printer prints, and when the print system gave no answer, what was shown stays.
        break;
    }
    // The print system still calls an unplugged printer idle, so discovery has the last word on the queue's own
    // states; without a scheduler or a queue there is nothing to plug in first.
    const bool queueAnswered =
        status.state != PrinterState::ServiceNotRunning && status.state != PrinterState::QueueMissing;
    if (!status.attached && queueAnswered) {
        setEnabled(pauseResumeButton, false);
        show(printers::stateText(PrinterState::Offline), StatusImage::Unavailable);
        updateTray(PrinterState::Offline, printers::stateText(PrinterState::Offline));
    } else if (status.state != PrinterState::Printing && status.state != PrinterState::Unknown) {
        // After the panel's button, whose title and state the tray's menu copies.
        updateTray(status.state, text);
    }
}
