#pragma once

#include <QAbstractTableModel>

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

    explicit VLTaskArrayController(VLJobs* jobs, QObject* parent = nullptr);

    VLJob* content() const { return m_job; }
    VLTask* taskAtRow(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void setContent(VLJob* job);
    void taskUpdated(VLTask* task);

    VLJobs* m_jobs;
    VLJob* m_job = nullptr;
};
