#pragma once

#include <QAbstractTableModel>

#include <optional>
#include <vector>

class QItemSelectionModel;
class QMimeData;
class VLTask;
class VLTaskTable;

// The task list as its table sees it: one row per task in the arranged order, four columns, one selection shared
// with the table, and what the table asks of the list as a whole (remove the selected tasks, take a drop of rows).
// The task array controller implements it; the table knows no controller.
class VLTaskTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        TimeColumn,
        DateColumn,
        NoteColumn,
        DescriptionColumn,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    virtual VLTask* taskAtRow(int row) const = 0;
    // The arranged row of `task`, or -1.
    virtual int rowOfTask(const VLTask* task) const = 0;

    // The table that shows the rows (non-owning), or nullptr.
    virtual VLTaskTable* tableView() const = 0;
    virtual void setTableView(VLTaskTable* table) = 0;

    // The selection, in arranged rows, which the table shares.
    virtual QItemSelectionModel* selectionModel() const = 0;
    // The first selected row, or -1.
    virtual int selectionIndex() const = 0;
    // Selects exactly that row (-1 clears the selection).
    virtual void setSelectionIndex(int row) = 0;
    // The selected rows, ascending.
    virtual std::vector<int> selectedRows() const = 0;

    // The column the rows are sorted by, or -1 when they show in the stored order.
    virtual int sortColumn() const = 0;
    virtual Qt::SortOrder sortOrder() const = 0;

    // Whether there is a list to add to (a current job).
    virtual bool canAdd() const = 0;
    // Adds "New Task" at the end, selected, with its description open for typing where the build does that.
    virtual void add() = 0;
    // Removes the selected tasks (after the confirmation the settings ask for).
    virtual void remove() = 0;
    // The dragged rows when `data` is this list's current drag of rows, else nothing.
    virtual std::optional<std::vector<int>> rowsFromMimeData(const QMimeData* data) const = 0;
    // Takes a drop of rows above the task at `row` (the row count or more: the end); answers whether it was taken.
    virtual bool acceptDrop(const QMimeData* data, int row) = 0;

Q_SIGNALS:
    // The sort column changed from within (not by a header click): the header shows it.
    void sortDescriptorsChanged();
};
