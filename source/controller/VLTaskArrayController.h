#pragma once

#include <QAbstractTableModel>
#include <QList>

class QItemSelectionModel;

class VLJob;
class VLJobs;
class VLTask;

// The task list of the current job as a table: one row per task in the job's order. Follows the job tree
// controller's current job and redraws a row whenever its task posts an update.
class VLTaskArrayController : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        DescriptionColumn,
        DateColumn,
        TimeColumn,
        ColumnCount
    };
    enum Roles
    {
        TaskRole = Qt::UserRole + 1
    };

    // The selection index when no row is selected.
    static constexpr int NoSelection = -1;

    explicit VLTaskArrayController(VLJobs* jobs, QObject* parent = nullptr);

    VLJob* content() const { return m_job; }
    VLTask* taskAtRow(int row) const;

    // The selection, in arranged rows. The table view shares this selection model.
    QItemSelectionModel* selectionModel() const { return m_selection; }
    // The first selected arranged row, or NoSelection.
    int selectionIndex() const;
    // Selects exactly that arranged row (NoSelection clears the selection).
    void setSelectionIndex(int row);
    // The selected tasks, in arranged order.
    QList<VLTask*> selectedObjects() const;
    // The shown tasks in display order.
    QList<VLTask*> arrangedObjects() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void setContent(VLJob* job);
    void taskUpdated(VLTask* task);

    VLJobs* m_jobs;
    VLJob* m_job = nullptr;
    QItemSelectionModel* m_selection;
};
