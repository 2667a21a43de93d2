#include "VLTaskArrayController.h"
#include "VLBuildFlavour.h"

#include "KRUtility.h"
#include "VLAlert.h"
#include "VLCalendarFormatter.h"
#include "VLDateFormatTable.h"
#include "VLJob.h"
#include "VLJobs.h"
#include "VLNotificationCenter.h"
#include "VLTask.h"
#include "VLTaskTable.h"
#include "VLUserDefaults.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <numeric>

const QString VLTaskArrayController::MovedRowsType = QStringLiteral("application/x-tarnwick-moved-rows");

namespace {
constexpr quint32 kMovedRowsMagic = 0x54574d52; // "TWMR"

// A stable sort of `rows` by a key computed once per task.
template <typename Key, typename Less>
void stableSortRows(std::vector<int>& rows, const std::vector<VLTask*>& tasks, Key key, Less less, Qt::SortOrder order)
{
    using K = decltype(key(tasks.front()));
    std::vector<K> keys;
    keys.reserve(tasks.size());
    for (VLTask* task : tasks) {
        keys.push_back(key(task));
    }
    if (order == Qt::AscendingOrder) {
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return less(keys[size_t(a)], keys[size_t(b)]); });
    } else {
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return less(keys[size_t(b)], keys[size_t(a)]); });
    }
}
} // namespace

VLTaskArrayController::VLTaskArrayController(VLJobs* jobs, QObject* parent)
    : VLTaskTableModel(parent)
    , m_jobs(jobs)
    , m_selection(new QItemSelectionModel(this, this))
    , m_token(QRandomGenerator::global()->generate64())
{
    connect(jobs, &VLJobs::currentJobChanged, this, &VLTaskArrayController::setContent);
    connect(jobs, &QAbstractItemModel::modelAboutToBeReset, this, [this] { setContent(nullptr); });
    VLNotificationCenter* center = VLNotificationCenter::defaultCenter();
    connect(center, &VLNotificationCenter::VLTaskUpdatedNotification, this, &VLTaskArrayController::taskUpdated);
    connect(center, &VLNotificationCenter::propertyChanged, this, &VLTaskArrayController::contentChanged);
    connect(m_selection, &QItemSelectionModel::selectionChanged, this,
            &VLTaskArrayController::tableViewSelectionDidChange);
    setContent(jobs->currentJob());
}

VLTaskArrayController::~VLTaskArrayController() = default;

void VLTaskArrayController::setContent(VLJob* job)
{
    if (job == m_job) {
        return;
    }
    showContentAsStored(job);
}

void VLTaskArrayController::showContentAsStored(VLJob* job)
{
    beginResetModel();
    m_job = job;
    m_arranged.clear();
    m_rowIndexValid = false;
    if (job) {
        m_arranged.reserve(job->tasks().size());
        for (const auto& task : job->tasks()) {
            m_arranged.push_back(task.get());
        }
    }
    m_arrangedIsContentOrder = true;
    m_sortColumn = -1;
    ++m_generation;
    m_draggedTasks.clear();
    endResetModel();
    Q_EMIT sortDescriptorsChanged();
}

void VLTaskArrayController::contentChanged(void* object, const char* key)
{
    if (!m_job || object != static_cast<void*>(m_job) || m_changingContent || qstrcmp(key, "tasks") != 0) {
        return;
    }
    // Someone else changed the job's task list: keep the arrangement when it holds the same tasks, else show
    // the new list as it is.
    const VLJob::Tasks& tasks = m_job->tasks();
    bool sameTasks = tasks.size() == m_arranged.size();
    if (sameTasks) {
        QHash<const VLTask*, int> rows;
        rows.reserve(qsizetype(m_arranged.size()));
        for (size_t i = 0; i < m_arranged.size(); ++i) {
            rows.insert(m_arranged[i], int(i));
        }
        std::vector<int> order;
        order.reserve(tasks.size());
        bool inOrder = true;
        for (size_t i = 0; i < tasks.size() && sameTasks; ++i) {
            const auto it = rows.constFind(tasks[i].get());
            sameTasks = it != rows.constEnd();
            if (sameTasks) {
                order.push_back(it.value());
                inOrder = inOrder && it.value() == int(i);
            }
        }
        if (sameTasks) {
            if (m_sortColumn < 0 && !inOrder) {
                applyArrangement(order, false);
            }
            m_arrangedIsContentOrder = m_sortColumn < 0 || inOrder;
            return;
        }
    }
    showContentAsStored(m_job);
}

void VLTaskArrayController::taskUpdated(VLTask* task)
{
    const int row = rowOfTask(task);
    if (row >= 0) {
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

void VLTaskArrayController::tableViewSelectionDidChange()
{
    if (m_changingRows) {
        m_selectionChangedDuringChange = true;
        return;
    }
    if (m_tableView) {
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
    m_selection->setCurrentIndex(index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void VLTaskArrayController::setSelectionRange(int first, int count)
{
    first = std::max(0, first);
    const int last = std::min(rowCount(), first + count) - 1;
    if (last < first) {
        m_selection->clearSelection();
        return;
    }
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
    return QList<VLTask*>(m_arranged.begin(), m_arranged.end());
}

VLTask* VLTaskArrayController::taskAtRow(int row) const
{
    return row >= 0 && size_t(row) < m_arranged.size() ? m_arranged[size_t(row)] : nullptr;
}

int VLTaskArrayController::rowOfTask(const VLTask* task) const
{
    if (!task) {
        return -1;
    }
    // The timer updates the task on the current row: look there first.
    const int hint = m_selection->currentIndex().row();
    if (taskAtRow(hint) == task) {
        return hint;
    }
    // Every task change asks this (a command that resets 10,000 tasks asks 30,000 times): a lookup, never a scan.
    if (!m_rowIndexValid) {
        m_rowIndex.clear();
        m_rowIndex.reserve(qsizetype(m_arranged.size()));
        for (size_t i = 0; i < m_arranged.size(); ++i) {
            m_rowIndex.insert(m_arranged[i], int(i));
        }
        m_rowIndexValid = true;
    }
    return m_rowIndex.value(task, -1);
}

std::vector<int> VLTaskArrayController::contentIndexesOf(const std::vector<int>& rows) const
{
    if (m_arrangedIsContentOrder || !m_job) {
        return rows;
    }
    QHash<const VLTask*, int> indexes;
    const VLJob::Tasks& tasks = m_job->tasks();
    indexes.reserve(qsizetype(tasks.size()));
    for (size_t i = 0; i < tasks.size(); ++i) {
        indexes.insert(tasks[i].get(), int(i));
    }
    std::vector<int> result;
    result.reserve(rows.size());
    for (int row : rows) {
        result.push_back(indexes.value(taskAtRow(row), -1));
    }
    return result;
}

void VLTaskArrayController::applyArrangement(const std::vector<int>& order, bool alsoContent)
{
    const size_t count = m_arranged.size();
    std::vector<VLTask*> arranged(count);
    std::vector<int> newRowOf(count);
    for (size_t i = 0; i < count; ++i) {
        arranged[i] = m_arranged[size_t(order[i])];
        newRowOf[size_t(order[i])] = int(i);
    }
    std::vector<int> contentOrder;
    if (alsoContent && m_job) {
        contentOrder = contentIndexesOf(order);
    }
    ++m_changingRows;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        to.append(this->index(newRowOf[size_t(index.row())], index.column()));
    }
    m_arranged = std::move(arranged);
    m_rowIndexValid = false;
    changePersistentIndexList(from, to);
    if (alsoContent && m_job) {
        ++m_changingContent;
        m_job->reorderTasks(contentOrder);
        --m_changingContent;
        m_arrangedIsContentOrder = true;
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    --m_changingRows;
    if (!m_changingRows && m_selectionChangedDuringChange) {
        m_selectionChangedDuringChange = false;
        tableViewSelectionDidChange();
    }
}

void VLTaskArrayController::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount) {
        clearSortDescriptors();
        return;
    }
    m_sortColumn = column;
    m_sortOrder = order;
    if (m_arranged.empty()) {
        return;
    }
    std::vector<int> rows(m_arranged.size());
    std::iota(rows.begin(), rows.end(), 0);
    switch (column) {
    case TimeColumn:
        stableSortRows(
            rows, m_arranged, [](const VLTask* t) { return t->seconds(); }, std::less<double>(), order);
        break;
    case DateColumn:
        stableSortRows(
            rows, m_arranged, [](const VLTask* t) { return t->date().toMSecsSinceEpoch(); }, std::less<qint64>(),
            order);
        break;
    default: {
        // Texts sort as a reader expects them in the user's language: by collation keys, made once per task.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        const bool note = column == NoteColumn;
        stableSortRows(
            rows, m_arranged,
            [&](const VLTask* t) { return collator.sortKey(note ? t->note() : t->VL_TASK_DESCRIPTION()); },
            [](const QCollatorSortKey& a, const QCollatorSortKey& b) { return a.compare(b) < 0; }, order);
        break;
    }
    }
    bool identity = true;
    for (size_t i = 0; i < rows.size() && identity; ++i) {
        identity = rows[i] == int(i);
    }
    if (!identity) {
        applyArrangement(rows, false);
        m_arrangedIsContentOrder = false;
    }
}

void VLTaskArrayController::clearSortDescriptors()
{
    const bool hadSort = m_sortColumn >= 0;
    m_sortColumn = -1;
    if (!m_arrangedIsContentOrder && m_job) {
        QHash<const VLTask*, int> rows;
        rows.reserve(qsizetype(m_arranged.size()));
        for (size_t i = 0; i < m_arranged.size(); ++i) {
            rows.insert(m_arranged[i], int(i));
        }
        std::vector<int> order;
        order.reserve(m_arranged.size());
        for (const auto& task : m_job->tasks()) {
            order.push_back(rows.value(task.get()));
        }
        applyArrangement(order, false);
    }
    m_arrangedIsContentOrder = true;
    if (hadSort) {
        Q_EMIT sortDescriptorsChanged();
    }
}

std::vector<int> VLTaskArrayController::arrangedContentOrder() const
{
    std::vector<int> rows(m_arranged.size());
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
    return m_arrangedIsContentOrder ? index : rowOfTask(m_job->tasks()[size_t(index)].get());
}

void VLTaskArrayController::writeArrangedOrderToContent()
{
    if (m_arrangedIsContentOrder || !m_job) {
        return;
    }
    const std::vector<int> order = arrangedContentOrder();
    ++m_changingContent;
    m_job->reorderTasks(order);
    --m_changingContent;
    m_arrangedIsContentOrder = true;
}

void VLTaskArrayController::add()
{
    if (!m_job) {
        return;
    }
    if (m_tableView) {
        // Taking the focus ends any text editing elsewhere in the window.
        m_tableView->setFocus(Qt::OtherFocusReason);
    }
    clearSortDescriptors();
    const int row = rowCount();
    auto task = std::make_unique<VLTask>();
    VLTask* added = task.get();
    beginInsertRows({}, row, row);
    ++m_changingContent;
    m_job->insertTask(std::move(task), m_job->taskCount());
    --m_changingContent;
    m_arranged.push_back(added);
    m_rowIndexValid = false;
    endInsertRows();
    setSelectionIndex(row);
    if (m_tableView && !kSecondBuild) {
        // On a later turn, once the view has laid out the new row. The second build leaves the new row unedited.
        QTimer::singleShot(0, m_tableView, [table = m_tableView, row] { table->startEditingDescriptionForRow(row); });
    }
    // Asked directly, in both builds: a new task is a change of the job's shape, like a new job.
    if (m_controller) {
        m_controller->saveAllJobData();
    }
}

void VLTaskArrayController::remove()
{
    if (!m_job) {
        return;
    }
    // No editor may write into a task after it is gone; an edit in progress is kept in the task first.
    if (m_tableView) {
        m_tableView->endAllEditing();
    }
    if (VLUserDefaultsController::sharedUserDefaultsController()->boolForKeyPath(
            QStringLiteral("values.taskDeleteCheck"))) {
        const int answer = VLAlert::run({VLAlert::Style::Critical,
                                         tr("Delete Task"),
                                         tr("Are you sure you want to delete the selected task?"),
                                         {tr("Delete Task"), tr("Cancel")}});
        if (answer != VLAlert::FirstButton) {
            return;
        }
    }
    // Read after the alert: its event loop may have changed the selection or the current job.
    if (m_tableView) {
        m_tableView->endAllEditing();
    }
    removeArrangedRows(selectedRows());
    if (m_controller) {
        m_controller->saveAllJobData();
    }
}

void VLTaskArrayController::removeArrangedRows(const std::vector<int>& rows)
{
    if (rows.empty() || !m_job) {
        return;
    }
    const int count = rowCount();
    const int first = rows.front();
    const std::vector<int> contentIndexes = contentIndexesOf(rows);
    ++m_changingRows;
    int start = first;
    int end = rows.back();
    if (size_t(end - start + 1) != rows.size()) {
        // Scattered rows: one layout change gathers them at the end, so that a single removal announces them all.
        applyArrangement(movedOrder(count, rows, count), false);
        start = count - int(rows.size());
        end = count - 1;
    }
    beginRemoveRows({}, start, end);
    m_arranged.erase(m_arranged.begin() + start, m_arranged.begin() + end + 1);
    m_rowIndexValid = false;
    ++m_changingContent;
    VLJob::Tasks gone = m_job->removeTasks(contentIndexes);
    --m_changingContent;
    ++m_generation;
    m_draggedTasks.clear();
    endRemoveRows();
    // Every view has let go of the rows now; the tasks themselves go last.
    gone.clear();
    if (rowCount() > 0) {
        setSelectionIndex(std::min(first, rowCount() - 1));
    }
    --m_changingRows;
    if (m_selectionChangedDuringChange) {
        m_selectionChangedDuringChange = false;
        tableViewSelectionDidChange();
    }
}

std::vector<int> VLTaskArrayController::movedOrder(int count, const std::vector<int>& rows, int target)
{
    target = std::clamp(target, 0, count);
    std::vector<char> moved(size_t(count), 0);
    for (int row : rows) {
        moved[size_t(row)] = 1;
    }
    std::vector<int> order;
    order.reserve(size_t(count));
    for (int row = 0; row < target; ++row) {
        if (!moved[size_t(row)]) {
            order.push_back(row);
        }
    }
    order.insert(order.end(), rows.begin(), rows.end());
    for (int row = target; row < count; ++row) {
        if (!moved[size_t(row)]) {
            order.push_back(row);
        }
    }
    return order;
}

int VLTaskArrayController::rowsAboveRow(int row, const std::vector<int>& rows)
{
    return int(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
}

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
    applyArrangement(order, true);
    if (m_sortColumn >= 0) {
        // The rows no longer follow the column.
        m_sortColumn = -1;
        Q_EMIT sortDescriptorsChanged();
    }
    if constexpr (!kSecondBuild) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLTableSortedNotification();
        // The second build leaves the application controller's record of the selection as it was.
        tableViewSelectionDidChange();
    }
    return true;
}

std::optional<std::vector<int>> VLTaskArrayController::rowsFromMimeData(const QMimeData* data) const
{
    if (!data || !data->hasFormat(MovedRowsType) || m_draggedTasks.empty()) {
        return std::nullopt;
    }
    QByteArray bytes = data->data(MovedRowsType);
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint64 pid = 0;
    quint64 token = 0;
    quint64 serial = 0;
    quint32 size = 0;
    stream >> magic >> pid >> token >> serial >> size;
    if (stream.status() != QDataStream::Ok || magic != kMovedRowsMagic || pid != QCoreApplication::applicationPid() ||
        token != m_token || serial != m_dragSerial || size != m_draggedTasks.size()) {
        return std::nullopt;
    }
    std::vector<int> rows;
    rows.reserve(size);
    for (quint32 i = 0; i < size; ++i) {
        qint32 row = -1;
        stream >> row;
        // Ascending without repeats, and still naming the tasks that were picked up.
        if (stream.status() != QDataStream::Ok || (!rows.empty() && row <= rows.back()) ||
            taskAtRow(row) != m_draggedTasks[i]) {
            return std::nullopt;
        }
        rows.push_back(row);
    }
    if (!stream.atEnd()) {
        return std::nullopt;
    }
    return rows;
}

bool VLTaskArrayController::acceptDrop(const QMimeData* data, int row)
{
    const std::optional<std::vector<int>> rows = rowsFromMimeData(data);
    if (!rows) {
        return false;
    }
    const int target = std::clamp(row, 0, rowCount());
    // The tasks are resolved now, in the order the user saw while dragging; the move itself runs on the next turn,
    // after the drag's own event loop has returned.
    std::vector<VLTask*> tasks;
    tasks.reserve(rows->size());
    for (int r : *rows) {
        tasks.push_back(taskAtRow(r));
    }
    VLTask* before = taskAtRow(target);
    const quint64 generation = m_generation;
    m_draggedTasks.clear();
    QTimer::singleShot(0, this, [this, tasks, before, generation] { performDrop(tasks, before, generation); });
    return true;
}

void VLTaskArrayController::performDrop(const std::vector<VLTask*>& tasks, VLTask* target, quint64 generation)
{
    // A removal or a change of job in between may have destroyed the tasks: nothing to move then.
    if (generation != m_generation) {
        return;
    }
    clearSortDescriptors();
    QHash<const VLTask*, int> rowsOf;
    rowsOf.reserve(qsizetype(m_arranged.size()));
    for (size_t i = 0; i < m_arranged.size(); ++i) {
        rowsOf.insert(m_arranged[i], int(i));
    }
    std::vector<int> rows;
    rows.reserve(tasks.size());
    for (VLTask* task : tasks) {
        rows.push_back(rowsOf.value(task, -1));
    }
    std::sort(rows.begin(), rows.end());
    const int t = target ? rowsOf.value(target, rowCount()) : rowCount();
    if (!moveObjectsInArrangedObjectsFromIndexes(rows, t)) {
        return;
    }
    const int above = rowsAboveRow(t, rows);
    setSelectionRange(t - above, int(rows.size()));
}

int VLTaskArrayController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_arranged.size());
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
        return QVariant::fromValue(static_cast<void*>(const_cast<VLTask*>(task)));
    }
    if (role == Qt::ToolTipRole && index.column() == NoteColumn && !task->note().isEmpty()) {
        return task->note();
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
    std::vector<int> rows;
    for (const QModelIndex& index : indexes) {
        if (index.isValid() && index.model() == this) {
            rows.push_back(index.row());
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) {
        return nullptr;
    }
    ++m_dragSerial;
    m_draggedTasks.clear();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_0);
    stream << kMovedRowsMagic << qint64(QCoreApplication::applicationPid()) << m_token << m_dragSerial
           << quint32(rows.size());
    for (int row : rows) {
        stream << qint32(row);
        m_draggedTasks.push_back(taskAtRow(row));
    }
    auto* data = new QMimeData;
    data->setData(MovedRowsType, bytes);
    return data;
}

bool VLTaskArrayController::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    return rowsFromMimeData(data).has_value();
}

bool VLTaskArrayController::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent)
{
    // A drop onto a row lands above it; a drop below the last row lands at the end.
    const int target = parent.isValid() ? parent.row() : (row < 0 ? rowCount() : row);
    return acceptDrop(data, target);
}
