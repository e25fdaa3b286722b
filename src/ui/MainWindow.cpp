// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainWindow.h"

#include "printers/StatusReport.h"
#include "ui/FocusFrame.h"
#include "ui/NoTray.h"
#include "ui/SettingsPopover.h"
#include "ui/WindowPlacement.h"
#include "ui_MainWindow.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QShortcut>

namespace ui {

// Turns clicks into signals and shows what it is given through setters and a status report's
// signals; no printer is touched from here. The address text is stored first and reaches its label
// only while the window is visible or as it is shown. Showing can be asked for ahead of time:
// beginShowing hands out a number, and presentIfStill presents the window only if no newer
// request, withdrawal or close has come in between.
MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::MainWindow>()), m_settings(std::make_unique<SettingsPopover>())
{
    // Has to come first: it creates the widgets that everything below reaches through m_ui.
    m_ui->setupUi(this);
    connect(m_ui->settingsButton, &QPushButton::clicked, this, &MainWindow::settingsRequested);
    // The activated signal comes only from the user's pick, so filling the list or selecting an
    // entry in code does not count as choosing a printer.
    connect(m_ui->printersPopup, &QComboBox::activated, this, &MainWindow::printerChosen);
    connect(m_ui->refreshPrintersButton, &QPushButton::clicked, this, &MainWindow::refreshPrintersRequested);
    connect(m_ui->refreshStatusButton, &QPushButton::clicked, this, &MainWindow::refreshStatusRequested);
    connect(m_ui->pauseResumeButton, &QPushButton::clicked, this, &MainWindow::pauseResumeRequested);
    connect(m_ui->clearQueueButton, &QPushButton::clicked, this, &MainWindow::clearQueueRequested);
    // The addresses are read at the click, one to a line, so the clipboard gets the latest ones
    // without the sentence around them.
    connect(m_ui->copyAddressButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_addresses.join(QLatin1Char('\n'))); });
    // Escape goes the way of the window's close control, so the tray's next click shows it again.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this, this, &MainWindow::quitRequested);

    m_ui->printersPopup->setAccessibleName(tr("Shared printer"));
    m_ui->statusImg->setAccessibleName(tr("Status light"));
    m_ui->refreshStatusButton->setAccessibleDescription(tr("Read the shared printer's status again"));
    m_ui->pauseResumeButton->setAccessibleDescription(tr("Stop or restart printing the shared printer's queue"));
    m_ui->clearQueueButton->setAccessibleDescription(tr("Cancel the jobs waiting in the shared printer's queue"));
    m_ui->printerAddressLbl->setAccessibleDescription(tr("The address other computers print to"));
    // Starts in the state without addresses: the copy button is disabled and the text stored for
    // the first showing.
    setPrinterAddresses({}, {});
    // Reaches only the push buttons that exist by now, so it must stay after setupUi.
    useFocusFrame(this);
    keepGrownToText(this);
    connect(m_ui->createQueueButton, &QPushButton::clicked, this, &MainWindow::createQueueRequested);
    // Offered only while there is no queue; the line appears once a queue action has something to say.
    m_ui->createQueueButton->hide();
    m_ui->queueActionLbl->hide();
}

// Defined here, where ui_MainWindow.h makes Ui::MainWindow a complete type, as destroying it
// requires.
MainWindow::~MainWindow() = default;

QComboBox* MainWindow::printersPopup() const
{
    return m_ui->printersPopup;
}

QPushButton* MainWindow::settingsButton() const
{
    return m_ui->settingsButton;
}

RecentJobsView* MainWindow::recentJobs() const
{
    return m_ui->recentJobsView;
}

// Only later signals are followed: nothing is read from the report now, so the window changes with
// its next signal. A second call with the same report would connect everything twice.
void MainWindow::follow(const printers::StatusReport& report)
{
    connect(&report, &printers::StatusReport::queueActionOffered, this, &MainWindow::setOfferedQueueAction);
    connect(&report, &printers::StatusReport::queueCreationOffered, this, &MainWindow::setQueueCreationOffered);
    connect(&report, &printers::StatusReport::queueActionEnabled, this, &MainWindow::setQueueActionEnabled);
    connect(&report, &printers::StatusReport::statusChanged, this, &MainWindow::setStatus);
}

void MainWindow::setStatus(StatusImage image, const QString& text)
{
    // A long state message ends in "…" there, the whole of it in the tool tip.
    m_ui->statusLbl->setText(text);
    showStatusImage(m_ui->statusImg, image);
    // A screen reader gets the dot's colour with the words, as the eye gets both.
    QString light;
    switch (image) {
    case StatusImage::Available:
        light = tr("green");
        break;
    case StatusImage::PartiallyAvailable:
        light = tr("yellow");
        break;
    case StatusImage::Unavailable:
        light = tr("red");
        break;
    }
    m_ui->statusImg->setAccessibleDescription(light);
    // Both values go in with one arg call, so a "%1" or "%2" inside the status text stays as it
    // is.
    m_ui->statusLbl->setAccessibleName(tr("Status: %1 light, %2").arg(light, text));
}

void MainWindow::setOfferedQueueAction(printers::QueueAction action)
{
    m_ui->pauseResumeButton->setText(printers::queueActionTitle(action));
}

void MainWindow::setQueueActionEnabled(bool enabled)
{
    m_ui->pauseResumeButton->setEnabled(enabled);
}

// The button itself holds this state, so the answer is also false while the whole window is
// disabled.
bool MainWindow::queueActionEnabled() const
{
    return m_ui->pauseResumeButton->isEnabled();
}

void MainWindow::setClearQueueEnabled(bool enabled)
{
    m_ui->clearQueueButton->setEnabled(enabled);
}

void MainWindow::setPrinterAddresses(const QStringList& addresses, const QString& announcedName)
{
    m_addresses = addresses;
    QString text;
    if (addresses.isEmpty()) {
        text = tr("Other computers cannot print here yet: this computer has no network connection.");
    } else {
        text = tr("Other computers print here at %1").arg(addresses.join(tr(", ")));
        if (!announcedName.isEmpty())
            text += QLatin1Char('\n') + tr("or find it by name as \"%1\"").arg(announcedName);
    }
    // Kept whether or not the label takes it now, since showEvent fills the label from here.
    m_addressText = text;
    // A selectable label lays its text out as it is given, which loads the fonts: only a shown window gets it.
    if (isVisible())
        m_ui->printerAddressLbl->setText(text);
    m_ui->copyAddressButton->setEnabled(!addresses.isEmpty());
}

void MainWindow::setQueueCreationOffered(bool offered)
{
    m_ui->createQueueButton->setVisible(offered);
}

// An empty text hides the line again.
void MainWindow::showQueueActionResult(const QString& text)
{
    m_ui->queueActionLbl->setText(text);
    m_ui->queueActionLbl->setVisible(!text.isEmpty());
}

void MainWindow::standInForTray(const QString& why)
{
    // The ui:: is needed: inside the class the plain name finds this one-argument method first.
    ui::standInForTray(this, why + QLatin1Char(' ') + tr("Quit Tarnova is under Settings…"));
}

// Each call makes earlier numbers stale. After it returns 5, a second call returns 6, and
// presentIfStill with 5 then does nothing.
quint64 MainWindow::beginShowing()
{
    m_requested = true;
    return ++m_showings;
}

void MainWindow::presentIfStill(quint64 showing, void (*present)(QWidget*))
{
    if (m_requested && showing == m_showings)
        present(this);
}

// Raising the number cancels a showing still pending, and hiding rather than closing means
// closed() is not emitted.
void MainWindow::withdraw()
{
    ++m_showings;
    m_requested = false;
    hide();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // No longer shown through the icon, so one click shows it again.
    m_requested = false;
    // The window is still visible while directly connected slots run, as Qt hides it only after
    // this handler accepts the event.
    emit closed();
    QWidget::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    // Set before growToText below, so that the window is measured with the text it will show.
    m_ui->printerAddressLbl->setText(m_addressText);
    emit visibilityChanged(true);
    QWidget::showEvent(event);
    growToText(this);
}

void MainWindow::hideEvent(QHideEvent* event)
{
    emit visibilityChanged(false);
    QWidget::hideEvent(event);
}

} // namespace ui
