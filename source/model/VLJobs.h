#pragma once

#include "VLJobGroup.h"

#include <QAbstractItemModel>

#include <memory>

class VLJob;
class VLTask;

// The job tree controller: owns the root "All Jobs" (level -1, never shown as a row) and, through it, every node;
// holds the user's current job, current group and the active (timed) job as plain references into the tree.
//
// It is also the job list's item model: one column, a row per node, the root's children at the top level. The model
// is a thin adapter over the tree; whoever changes the tree through it keeps the views informed.
class VLJobs : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Roles
    {
        NodeRole = Qt::UserRole + 1, // the VLJobViewItem* of the row
    };

    explicit VLJobs(QObject* parent = nullptr);
    ~VLJobs() override;

    VLJobGroup* root() const { return m_root.get(); }
    // Takes ownership, renames the new root "All Jobs", releases the old tree and clears every reference into it.
    void setRoot(std::unique_ptr<VLJobGroup> root);

    VLJob* currentJob() const { return m_currentJob; }
    void setCurrentJob(VLJob* job);
    VLJobGroup* currentJobGroup() const { return m_currentJobGroup; }
    void setCurrentJobGroup(VLJobGroup* group);
    bool isJobSelected() const { return m_isJobSelected; }
    void setIsJobSelected(bool selected) { m_isJobSelected = selected; }
    bool isJobGroupSelected() const { return m_isJobGroupSelected; }
    void setIsJobGroupSelected(bool selected) { m_isJobGroupSelected = selected; }
    VLJob* activeJob() const { return m_activeJob; }
    // Called only by the timing engine.
    void setActiveJobJob(VLJob* job);

    // The current job's tasks; 0 and nullptr without a current job.
    int taskCount() const;
    VLTask* taskAtIndex(int index) const;
    // The root's direct children.
    int jobCount() const;
    VLJobViewItem* jobAtIndex(int index) const;

    // Applies every group's stored expanded state to the job list.
    void updateJobOutlinveViewExpantion(VLOutlineExpansion& outlineView);

    // Item model.
    QModelIndex indexForItem(const VLJobViewItem* item) const;
    static VLJobViewItem* itemForIndex(const QModelIndex& index);
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void currentJobChanged(VLJob* job);
    void currentJobGroupChanged(VLJobGroup* group);
    void activeJobChanged(VLJob* job);

private:
    void nodeUpdated(VLJobViewItem* item);
    bool isInTree(const VLJobViewItem* item) const;

    std::unique_ptr<VLJobGroup> m_root;
    VLJob* m_currentJob = nullptr;
    VLJobGroup* m_currentJobGroup = nullptr;
    bool m_isJobSelected = false;
    bool m_isJobGroupSelected = false;
    VLJob* m_activeJob = nullptr;
};
