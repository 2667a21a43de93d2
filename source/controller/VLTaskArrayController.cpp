#include "VLTaskArrayController.h"

#include "KRUtility.h"
#include "VLCalendarFormatter.h"
#include "VLDateFormatTable.h"
#include "VLJob.h"
#include "VLJobs.h"
#include "VLNotificationCenter.h"
#include "VLSecondsToTimeCodeValueTransformer.h"
#include "VLTask.h"
#include "VLUserDefaults.h"

#include <QItemSelectionModel>

#include <algorithm>

VLTaskArrayController::VLTaskArrayController(VLJobs* jobs, QObject* parent)
    : QAbstractTableModel(parent)
    , m_jobs(jobs)
    , m_selection(new QItemSelectionModel(this, this))
{
    connect(jobs, &VLJobs::currentJobChanged, this, &VLTaskArrayController::setContent);
    connect(jobs, &QAbstractItemModel::modelAboutToBeReset, this, [this] { setContent(nullptr); });
    connect(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLTaskUpdatedNotification, this,
            &VLTaskArrayController::taskUpdated);
    setContent(jobs->currentJob());
}

void VLTaskArrayController::setContent(VLJob* job)
{
    if (job == m_job) {
        return;
    }
    beginResetModel();
    m_job = job;
    endResetModel();
}

void VLTaskArrayController::taskUpdated(VLTask* task)
{
    if (!m_job) {
        return;
    }
    const int row = m_job->indexOfTask(task);
    if (row >= 0) {
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

int VLTaskArrayController::selectionIndex() const
{
    const QModelIndexList rows = m_selection->selectedRows();
    if (rows.isEmpty()) {
        return NoSelection;
    }
    int first = rows.first().row();
    for (const QModelIndex& index : rows) {
        first = std::min(first, index.row());
    }
    return first;
}

void VLTaskArrayController::setSelectionIndex(int row)
{
    if (row < 0 || row >= rowCount()) {
        m_selection->clearSelection();
        return;
    }
    m_selection->select(index(row, 0),
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows |
                            QItemSelectionModel::Current);
}

QList<VLTask*> VLTaskArrayController::selectedObjects() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_selection->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    QList<VLTask*> tasks;
    tasks.reserve(rows.size());
    for (int row : std::as_const(rows)) {
        if (VLTask* task = taskAtRow(row)) {
            tasks.append(task);
        }
    }
    return tasks;
}

QList<VLTask*> VLTaskArrayController::arrangedObjects() const
{
    QList<VLTask*> tasks;
    const int count = rowCount();
    tasks.reserve(count);
    for (int row = 0; row < count; ++row) {
        tasks.append(taskAtRow(row));
    }
    return tasks;
}

VLTask* VLTaskArrayController::taskAtRow(int row) const
{
    return m_job ? m_job->taskAtIndex(row) : nullptr;
}

int VLTaskArrayController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_job ? 0 : m_job->taskCount();
}

int VLTaskArrayController::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VLTaskArrayController::data(const QModelIndex& index, int role) const
{
    const VLTask* task = taskAtRow(index.row());
    if (!task || !index.isValid()) {
        return {};
    }
    if (role == TaskRole) {
        return QVariant::fromValue(static_cast<void*>(const_cast<VLTask*>(task)));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    switch (index.column()) {
    case DescriptionColumn:
        return task->taskDescription();
    case DateColumn: {
        // The format is looked up at every use, so a change in the preferences shows at the next redraw.
        const int format = int(VLUserDefaultsController::sharedUserDefaultsController()->integerForKeyPath(
            QStringLiteral("values.dateFormat")));
        return VLCalendarFormatter(VLDateFormatTable::formatString(format)).stringFromDate(task->date());
    }
    case TimeColumn:
        // Rows show the capped clock code of the whole seconds.
        return KRUtility::timeFromSeconds(KRUtility::wholeSeconds(task->time()));
    default:
        return {};
    }
}

QVariant VLTaskArrayController::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case DescriptionColumn:
        return tr("Description");
    case DateColumn:
        return tr("Date");
    case TimeColumn:
        return tr("Time");
    default:
        return {};
    }
}
