/*
 * Presents the current job's tasks as a flat table and keeps three things in step: the rows, the
 * job's stored list and the selection. A sort rearranges the rows alone until
 * writeArrangedOrderToContent hands the order to the job, while insertions, removals and moves
 * change both within one model announcement. While m_changingContent is above zero, the job's
 * change notices are taken as this object's own and ignored. While m_changingRows is above zero,
 * selection changes are noted and reported once the rows have settled. Drags and the add and
 * remove commands are passed on to helper members.
 */
#include "VLTaskArrayController.h"
#include "VLBuildFlavour.h"

#include "KRUtility.h"
#include "VLCalendarFormatter.h"
#include "VLDateFormatTable.h"
#include "VLJob.h"
#include "VLJobs.h"
#include "VLNotificationCenter.h"
#include "VLTask.h"
#include "VLTaskTable.h"
#include "VLUndoHistory.h"
#include "VLUserDefaults.h"

#include <QItemSelectionModel>

#include <algorithm>
#include <numeric>

const QString VLTaskArrayController::MovedRowsType = QStringLiteral("application/x-tarnwick-moved-rows");

VLTaskArrayController::VLTaskArrayController(VLJobs* jobs, QObject* parent)
    : VLTaskTableModel(parent)
    , m_jobs(jobs)
    , m_selection(new QItemSelectionModel(this, this))
{
    connect(jobs, &VLJobs::currentJobChanged, this, &VLTaskArrayController::setContent);
    // The rows hold raw pointers into the jobs, so the list is emptied before a reset can replace
    // them.
    connect(jobs, &QAbstractItemModel::modelAboutToBeReset, this, [this] { setContent(nullptr); });
    VLNotificationCenter* center = VLNotificationCenter::defaultCenter();
    connect(center, &VLNotificationCenter::VLTaskUpdatedNotification, this, &VLTaskArrayController::taskUpdated);
    connect(center, &VLNotificationCenter::propertyChanged, this, &VLTaskArrayController::contentChanged);
    connect(m_selection, &QItemSelectionModel::selectionChanged, this,
            &VLTaskArrayController::tableViewSelectionDidChange);
    // The signals tell of later changes, so the job that is current already is fetched here.
    setContent(jobs->currentJob());
}

VLTaskArrayController::~VLTaskArrayController() = default;

void VLTaskArrayController::setContent(VLJob* job)
{
    // Showing the same job again would reset the model and so lose the selection and the sort.
    if (job == m_job) {
        return;
    }
    showContentAsStored(job);
}

// Starts afresh with the stored order and no sort; null gives an empty table. The selection model
// clears itself on a model reset without emitting selectionChanged, so selectionDidChange does not
// follow from that.
void VLTaskArrayController::showContentAsStored(VLJob* job)
{
    beginResetModel();
    m_job = job;
    m_arrangement.showStored(job);
    m_sortColumn = -1;
    // The generation goes up here and in removeArrangedRows, the places where tasks leave the
    // rows, and remembered drags are dropped with it.
    ++m_generation;
    m_drags.forgetDraggedTasks();
    endResetModel();
    Q_EMIT sortDescriptorsChanged();
}

void VLTaskArrayController::contentChanged(void* object, const char* key)
{
    // The notice comes for any object and property; what counts here is the task list of the shown
    // job, changed by someone else.
    if (!m_job || object != static_cast<void*>(m_job) || m_changingContent || qstrcmp(key, "tasks") != 0) {
        return;
    }
    // Someone else changed the job's task list: keep the arrangement when it holds the same tasks, else show
    // the new list as it is.
    bool inOrder = true;
    if (const std::optional<std::vector<int>> order = m_arrangement.storedOrderOfSameTasks(*m_job, &inOrder)) {
        // Without a sort the rows must follow the job. Under a sort they stay as they are, and the
        // flag below records whether the job's new order happens to match them.
        if (m_sortColumn < 0 && !inOrder) {
            applyArrangement(*order, false);
        }
        m_arrangement.setIsContentOrder(m_sortColumn < 0 || inOrder);
        return;
    }
    showContentAsStored(m_job);
}

// Redraws the whole row where it stands: a changed value does not move it, even in the sorted
// column. Tasks of other jobs have no row and are passed over.
void VLTaskArrayController::taskUpdated(VLTask* task)
{
    const int row = rowOfTask(task);
    if (row >= 0) {
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

void VLTaskArrayController::tableViewSelectionDidChange()
{
    // In the middle of a change the rows, the job and the selection may disagree, so the report
    // waits. Whoever brings m_changingRows back to zero checks this flag and calls here again.
    if (m_changingRows) {
        m_selectionChangedDuringChange = true;
        return;
    }
    if (m_tableView) {
        // Editing ends before the signal goes out, so listeners find no cell editor open on the
        // former selection.
        m_tableView->endAllEditing();
    }
    Q_EMIT selectionDidChange();
}

int VLTaskArrayController::selectionIndex() const
{
    const std::vector<int> rows = selectedRows();
    return rows.empty() ? NoSelection : rows.front();
}

void VLTaskArrayController::setSelectionIndex(int row)
{
    if (row < 0 || row >= rowCount()) {
        m_selection->clearSelection();
        return;
    }
    // This moves the current index as well as the selection, and rowOfTask tries the current row
    // first.
    m_selection->setCurrentIndex(index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void VLTaskArrayController::setSelectionRange(int first, int count)
{
    // The range is cut to the rows there are: with 10 rows, first 8 and count 5 select rows 8 and
    // 9. A negative first becomes 0 and the count then runs from there.
    first = std::max(0, first);
    const int last = std::min(rowCount(), first + count) - 1;
    if (last < first) {
        m_selection->clearSelection();
        return;
    }
    // The current index moves without touching the selection, so the select call below makes the
    // one selection change.
    m_selection->setCurrentIndex(index(first, 0), QItemSelectionModel::NoUpdate);
    m_selection->select(QItemSelection(index(first, 0), index(last, ColumnCount - 1)),
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<int> VLTaskArrayController::selectedRows() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : m_selection->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    // Ranges come in no fixed order and may cover a row more than once. Callers such as
    // removeArrangedRows need the rows ascending and distinct.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QList<VLTask*> VLTaskArrayController::selectedObjects() const
{
    QList<VLTask*> tasks;
    for (int row : selectedRows()) {
        if (VLTask* task = taskAtRow(row)) {
            tasks.append(task);
        }
    }
    return tasks;
}

QList<VLTask*> VLTaskArrayController::arrangedObjects() const
{
    return QList<VLTask*>(m_arrangement.tasks().begin(), m_arrangement.tasks().end());
}

VLTask* VLTaskArrayController::taskAtRow(int row) const
{
    return m_arrangement.taskAtRow(row);
}

int VLTaskArrayController::rowOfTask(const VLTask* task) const
{
    // The timer updates the task on the current row: look there first.
    return m_arrangement.rowOfTask(task, m_selection->currentIndex().row());
}

std::vector<int> VLTaskArrayController::contentIndexesOf(const std::vector<int>& rows) const
{
    return m_arrangement.contentIndexesOf(rows, m_job);
}

// Puts the rows in `order`, a list naming each old row once, and with `alsoContent` gives the job
// the same order. Without it the job stays as it is, and the caller must set the content-order
// flag to match.
void VLTaskArrayController::applyArrangement(const std::vector<int>& order, bool alsoContent)
{
    std::vector<int> contentOrder;
    if (alsoContent && m_job) {
        // Stored indexes are read through the present rows, so this has to come before rearrange.
        contentOrder = contentIndexesOf(order);
    }
    ++m_changingRows;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::vector<int> newRowOf = m_arrangement.rearrange(order);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        // Selection and views hold persistent indexes, which must follow their tasks. With the
        // order 2, 0, 1 an index on row 2 moves to row 0.
        to.append(this->index(newRowOf[size_t(index.row())], index.column()));
    }
    changePersistentIndexList(from, to);
    if (alsoContent && m_job) {
        ++m_changingContent;
        // The job is reordered before layoutChanged goes out, so listeners to that signal find
        // rows and job in agreement.
        m_job->reorderTasks(contentOrder);
        --m_changingContent;
        m_arrangement.setIsContentOrder(true);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    --m_changingRows;
    // Inside removeArrangedRows the counter is still above zero here, and the report is left to
    // that method's end.
    if (!m_changingRows && m_selectionChangedDuringChange) {
        m_selectionChangedDuringChange = false;
        tableViewSelectionDidChange();
    }
}

void VLTaskArrayController::sort(int column, Qt::SortOrder order)
{
    // A column outside the table, such as -1, is Qt's way of asking for no sort.
    if (column < 0 || column >= ColumnCount) {
        clearSortDescriptors();
        return;
    }
    m_sortColumn = column;
    m_sortOrder = order;
    // When the rows are in this order already, nothing moves and the content-order flag keeps its
    // value: rows that showed the stored order still do.
    if (const std::optional<std::vector<int>> rows = m_arrangement.sortedOrder(column, order)) {
        applyArrangement(*rows, false);
        m_arrangement.setIsContentOrder(false);
    }
}

// Brings the rows back to the stored order and forgets the column. After
// writeArrangedOrderToContent the two orders agree, so no row moves and just the sort is dropped.
void VLTaskArrayController::clearSortDescriptors()
{
    const bool hadSort = m_sortColumn >= 0;
    m_sortColumn = -1;
    if (!m_arrangement.isContentOrder() && m_job) {
        applyArrangement(m_arrangement.storedOrder(*m_job), false);
    }
    m_arrangement.setIsContentOrder(true);
    if (hadSort) {
        Q_EMIT sortDescriptorsChanged();
    }
}

// Entry i is the stored index of the task at row i, which is the form reorderTasks and the undo
// history take.
std::vector<int> VLTaskArrayController::arrangedContentOrder() const
{
    std::vector<int> rows(m_arrangement.tasks().size());
    std::iota(rows.begin(), rows.end(), 0);
    return contentIndexesOf(rows);
}

int VLTaskArrayController::contentIndexOfRow(int row) const
{
    if (row < 0 || row >= rowCount()) {
        return -1;
    }
    return contentIndexesOf({row}).front();
}

int VLTaskArrayController::rowOfContentIndex(int index) const
{
    if (!m_job || index < 0 || size_t(index) >= m_job->tasks().size()) {
        return -1;
    }
    // In stored order index and row are the same number, which saves the lookup.
    return m_arrangement.isContentOrder() ? index : rowOfTask(m_job->tasks()[size_t(index)].get());
}

// Makes the sorted order the job's own. The rows already stand that way, so no layout change is
// announced, and the sort column stays set.
void VLTaskArrayController::writeArrangedOrderToContent()
{
    if (m_arrangement.isContentOrder() || !m_job) {
        return;
    }
    // This must be computed while the flag is still false; once it is true, contentIndexesOf
    // answers the rows unchanged.
    std::vector<int> order = arrangedContentOrder();
    ++m_changingContent;
    const bool reordered = m_job->reorderTasks(order);
    --m_changingContent;
    m_arrangement.setIsContentOrder(true);
    // No undo step is recorded when the job reports that it did not reorder.
    if (reordered && m_undoHistory) {
        m_undoHistory->recordTaskOrder(m_job, std::move(order), tr("Sort Tasks"));
    }
}

void VLTaskArrayController::add()
{
    m_editing.add();
}

void VLTaskArrayController::remove()
{
    m_editing.remove();
}

// Needs a current job. The task goes to the end of both the rows and the job, even under a sort,
// so the content-order flag stays right.
void VLTaskArrayController::appendTask(std::unique_ptr<VLTask> task)
{
    const int row = rowCount();
    // The pointer is kept for the arrangement, because the move below empties `task`.
    VLTask* added = task.get();
    beginInsertRows({}, row, row);
    ++m_changingContent;
    m_job->insertTask(std::move(task), m_job->taskCount());
    --m_changingContent;
    m_arrangement.append(added);
    endInsertRows();
}

// Takes out `rows`, which must be ascending, distinct and valid, and hands the tasks over to the
// caller. The remaining tasks keep their relative order in rows and job, so the content-order flag
// needs no change.
VLJob::Tasks VLTaskArrayController::removeArrangedRows(const std::vector<int>& rows)
{
    if (rows.empty() || !m_job) {
        return {};
    }
    const int count = rowCount();
    const int first = rows.front();
    // Read before anything moves: gathering scattered rows changes what each row number means,
    // while the job still has its old order.
    const std::vector<int> contentIndexes = contentIndexesOf(rows);
    ++m_changingRows;
    int start = first;
    int end = rows.back();
    // Rows 2, 3, 4 span 3 and are one block; rows 1, 3, 6 span 6 but count 3, so they are
    // scattered. In a table of 10 those end up at rows 7 to 9.
    if (size_t(end - start + 1) != rows.size()) {
        // Scattered rows: one layout change gathers them at the end, so that a single removal announces them all.
        applyArrangement(movedOrder(count, rows, count), false);
        start = count - int(rows.size());
        end = count - 1;
    }
    beginRemoveRows({}, start, end);
    m_arrangement.erase(start, end);
    ++m_changingContent;
    VLJob::Tasks gone = m_job->removeTasks(contentIndexes);
    --m_changingContent;
    ++m_generation;
    m_drags.forgetDraggedTasks();
    endRemoveRows();
    // Every view has let go of the rows now: the tasks are the caller's, to keep or to let go.
    if (rowCount() > 0) {
        // The row that moved into the first gap is selected, or the last row if the gap was at the
        // end: taking rows 8 and 9 of 10 selects row 7.
        setSelectionIndex(std::min(first, rowCount() - 1));
    }
    --m_changingRows;
    if (m_selectionChangedDuringChange) {
        m_selectionChangedDuringChange = false;
        tableViewSelectionDidChange();
    }
    return gone;
}

// Puts tasks back at their stored indexes, where each index counts the tasks inserted before it. B
// and D with indexes 1 and 3 go into A, C, E as A, B, C, E and then A, B, C, D, E, so the indexes
// should ascend.
void VLTaskArrayController::insertTasks(const std::vector<int>& indexes, VLJob::Tasks tasks)
{
    if (!m_job || indexes.size() != tasks.size() || tasks.empty()) {
        return;
    }
    // Stored indexes are rows once the rows show the stored order.
    clearSortDescriptors();
    ++m_changingRows;
    std::vector<VLTask*> inserted;
    inserted.reserve(tasks.size());
    // Neighbouring indexes go in as one block.
    for (size_t k = 0; k < tasks.size();) {
        size_t count = 1;
        // Indexes 2, 3, 7 make a block of two at row 2 and a block of one at row 7, each with its
        // own insert announcement.
        while (k + count < tasks.size() && indexes[k + count] == indexes[k] + int(count)) {
            ++count;
        }
        // An index past the end appends.
        const int row = std::clamp(indexes[k], 0, rowCount());
        std::vector<VLTask*> block;
        block.reserve(count);
        beginInsertRows({}, row, row + int(count) - 1);
        ++m_changingContent;
        for (size_t i = 0; i < count; ++i) {
            // The raw pointer is taken first, as the next line gives the task away to the job.
            block.push_back(tasks[k + i].get());
            m_job->insertTask(std::move(tasks[k + i]), row + int(i));
        }
        --m_changingContent;
        m_arrangement.insert(row, block);
        endInsertRows();
        inserted.insert(inserted.end(), block.begin(), block.end());
        k += count;
    }
    QItemSelection selection;
    for (const VLTask* task : inserted) {
        // Rows are looked up after the last block is in, since a later block may have pushed an
        // earlier one down.
        const int row = rowOfTask(task);
        selection.select(index(row, 0), index(row, ColumnCount - 1));
    }
    m_selection->setCurrentIndex(index(rowOfTask(inserted.front()), 0), QItemSelectionModel::NoUpdate);
    m_selection->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    --m_changingRows;
    if (m_selectionChangedDuringChange) {
        m_selectionChangedDuringChange = false;
        tableViewSelectionDidChange();
    }
}

// The counterpart of insertTasks: it takes stored indexes and works under a sort as well, as each
// is turned into its shown row. Indexes outside the job's list are skipped.
VLJob::Tasks VLTaskArrayController::takeTasks(const std::vector<int>& indexes)
{
    std::vector<int> rows;
    rows.reserve(indexes.size());
    for (int index : indexes) {
        if (const int row = rowOfContentIndex(index); row >= 0) {
            rows.push_back(row);
        }
    }
    // Rows found under a sort come in any order, and removeArrangedRows reads the front and back
    // as the smallest and largest.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return removeArrangedRows(rows);
}

void VLTaskArrayController::reorderContent(const std::vector<int>& order)
{
    if (!m_job || order.size() != size_t(rowCount())) {
        return;
    }
    // With the sort cleared, rows and stored indexes are the same numbers, so one list can order
    // both. No undo step is recorded here.
    clearSortDescriptors();
    applyArrangement(order, true);
}

std::vector<int> VLTaskArrayController::movedOrder(int count, const std::vector<int>& rows, int target)
{
    return VLTaskArrangement::movedOrder(count, rows, target);
}

int VLTaskArrayController::rowsAboveRow(int row, const std::vector<int>& rows)
{
    return VLTaskArrangement::rowsAboveRow(row, rows);
}

// Moves the rows as one block to `target` and gives the job the whole shown order, so a move under
// a sort also stores the sorted places of the other tasks. Bad or repeated rows are refused before
// anything changes; the target needs no check, as movedOrder clamps it.
bool VLTaskArrayController::moveObjectsInArrangedObjectsFromIndexes(const std::vector<int>& rows, int target)
{
    const int count = rowCount();
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty() || sorted.front() < 0 || sorted.back() >= count ||
        std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        return false;
    }
    const std::vector<int> order = movedOrder(count, sorted, target);
    // The job's new order, as the job takes it: the task now at i stood at contentOrder[i].
    std::vector<int> contentOrder = contentIndexesOf(order);
    applyArrangement(order, true);
    if (m_undoHistory && m_job) {
        m_undoHistory->recordTaskOrder(m_job, std::move(contentOrder),
                                       rows.size() == 1 ? tr("Move Task") : tr("Move Tasks"));
    }
    if (m_sortColumn >= 0) {
        // The rows no longer follow the column.
        m_sortColumn = -1;
        Q_EMIT sortDescriptorsChanged();
    }
    if constexpr (!kSecondBuild) {
        // The selection travels with its tasks through the layout change, which need not raise
        // selectionChanged although the row numbers differ, so it is reported here outright.
        Q_EMIT VLNotificationCenter::defaultCenter()->VLTableSortedNotification();
        // The second build leaves the application controller's record of the selection as it was.
        tableViewSelectionDidChange();
    }
    return true;
}

std::optional<std::vector<int>> VLTaskArrayController::rowsFromMimeData(const QMimeData* data) const
{
    return m_drags.rowsFromMimeData(data);
}

bool VLTaskArrayController::acceptDrop(const QMimeData* data, int row)
{
    return m_drags.acceptDrop(data, row);
}

int VLTaskArrayController::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_arrangement.count();
}

int VLTaskArrayController::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VLTaskArrayController::data(const QModelIndex& index, int role) const
{
    const VLTask* task = index.isValid() ? taskAtRow(index.row()) : nullptr;
    if (!task) {
        return {};
    }
    if (role == TaskRole) {
        // The task travels as a plain void pointer without const, so the receiver must cast it
        // back to VLTask*. The job still owns it.
        return QVariant::fromValue(static_cast<void*>(const_cast<VLTask*>(task)));
    }
    if (role == Qt::ToolTipRole && index.column() == NoteColumn && !task->note().isEmpty()) {
        return task->note();
    }
    // These roles must be answered before the check below, which turns away everything except
    // display and edit.
    if (index.column() == NoteColumn && (role == Qt::AccessibleTextRole || role == Qt::AccessibleDescriptionRole)) {
        // The symbol is drawn, not written: a screen reader hears whether there is a note, then the note itself.
        if (role == Qt::AccessibleDescriptionRole) {
            return task->note();
        }
        return task->note().isEmpty() ? tr("No Note") : tr("Note");
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    switch (index.column()) {
    case DescriptionColumn:
        return task->VL_TASK_DESCRIPTION();
    case DateColumn: {
        // The format is looked up at every use, so a change in the preferences shows at the next redraw.
        const int format = int(VLUserDefaultsController::sharedUserDefaultsController()->integerForKeyPath(
            QStringLiteral("values.dateFormat")));
        return VLCalendarFormatter(VLDateFormatTable::formatString(format)).stringFromDate(task->date());
    }
    case TimeColumn:
        // The rounded seconds, as the reports count them.
        return KRUtility::timeFromSeconds(KRUtility::wholeSeconds(task->seconds()));
    case NoteColumn:
        return task->note().isEmpty() ? QString() : tr("Note");
    default:
        return {};
    }
}

QVariant VLTaskArrayController::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole) {
        // A first click on a column sorts it ascending; the next reverses it.
        return int(Qt::AscendingOrder);
    }
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case TimeColumn:
        return tr("Time");
    case DateColumn:
        return tr("Date");
    case NoteColumn:
        return tr("Note");
    case DescriptionColumn:
        return tr("Description");
    default:
        return {};
    }
}

Qt::ItemFlags VLTaskArrayController::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        // The invalid index stands for the space outside the rows. Rows themselves lack the drop
        // flag, which steers views to offer places between rows.
        return Qt::ItemIsDropEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList VLTaskArrayController::mimeTypes() const
{
    return {MovedRowsType};
}

QMimeData* VLTaskArrayController::mimeData(const QModelIndexList& indexes) const
{
    return m_drags.mimeData(indexes);
}

bool VLTaskArrayController::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    // The data alone decides here; the place is worked out when the drop happens.
    return rowsFromMimeData(data).has_value();
}

bool VLTaskArrayController::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent)
{
    // A drop onto a row lands above it; a drop below the last row lands at the end.
    const int target = parent.isValid() ? parent.row() : (row < 0 ? rowCount() : row);
    return acceptDrop(data, target);
}
