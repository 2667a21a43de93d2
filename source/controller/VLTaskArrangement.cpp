/*
 * Holds the shown tasks as borrowed pointers in row order and works out new orders as lists of old
 * rows, without touching the job. The functions that change the rows clear a flag, and the next
 * lookup rebuilds the hash from task to row. A sort, a move or a return to stored order is first
 * computed as a list and takes effect when that list goes to rearrange. The content-order flag is
 * set true by showStored and otherwise left to the caller, and contentIndexesOf relies on it being
 * right.
 */
#include "VLTaskArrangement.h"

#include "VLJob.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"

#include <QCollator>

#include <algorithm>
#include <numeric>

namespace {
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
        // Descending swaps the operands instead of reversing the result, so equal keys keep their
        // present order: keys 5, 7, 5 give rows 1, 0, 2.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return less(keys[size_t(b)], keys[size_t(a)]); });
    }
}
} // namespace

VLTask* VLTaskArrangement::taskAtRow(int row) const
{
    return row >= 0 && size_t(row) < m_tasks.size() ? m_tasks[size_t(row)] : nullptr;
}

const QHash<const VLTask*, int>& VLTaskArrangement::rows() const
{
    // A run of changes costs one rebuild at the next lookup. The reference handed out is to this
    // same hash, so a later lookup after a change refills it under the holder.
    if (!m_rowsValid) {
        m_rows.clear();
        m_rows.reserve(qsizetype(m_tasks.size()));
        for (size_t i = 0; i < m_tasks.size(); ++i) {
            m_rows.insert(m_tasks[i], int(i));
        }
        m_rowsValid = true;
    }
    return m_rows;
}

int VLTaskArrangement::rowOfTask(const VLTask* task, int hint) const
{
    // Null has to be answered before the hint is tried: taskAtRow gives null for a bad hint, which
    // would match a null task.
    if (!task) {
        return -1;
    }
    if (taskAtRow(hint) == task) {
        return hint;
    }
    // Every task change asks this (a command that resets 10,000 tasks asks 30,000 times): a lookup, never a scan.
    return rows().value(task, -1);
}

std::vector<int> VLTaskArrangement::contentIndexesOf(const std::vector<int>& rows, const VLJob* job) const
{
    // In stored order a row is its own index, so the rows go back unchecked. Otherwise, with A, B,
    // C stored and C, A, B shown, rows 0 and 1 give 2 and 0.
    if (m_isContentOrder || !job) {
        return rows;
    }
    QHash<const VLTask*, int> indexes;
    const VLJob::Tasks& tasks = job->tasks();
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

void VLTaskArrangement::showStored(const VLJob* job)
{
    m_tasks.clear();
    m_rowsValid = false;
    if (job) {
        m_tasks.reserve(job->tasks().size());
        for (const auto& task : job->tasks()) {
            m_tasks.push_back(task.get());
        }
    }
    m_isContentOrder = true;
}

void VLTaskArrangement::append(VLTask* task)
{
    m_tasks.push_back(task);
    m_rowsValid = false;
}

void VLTaskArrangement::insert(int row, const std::vector<VLTask*>& tasks)
{
    m_tasks.insert(m_tasks.begin() + row, tasks.begin(), tasks.end());
    m_rowsValid = false;
}

void VLTaskArrangement::erase(int first, int last)
{
    // `last` is included, hence the + 1: erase(2, 4) takes out three rows.
    m_tasks.erase(m_tasks.begin() + first, m_tasks.begin() + last + 1);
    m_rowsValid = false;
}

// `order` must name each row exactly once. With A, B, C and the order 2, 0, 1 the rows become C,
// A, B, and the answer is 1, 2, 0: A went to row 1, B to row 2 and C to row 0.
std::vector<int> VLTaskArrangement::rearrange(const std::vector<int>& order)
{
    const size_t count = m_tasks.size();
    std::vector<VLTask*> arranged(count);
    std::vector<int> newRowOf(count);
    for (size_t i = 0; i < count; ++i) {
        arranged[i] = m_tasks[size_t(order[i])];
        newRowOf[size_t(order[i])] = int(i);
    }
    m_tasks = std::move(arranged);
    m_rowsValid = false;
    return newRowOf;
}

std::optional<std::vector<int>> VLTaskArrangement::sortedOrder(int column, Qt::SortOrder sortOrder) const
{
    if (m_tasks.empty()) {
        return std::nullopt;
    }
    std::vector<int> rows(m_tasks.size());
    // Sorting starts from the present rows, so ties keep the order of an earlier sort: by date and
    // then by note leaves equal notes in date order.
    std::iota(rows.begin(), rows.end(), 0);
    switch (column) {
    case VLTaskArrayController::TimeColumn:
        stableSortRows(
            rows, m_tasks, [](const VLTask* t) { return t->seconds(); }, std::less<double>(), sortOrder);
        break;
    case VLTaskArrayController::DateColumn:
        stableSortRows(
            rows, m_tasks, [](const VLTask* t) { return t->date().toMSecsSinceEpoch(); }, std::less<qint64>(),
            sortOrder);
        break;
    default: {
        // Texts sort as a reader expects them in the user's language: by collation keys, made once per task.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Digits compare as numbers: "Task 9" comes before "Task 10".
        collator.setNumericMode(true);
        const bool note = column == VLTaskArrayController::NoteColumn;
        stableSortRows(
            rows, m_tasks,
            [&](const VLTask* t) { return collator.sortKey(note ? t->note() : t->VL_TASK_DESCRIPTION()); },
            [](const QCollatorSortKey& a, const QCollatorSortKey& b) { return a.compare(b) < 0; }, sortOrder);
        break;
    }
    }
    bool identity = true;
    for (size_t i = 0; i < rows.size() && identity; ++i) {
        identity = rows[i] == int(i);
    }
    if (identity) {
        return std::nullopt;
    }
    return rows;
}

// The job must hold exactly the shown tasks, since a task without a row would be given row 0.
// storedOrderOfSameTasks checks this where it is in doubt.
std::vector<int> VLTaskArrangement::storedOrder(const VLJob& job) const
{
    const QHash<const VLTask*, int>& rowOf = rows();
    std::vector<int> order;
    order.reserve(m_tasks.size());
    for (const auto& task : job.tasks()) {
        order.push_back(rowOf.value(task.get()));
    }
    return order;
}

// Equal sizes and a row for each of the job's tasks mean the same set. Tasks are compared by
// address and not read, so shown pointers may already be stale here. `inOrder` has a meaning only
// when an order is returned.
std::optional<std::vector<int>> VLTaskArrangement::storedOrderOfSameTasks(const VLJob& job, bool* inOrder) const
{
    const VLJob::Tasks& tasks = job.tasks();
    if (tasks.size() != m_tasks.size()) {
        return std::nullopt;
    }
    const QHash<const VLTask*, int>& rowOf = rows();
    std::vector<int> order;
    order.reserve(tasks.size());
    *inOrder = true;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const auto it = rowOf.constFind(tasks[i].get());
        if (it == rowOf.constEnd()) {
            return std::nullopt;
        }
        order.push_back(it.value());
        *inOrder = *inOrder && it.value() == int(i);
    }
    return order;
}

// `target` counts rows as they stood before the move. With 5 rows, moving 1 and 3 to target 4
// gives 0, 2, then 1, 3, then 4. A target equal to `count` puts the block at the end, and a target
// that is itself a moved row works too.
std::vector<int> VLTaskArrangement::movedOrder(int count, const std::vector<int>& rows, int target)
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

int VLTaskArrangement::rowsAboveRow(int row, const std::vector<int>& rows)
{
    // `row` itself is not counted. In the example at movedOrder, two moved rows lie above target
    // 4, so the block starts at row 4 - 2 = 2.
    return int(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
}
