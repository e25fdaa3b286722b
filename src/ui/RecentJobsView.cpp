// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RecentJobsView.h"

#include "jobs/Formats.h"
#include "jobs/RecentJobs.h"

#include <QAbstractTableModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

namespace ui {

// The list model's roles as the columns of the view.
class JobColumns : public QAbstractTableModel
{
public:
    // ColumnCount is the number of columns, not a column, so it has to stay last.
    enum Column { Time, Client, Size, State, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // Swaps the source inside a model reset, so the view drops what it knew of the old rows. A
    // null source leaves an empty table.
    void setSource(QAbstractItemModel* source)
    {
        beginResetModel();
        if (m_source)
            disconnect(m_source, nullptr, this, nullptr);
        m_source = source;
        if (m_source) {
            // Row numbers pass through unchanged, as row i here is row i of the source. The begin
            // call has to run before the source changes and the end call after it, hence the
            // paired signals.
            connect(m_source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                    [this](const QModelIndex&, int first, int last) { beginInsertRows(QModelIndex(), first, last); });
            connect(m_source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
            connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                    [this](const QModelIndex&, int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
            connect(m_source, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
            connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
            connect(m_source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
            // One source row feeds all the columns, so a change is widened to the full width:
            // source rows 2 to 3 become the cells from (2, 0) to (3, 3).
            connect(m_source, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex& first, const QModelIndex& last) {
                        emit dataChanged(index(first.row(), 0), index(last.row(), ColumnCount - 1));
                    });
        }
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // Cells have no children, so a valid parent has no rows.
        return parent.isValid() || !m_source ? 0 : m_source->rowCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!m_source || !index.isValid())
            return {};
        // A job's values all sit in column 0 of the source under different roles; the column asked
        // for here picks the role.
        const QModelIndex job = m_source->index(index.row(), 0);
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case Time:
                return jobs::timeText(job.data(jobs::RecentJobs::TimeRole).toDateTime());
            case Client:
                return job.data(jobs::RecentJobs::ClientRole);
            case Size:
                return job.data(jobs::RecentJobs::SizeTextRole);
            case State:
                return job.data(jobs::RecentJobs::StateTextRole);
            default:
                return {};
            }
        }
        // The Client column's tip gives the address; the other columns give the state text, which
        // may be cut short in its own column.
        if (role == Qt::ToolTipRole) {
            return index.column() == Client ? job.data(jobs::RecentJobs::AddressRole)
                                            : job.data(jobs::RecentJobs::StateTextRole);
        }
        if (role == Qt::TextAlignmentRole && index.column() == Size)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        // Other roles go to the source whatever the column. This is how the view's code reads
        // KeptFileRole, IncompleteRole and the like through an index of this model.
        return job.data(role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        switch (section) {
        case Time:
            //: Column header of the job list.
            return RecentJobsView::tr("Time");
        case Client:
            //: Column header of the job list: the computer that sent the job.
            return RecentJobsView::tr("Client");
        case Size:
            //: Column header of the job list.
            return RecentJobsView::tr("Size");
        case State:
            //: Column header of the job list.
            return RecentJobsView::tr("State");
        default:
            return {};
        }
    }

private:
    // Not owned: it has to outlive this model or be replaced through setSource() first.
    QAbstractItemModel* m_source = nullptr;
};

namespace {

// Says so when there is nothing to list, rather than showing an empty box.
class JobList : public QTreeView
{
public:
    using QTreeView::QTreeView;

    // Room for eight lines of text: with a font height of 16 pixels, at least 128.
    QSize minimumSizeHint() const override
    {
        return {QTreeView::minimumSizeHint().width(), fontMetrics().height() * 8};
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QTreeView::paintEvent(event);
        // A list with no model yet counts as empty too.
        if (model() && model()->rowCount() > 0)
            return;
        // An item view paints on its viewport, so the painter has to be opened there and not on
        // the view itself.
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, RecentJobsView::tr("No print jobs yet"));
    }
};

} // namespace

// The list gets no model here; attachList() sets it at the first show. Until then it has no
// selection model, and the selection helpers answer as if nothing were selected.
RecentJobsView::RecentJobsView(QWidget* parent)
    : QWidget(parent), m_columns(new JobColumns(this)), m_list(new JobList(this)),
      m_retry(new QPushButton(tr("Retry now"), this)), m_printAnyway(new QPushButton(tr("Print anyway"), this)),
      m_printOn(new QPushButton(this)), m_delete(new QPushButton(tr("Delete"), this))
{
    auto* caption = new QLabel(tr("Recent jobs"), this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    m_list->setObjectName(QStringLiteral("recentJobsList"));
    m_list->setAccessibleName(tr("Recent jobs"));
    m_list->setAccessibleDescription(
        tr("The print jobs received lately, newest first: time, client, size and state. Delete removes a selected "
           "kept job; the context menu has more."));
    m_retry->setObjectName(QStringLiteral("retryJobButton"));
    m_printAnyway->setObjectName(QStringLiteral("printAnywayJobButton"));
    m_delete->setObjectName(QStringLiteral("deleteJobButton"));
    m_printOn->setObjectName(QStringLiteral("printOnSharedJobButton"));
    m_printOn->setToolTip(tr("Send the selected job, whose printer's queue is gone, to the printer shared now"));
    m_printOn->hide();
    m_retry->setToolTip(tr("Send the selected kept job to the print queue now"));
    m_delete->setToolTip(tr("Remove the selected kept job without printing it"));
    m_printAnyway->setToolTip(
        tr("Send the selected job to the print queue although the app ended before all of it came"));
    m_retry->setEnabled(false);
    m_printAnyway->setEnabled(false);
    m_printAnyway->hide();
    m_delete->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(caption);
    top->addStretch();
    top->addWidget(m_retry);
    top->addWidget(m_printAnyway);
    top->addWidget(m_printOn);
    top->addWidget(m_delete);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    // Gives the "Print on" button its text, created without one, and through updateButtons() sets
    // the first state of the buttons.
    setSharedPrinterName(QString());

    // A selected job can become kept, or stop being kept, while it stays selected.
    connect(m_columns, &QAbstractItemModel::dataChanged, this, &RecentJobsView::updateButtons);
    connect(m_columns, &QAbstractItemModel::rowsRemoved, this, &RecentJobsView::updateButtons);
    // A reset clears the selection without selectionChanged being emitted, so the buttons have to
    // be updated from here.
    connect(m_columns, &QAbstractItemModel::modelReset, this, &RecentJobsView::updateButtons);
    // The selection is read again at the click, so an incomplete job goes out through "Print
    // anyway" and not through this button.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        const QString kept = selectedKeptFile();
        if (!kept.isEmpty() && !selectedIsIncomplete())
            emit retryRequested(kept);
    });
    connect(m_printAnyway, &QPushButton::clicked, this, [this] {
        const QString kept = selectedKeptFile();
        if (!kept.isEmpty() && selectedIsIncomplete())
            emit printAnywayRequested(kept);
    });
    connect(m_printOn, &QPushButton::clicked, this, [this] {
        const QString kept = selectedKeptFile();
        if (!kept.isEmpty() && selectedHas(jobs::RecentJobs::PrinterGoneRole))
            emit printOnSharedPrinterRequested(kept);
    });
    connect(m_delete, &QPushButton::clicked, this, &RecentJobsView::deleteSelected);

    auto* deleteKey = new QShortcut(QKeySequence::Delete, m_list, this, &RecentJobsView::deleteSelected);
    // The key works only while the list itself has the focus, so Delete pressed elsewhere in the
    // window removes no job.
    deleteKey->setContext(Qt::WidgetShortcut);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &RecentJobsView::showRowMenu);
}

// Shared by the button, the Delete key and the row menu. The key is not disabled along with the
// button, so the check here is what stops a request for a job that is not kept.
void RecentJobsView::deleteSelected()
{
    const QString kept = selectedKeptFile();
    if (!kept.isEmpty())
        emit deleteRequested(kept);
}

void RecentJobsView::showRowMenu(const QPoint& at)
{
    const QModelIndex row = m_list->indexAt(at);
    if (!row.isValid())
        return;
    // Has to come before the buttons are read below: selecting the row runs updateButtons() at
    // once through selectionChanged, so their texts and enabled states are those of the clicked
    // row.
    m_list->setCurrentIndex(row);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("recentJobMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The row's own button stands first: what the buttons above offer for it, the same way.
    QPushButton* first = selectedIsIncomplete()                           ? m_printAnyway
                         : selectedHas(jobs::RecentJobs::PrinterGoneRole) ? m_printOn
                                                                          : m_retry;
    // Triggering the item clicks the real button, so the button's own handler and its checks run
    // for the menu as well.
    QAction* retry = menu->addAction(first->text(), first, &QPushButton::click);
    retry->setObjectName(QStringLiteral("retryJobAction"));
    retry->setEnabled(first->isEnabled());
    QAction* remove = menu->addAction(m_delete->text(), this, &RecentJobsView::deleteSelected);
    remove->setObjectName(QStringLiteral("deleteJobAction"));
    remove->setEnabled(m_delete->isEnabled());
    // Copied by value into the action, since the row may be gone by the time the user picks it.
    const QString address = row.data(jobs::RecentJobs::AddressRole).toString();
    QAction* copy =
        menu->addAction(tr("Copy address"), this, [address] { QGuiApplication::clipboard()->setText(address); });
    copy->setObjectName(QStringLiteral("copyJobAddressAction"));
    copy->setEnabled(!address.isEmpty());
    // The position arrives in viewport coordinates. popup() returns at once, so the menu lives on
    // after this method and deletes itself on closing.
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

// A show event comes each time the view is shown; the missing model marks the first, so the list
// is attached once.
void RecentJobsView::showEvent(QShowEvent* event)
{
    // Only once it is shown does the list lay its rows out, which loads the fonts: an app in the tray never does.
    if (!m_list->model())
        attachList();
    QWidget::showEvent(event);
}

void RecentJobsView::attachList()
{
    // Comes first: the header has no sections to configure before the model is set, and the
    // selection model connected below is created by this call.
    m_list->setModel(m_columns);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    // The view measures one row and uses its height for the rest, so rows must stay equally high.
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTextElideMode(Qt::ElideRight);
    QHeaderView* header = m_list->header();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(JobColumns::Time, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(JobColumns::Client, QHeaderView::Interactive);
    header->setSectionResizeMode(JobColumns::Size, QHeaderView::ResizeToContents);
    // A starting width of 24 letters "x", 168 pixels if one is 7 wide; the user can drag it from
    // there.
    header->resizeSection(JobColumns::Client, m_list->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);

    // Setting another model on the list would replace the selection model and lose this
    // connection; setJobs() avoids that by changing the source beneath the same model.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RecentJobsView::updateButtons);
}

// May be called before the first show, as the source belongs to the column model and not to the
// list.
void RecentJobsView::setJobs(QAbstractItemModel* jobs)
{
    m_columns->setSource(jobs);
    updateButtons();
}

// Empty when nothing is selected and when the selected job has no kept file; callers treat both as
// having no job to act on.
QString RecentJobsView::selectedKeptFile() const
{
    if (!m_list->selectionModel())
        return {};
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    return rows.first().data(jobs::RecentJobs::KeptFileRole).toString();
}

bool RecentJobsView::selectedIsIncomplete() const
{
    return selectedHas(jobs::RecentJobs::IncompleteRole);
}

// False without a selection, and also when the job has no value for the role, as an invalid
// variant converts to false.
bool RecentJobsView::selectedHas(int role) const
{
    if (!m_list->selectionModel())
        return false;
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return !rows.isEmpty() && rows.first().data(role).toBool();
}

void RecentJobsView::setSharedPrinterName(const QString& name)
{
    // The name is stored as given, empty included: the wording below replaces an empty name for
    // display, while updateButtons() needs to see that it is empty.
    m_sharedPrinter = name;
    m_printOn->setText(tr("Print on %1").arg(name.isEmpty() ? tr("the shared printer") : name));
    updateButtons();
}

// Shows exactly one of the three sending buttons. Incomplete goes before a missing printer: a kept
// job that is both gets "Print anyway" alone. With no kept job selected, "Retry now" stands there
// disabled.
void RecentJobsView::updateButtons()
{
    const bool kept = !selectedKeptFile().isEmpty();
    const bool incomplete = kept && selectedIsIncomplete();
    const bool printerGone = kept && !incomplete && selectedHas(jobs::RecentJobs::PrinterGoneRole);
    // Only a change: showing a button of a window never shown would lay it out, and load the fonts, at rest.
    const auto show = [](QWidget* button, bool shown) {
        // Asks isHidden() and not isVisible(): in a window not yet shown a button is not visible
        // even when it is not hidden, and would be set again each time.
        if (button->isHidden() == shown)
            button->setVisible(shown);
    };
    show(m_retry, !incomplete && !printerGone);
    show(m_printAnyway, incomplete);
    show(m_printOn, printerGone);
    m_retry->setEnabled(kept && !incomplete && !printerGone);
    m_printAnyway->setEnabled(incomplete);
    // Without a shared printer's name the button stays in view but disabled, as there is nowhere
    // to send the job.
    m_printOn->setEnabled(printerGone && !m_sharedPrinter.isEmpty());
    m_delete->setEnabled(kept);
}

} // namespace ui
