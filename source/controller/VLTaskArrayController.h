#pragma once

#include "VLTaskTableModel.h"

#include "VLTaskArrangement.h"
#include "VLTaskDragAndDrop.h"
#include "VLTaskListEditing.h"

#include <QHash>
#include <QList>

#include <memory>
#include <optional>
#include <vector>

class QItemSelectionModel;
class QMimeData;

class VLJob;
class VLJobs;
class VLTask;
class VLTaskTable;
class VLUndoHistory;

// The application controller as the task list sees it: whoever keeps the job data on disk, asked to save it after
// tasks were added or removed.
class VLJobDataKeeper
{
public:
    virtual ~VLJobDataKeeper() = default;
    virtual void saveAllJobData() = 0;
};

// The task list of the current job as a table, in its arranged order: one row per task, row n showing arranged task
// n. The arranged order is the job's stored order, or a stable sort of it by one column after a header click; it
// does not follow later changes of the sorted values (a tick never re-sorts), and it becomes the stored order when
// `writeArrangedOrderToContent` runs (after every header click and every move of rows).
//
// It carries out what the user does to the list as a whole: add a task, remove the selected ones (with the "Delete
// Task" confirmation when the setting asks for it), move rows by drag and drop, and sort. Every change is announced
// with the precise model signals (inserts, removals, layout changes with their persistent indexes); only a change of
// the current job resets the model.
// The arranged order is kept by VLTaskArrangement, row drags by VLTaskDragAndDrop and the add and remove commands by
// VLTaskListEditing; this class owns them and puts every change of the rows in place.
//
// Row drags carry MovedRowsType: the rows in ascending order, with this process's id, the controller's own token
// and the serial of the drag, so rows from another table, another process or an older drag are refused.
class VLTaskArrayController : public VLTaskTableModel
{
    Q_OBJECT

public:
    enum Roles
    {
        TaskRole = Qt::UserRole + 1
    };

    // The selection index when no row is selected.
    static constexpr int NoSelection = -1;
    // The private drag type of task rows.
    static const QString MovedRowsType;

    explicit VLTaskArrayController(VLJobs* jobs, QObject* parent = nullptr);
    ~VLTaskArrayController() override;

    VLJob* content() const { return m_job; }
    VLTask* taskAtRow(int row) const override;
    // The arranged row of `task`, or -1.
    int rowOfTask(const VLTask* task) const override;

    // The table that shows the rows (non-owning): its editing ends before removals and selection changes, and the
    // editor of a new task opens in it.
    VLTaskTable* tableView() const override { return m_tableView; }
    void setTableView(VLTaskTable* table) override { m_tableView = table; }

    // Who saves the job data after an add or a removal (non-owning; none: nothing is saved from here).
    VLJobDataKeeper* controller() const { return m_controller; }
    void setController(VLJobDataKeeper* controller) { m_controller = controller; }
    // Where adds, removals, moves of rows and sorted orders written back become undo steps (non-owning; none: they
    // are not recorded).
    VLUndoHistory* undoHistory() const { return m_undoHistory; }
    void setUndoHistory(VLUndoHistory* history) { m_undoHistory = history; }

    // The selection, in arranged rows. The table view shares this selection model.
    QItemSelectionModel* selectionModel() const override { return m_selection; }
    // The first selected arranged row, or NoSelection.
    int selectionIndex() const override;
    // Selects exactly that arranged row (NoSelection clears the selection).
    void setSelectionIndex(int row) override;
    // Selects the arranged rows first .. first + count - 1 and nothing else.
    void setSelectionRange(int first, int count);
    // The selected arranged rows, ascending.
    std::vector<int> selectedRows() const override;
    // The selected tasks, in arranged order.
    QList<VLTask*> selectedObjects() const;
    // The shown tasks in display order.
    QList<VLTask*> arrangedObjects() const;

    // The column the rows are sorted by, or -1 when they show in the stored order.
    int sortColumn() const override { return m_sortColumn; }
    Qt::SortOrder sortOrder() const override { return m_sortOrder; }
    // A stable sort of the arranged rows by `column`; -1 returns to the stored order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Back to the stored order, with no sort column.
    void clearSortDescriptors();
    // For the job's stored order: `order[i]` is the stored index of arranged task i.
    std::vector<int> arrangedContentOrder() const;
    // The stored index of the task at arranged `row`, and the arranged row of stored `index` (-1 when out of range):
    // a job's selected task is a stored index, and a sorted table need not show the stored order.
    int contentIndexOfRow(int row) const;
    int rowOfContentIndex(int index) const;
    // Makes the arranged order the current job's stored order; the job's selected task stays the same task.
    void writeArrangedOrderToContent();

    // Adds "New Task" at the end (the sort is dropped first), selects it, opens its description on the next turn of
    // the event loop and saves. Without a current job nothing happens.
    bool canAdd() const override { return m_job != nullptr; }
    void add() override;
    // Ends every edit in the table, asks for confirmation when "taskDeleteCheck" is on, then removes every selected
    // task and saves. Cancel changes nothing. Afterwards the row nearest the first removed one is selected.
    void remove() override;

    // The undo steps' changes of the current job's tasks, each announced precisely. `indexes` are stored indexes,
    // ascending. Puts `tasks` back at `indexes` (the rows show the stored order first) and selects them; takes the
    // tasks at `indexes` out and hands them over once every view has let go, selecting the row nearest the first;
    // puts the tasks in `order` (order[i]: the stored index of the task that stands at i after it).
    void insertTasks(const std::vector<int>& indexes, std::vector<std::unique_ptr<VLTask>> tasks);
    std::vector<std::unique_ptr<VLTask>> takeTasks(const std::vector<int>& indexes);
    void reorderContent(const std::vector<int>& order);

    // Moves the tasks at the arranged `rows` so that they stand, in their order, as one block just above the task
    // that stood at `target` (rows.size() .. count: the end). Answers false and changes nothing for rows out of
    // range or repeated. The arranged order becomes the stored order; posts VLTableSortedNotification.
    bool moveObjectsInArrangedObjectsFromIndexes(const std::vector<int>& rows, int target);
    // The order a move gives, as old rows: entry i is the old row that ends at row i. `rows` ascending and valid.
    static std::vector<int> movedOrder(int count, const std::vector<int>& rows, int target);
    // How many of the ascending `rows` are smaller than `row`.
    static int rowsAboveRow(int row, const std::vector<int>& rows);

    // Drag and drop. `rowsFromMimeData` answers the dragged rows when the data is this controller's current drag
    // and still names the same tasks; `acceptDrop` checks that, answers at once, and moves the tasks on the next
    // turn of the event loop, above the task that stood at `row` (count or more: the end).
    std::optional<std::vector<int>> rowsFromMimeData(const QMimeData* data) const override;
    bool acceptDrop(const QMimeData* data, int row) override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

Q_SIGNALS:
    // The selection changed (the table's editing has ended by then): the application controller records it.
    void selectionDidChange();

private:
    friend class VLTaskDragAndDrop;
    friend class VLTaskListEditing;

    void setContent(VLJob* job);
    // Shows `job`'s tasks in their stored order, unsorted (a reset: the job or its whole list changed).
    void showContentAsStored(VLJob* job);
    void taskUpdated(VLTask* task);
    void contentChanged(void* object, const char* key);
    void tableViewSelectionDidChange();
    // Puts the arranged rows in `order` (old rows) with one layout change; optionally the same order for the job.
    void applyArrangement(const std::vector<int>& order, bool alsoContent);
    // The two changes of the rows that the user's commands make: a task appended to the job and shown last, and
    // the tasks at `rows` taken out of the job and the table.
    void appendTask(std::unique_ptr<VLTask> task);
    std::vector<std::unique_ptr<VLTask>> removeArrangedRows(const std::vector<int>& rows);
    void performDrop(const std::vector<VLTask*>& tasks, VLTask* target, quint64 generation);
    std::vector<int> contentIndexesOf(const std::vector<int>& rows) const;

    VLJobs* m_jobs;
    VLJob* m_job = nullptr;
    VLTaskTable* m_tableView = nullptr;
    VLJobDataKeeper* m_controller = nullptr;
    VLUndoHistory* m_undoHistory = nullptr;
    QItemSelectionModel* m_selection;
    VLTaskArrangement m_arrangement;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // Set while this controller changes the job itself, so the job's change notice is not taken for a foreign one.
    int m_changingContent = 0;
    // Set during structural changes: selection signals from inside them are held back and delivered once.
    int m_changingRows = 0;
    bool m_selectionChangedDuringChange = false;
    // Counts removals and resets: a drop scheduled before one of them is dropped.
    quint64 m_generation = 0;
    // Starting a drag is a const part of the item model.
    mutable VLTaskDragAndDrop m_drags{*this};
    VLTaskListEditing m_editing{*this};
};
