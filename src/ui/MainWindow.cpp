// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainWindow.h"

#include "ui/NoTray.h"
#include "ui/SettingsPopover.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>

namespace ui {

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::MainWindow>()), m_settings(std::make_unique<SettingsPopover>())
{
    m_ui->setupUi(this);
    connect(m_ui->settingsButton, &QPushButton::clicked, this, &MainWindow::settingsRequested);
    connect(m_ui->printersPopup, &QComboBox::activated, this, &MainWindow::printerChosen);
    connect(m_ui->refreshPrintersButton, &QPushButton::clicked, this, &MainWindow::refreshPrintersRequested);
    connect(m_ui->refreshStatusButton, &QPushButton::clicked, this, &MainWindow::refreshStatusRequested);
    connect(m_ui->pauseResumeButton, &QPushButton::clicked, this, &MainWindow::pauseResumeRequested);
    connect(m_ui->clearQueueButton, &QPushButton::clicked, this, &MainWindow::clearQueueRequested);
    connect(m_ui->createQueueButton, &QPushButton::clicked, this, &MainWindow::createQueueRequested);
    // Offered only while there is no queue; the line appears once a queue action has something to say.
    m_ui->createQueueButton->hide();
    m_ui->queueActionLbl->hide();
}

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

void MainWindow::setStatus(StatusImage image, const QString& text)
{
    // A long state message ends in "…" there, the whole of it in the tool tip.
    m_ui->statusLbl->setText(text);
    showStatusImage(m_ui->statusImg, image);
}

void MainWindow::setOfferedQueueAction(printers::QueueAction action)
{
    m_ui->pauseResumeButton->setText(printers::queueActionTitle(action));
}

void MainWindow::setQueueActionEnabled(bool enabled)
{
    m_ui->pauseResumeButton->setEnabled(enabled);
}

bool MainWindow::queueActionEnabled() const
{
    return m_ui->pauseResumeButton->isEnabled();
}

void MainWindow::setClearQueueEnabled(bool enabled)
{
    m_ui->clearQueueButton->setEnabled(enabled);
}

void MainWindow::setQueueCreationOffered(bool offered)
{
    m_ui->createQueueButton->setVisible(offered);
}

void MainWindow::showQueueActionResult(const QString& text)
{
    m_ui->queueActionLbl->setText(text);
    m_ui->queueActionLbl->setVisible(!text.isEmpty());
}

void MainWindow::standInForTray(const QString& why)
{
    ui::standInForTray(this, why + QStringLiteral(" Quit Tarnova is under Settings…"));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    emit closed();
    QWidget::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    emit visibilityChanged(true);
    QWidget::showEvent(event);
}

void MainWindow::hideEvent(QHideEvent* event)
{
    emit visibilityChanged(false);
    QWidget::hideEvent(event);
}

} // namespace ui
