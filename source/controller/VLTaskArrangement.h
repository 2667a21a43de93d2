#pragma once

#include <QHash>
#include <Qt>

#include <optional>
#include <vector>

class VLJob;
class VLTask;

// The arranged objects of the task list: the current job's tasks in the order the table shows them, which is the
// job's stored order or a stable sort of it by one column. It answers rows and tasks both ways (a lookup, never a
// scan, however often a tick asks), the stored index of each row, and the orders that a sort, a move or a return to
// the stored order give, as lists of old rows (entry i is the old row that ends at row i). The task list controller
// puts those orders in place and announces them.
class VLTaskArrangement
{
public:
    const std::vector<VLTask*>& tasks() const { return m_tasks; }
    int count() const { return int(m_tasks.size()); }
    VLTask* taskAtRow(int row) const;
    // The row of every task.
    const QHash<const VLTask*, int>& rows() const;
    // The row of `task`, trying `hint` first; -1 when it is not shown.
    int rowOfTask(const VLTask* task, int hint) const;

    // Whether the rows show the job's stored order (true except between a sort and its write-back).
    bool isContentOrder() const { return m_isContentOrder; }
    void setIsContentOrder(bool isContentOrder) { m_isContentOrder = isContentOrder; }
    // The stored indexes in `job` of the tasks at `rows` (-1 for a task the job does not hold).
    std::vector<int> contentIndexesOf(const std::vector<int>& rows, const VLJob* job) const;

    // Shows `job`'s tasks in their stored order (nothing without a job).
    void showStored(const VLJob* job);
    void append(VLTask* task);
    // Puts `tasks` at `row`, in order.
    void insert(int row, const std::vector<VLTask*>& tasks);
    // Takes the rows first .. last out.
    void erase(int first, int last);
    // Puts the rows in `order`; answers the new row of each old row.
    std::vector<int> rearrange(const std::vector<int>& order);

    // The order a stable sort by `column` gives (texts by the user's collation, case-insensitive, numbers by value);
    // nothing when the rows are in that order already.
    std::optional<std::vector<int>> sortedOrder(int column, Qt::SortOrder sortOrder) const;
    // The order that shows `job`'s tasks as the job stores them.
    std::vector<int> storedOrder(const VLJob& job) const;
    // The same when the job holds exactly the shown tasks, else nothing; `inOrder` tells whether the rows show the
    // stored order already.
    std::optional<std::vector<int>> storedOrderOfSameTasks(const VLJob& job, bool* inOrder) const;
    // The order a move gives: `rows` (ascending, valid) as one block just above the row `target` stood at.
    static std::vector<int> movedOrder(int count, const std::vector<int>& rows, int target);
    // How many of the ascending `rows` are smaller than `row`.
    static int rowsAboveRow(int row, const std::vector<int>& rows);

private:
    std::vector<VLTask*> m_tasks;
    // The row of each task, rebuilt on the first lookup after the arrangement changed.
    mutable QHash<const VLTask*, int> m_rows;
    mutable bool m_rowsValid = false;
    bool m_isContentOrder = true;
};
