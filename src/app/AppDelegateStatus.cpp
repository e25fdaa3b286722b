// SPDX-License-Identifier: GPL-3.0-or-later
// AppDelegate: the status display — reading the selected printer's status, showing it, and keeping it live.

#include "app/AppDelegate.h"
#include "jobs/PrintService.h"
#include "printers/PrinterState.h"
#include "ui/StatusImages.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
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
    m_statusTimer = new QTimer(this);
    m_statusTimer->setObjectName(QStringLiteral("statusRefreshTimer"));
    m_statusTimer->setInterval(m_services.statusInterval);
    connect(m_statusTimer, &QTimer::timeout, this, [this] { refreshStatus(false); });
    // The vendor backend is slower and busier than lpstat: it is asked less often, and only while someone looks.
    m_listingTimer = new QTimer(this);
    m_listingTimer->setObjectName(QStringLiteral("printerListingTimer"));
    m_listingTimer->setInterval(m_services.listingInterval);
    connect(m_listingTimer, &QTimer::timeout, this, &AppDelegate::pollPrinters);

    // A job changes what the queue holds: the status is read once its events of this turn of the loop are in.
    m_jobStatusRefresh = new QTimer(this);
    m_jobStatusRefresh->setSingleShot(true);
    m_jobStatusRefresh->setInterval(0);
    connect(m_jobStatusRefresh, &QTimer::timeout, this, [this] { refreshStatus(false); });
    const auto refreshSoon = [this] { m_jobStatusRefresh->start(); };
    connect(listenSocket, &jobs::PrintService::jobCompleted, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::jobSubmitted, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::submissionFailed, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::jobKept, this, refreshSoon);
    connect(&listenSocket->submissions(), &jobs::Submissions::jobDropped, this, refreshSoon);

    if (window)
        window->installEventFilter(new VisibilityWatcher(this, [this](bool shown) { windowVisibilityChanged(shown); }));
}

void AppDelegate::windowVisibilityChanged(bool shown)
{
    if (!shown) {
        m_statusTimer->stop();
        m_listingTimer->stop();
        return;
    }
    if (m_statusTimer->isActive())
        return;
    m_statusTimer->start();
    m_listingTimer->start();
    // The window is shown on a fresh printer list: only the queue is read again.
    refreshStatus(false);
}

void AppDelegate::pollPrinters()
{
    // Through the joined listing, so a listing already on its way (a button, the popover) serves this too.
    getConnectedPrinters([this](const QList<PrinterRef>& printers) {
        setAvailablePrinters(printers);
        refreshStatus(false);
    });
}

void AppDelegate::refreshStatus(bool rediscover)
{
    if (!selectedPrinter)
        return;
    if (m_statusRefreshing) {
        // One read at a time; whatever was asked meanwhile is answered by one more read after it.
        m_statusAgain = true;
        m_statusAgainRediscover = m_statusAgainRediscover || rediscover;
        return;
    }
    m_statusRefreshing = true;
    const QString internalName = selectedPrinter->internalName;
    printerStatus(internalName, [this, internalName, rediscover](const printers::PrinterStatus& status) {
        const auto finish = [this, internalName, status](bool connected) {
            m_statusRefreshing = false;
            if (selectedPrinter && selectedPrinter->internalName == internalName) {
                printers::PrinterStatus shown = status;
                shown.attached = connected;
                showStatus(shown);
            } else if (selectedPrinter) {
                // The choice changed while this one was read: the new printer's is read instead.
                m_statusAgain = true;
                m_statusAgainRediscover = true;
            }
            if (std::exchange(m_statusAgain, false))
                refreshStatus(std::exchange(m_statusAgainRediscover, false));
        };
        if (rediscover) {
            printerConnected(internalName, finish);
            return;
        }
        finish(std::any_of(availablePrinters.begin(), availablePrinters.end(),
                           [&](const PrinterRef& printer) { return printer->internalName == internalName; }));
    });
}

void AppDelegate::showStatus(const printers::PrinterStatus& status)
{
    using printers::PrinterState;
    using ui::StatusImage;
    const QString pause = QStringLiteral("Pause Printer");
    const QString resume = QStringLiteral("Resume Printer");
    const auto show = [this](const QString& text, StatusImage image) {
        // A long state message ends in "…" there, the whole of it in the tool tip.
        if (statusLbl)
            statusLbl->setText(text);
        ui::showStatusImage(statusImg, image);
    };
    const QString text = printers::statusText(status);
    switch (status.state) {
    case PrinterState::Idle:
        setEnabled(pauseResumeButton, true);
        setTitle(pauseResumeButton, pause);
        show(text, StatusImage::Available);
        break;
    case PrinterState::Paused:
        setEnabled(pauseResumeButton, true);
        setTitle(pauseResumeButton, resume);
        show(text, StatusImage::PartiallyAvailable);
        break;
    case PrinterState::Offline:
        setEnabled(pauseResumeButton, false);
        show(text, StatusImage::PartiallyAvailable);
        break;
    case PrinterState::Held:
        // The queue itself runs: it can be paused; the jobs wait for a release or a retry.
        setEnabled(pauseResumeButton, true);
        setTitle(pauseResumeButton, pause);
        show(text, StatusImage::PartiallyAvailable);
        break;
    case PrinterState::Stopped:
        // Nothing prints until the queue is started again, which is what the resume tool does.
        setEnabled(pauseResumeButton, true);
        setTitle(pauseResumeButton, resume);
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
