// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class QAbstractItemModel;
class QPushButton;
class QTreeView;

namespace ui {

class JobColumns;

// The main window's list of recent jobs: one line per job with its time, client, size and state, newest first, and
// "Retry now" and "Delete" for the kept job that is selected; for an incomplete one "Print anyway" stands in for
// "Retry now", and for one whose printer's queue is gone "Print on" the shared printer.
class RecentJobsView : public QWidget
{
    Q_OBJECT

public:
    explicit RecentJobsView(QWidget* parent = nullptr);

    // A list model with the roles of jobs::RecentJobs.
    void setJobs(QAbstractItemModel* jobs);
    // The shared printer's name, which "Print on" names; empty while none is shared.
    void setSharedPrinterName(const QString& name);

signals:
    void retryRequested(const QString& keptFile);
    void printAnywayRequested(const QString& keptFile);
    void printOnSharedPrinterRequested(const QString& keptFile);
    void deleteRequested(const QString& keptFile);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void attachList();
    void showRowMenu(const QPoint& at);
    void deleteSelected();
    QString selectedKeptFile() const;
    bool selectedIsIncomplete() const;
    bool selectedHas(int role) const;
    void updateButtons();

    JobColumns* m_columns = nullptr;
    QTreeView* m_list = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_printAnyway = nullptr;
    QPushButton* m_printOn = nullptr;
    QString m_sharedPrinter;
    QPushButton* m_delete = nullptr;
};

} // namespace ui
