#pragma once

#include "VLJobArchiveFiles.h"
#include "VLJobDragAndDrop.h"
#include "VLJobGroup.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QImage>
#include <QMimeData>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class VLJob;
class VLJobOutline;
class VLTask;

// The job tree controller: owns the root "All Jobs" (level -1, never shown as a row) and, through it, every node;
// holds the user's current job, current group and the active (timed) job as plain references into the tree.
//
// It is also the job list's item model and data source: one column, a row per node, the root's children at the top
// level. Every insertion, removal and move of nodes goes through `insertNodes`, `removeNodes` and `moveNodes`, which
// announce it with the exact begin/end row signals (never a reset, which would collapse the groups and drop the
// selection). Before nodes leave the tree, `nodesAboutToBeRemoved` is emitted and every reference this controller
// holds into them is cleared; views and other controllers clear theirs in that signal.
//
// As the list's data source it also answers drags and drops (carried out by VLJobDragAndDrop, which it owns) and
// serves the row images (drawn by VLJobRowImage).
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
    // For a process that is ending with its files written: the destructor then leaves the tree to the kernel, which
    // takes a million nodes back at once where freeing them one by one would hold the quit up by a few hundred ms.
    void leaveTreeAtDestruction() { m_leaveTreeAtDestruction = true; }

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
    void updateJobOutlinveViewExpantion();

    // The job list served; not owned. Set by the list when it is attached, cleared when it goes.
    VLJobOutline* jobsOutlineView() const { return m_outline; }
    void setOutlineView(VLJobOutline* outlineView);

    // The tree's one path of change. Each announces the change precisely and keeps the model consistent.
    // Inserts `nodes` into `parent` at `index` (clamped), in order; answers the first inserted node.
    VLJobViewItem* insertNodes(VLJobGroup* parent, VLJobGroup::Children nodes, int index);
    VLJobViewItem* insertNode(VLJobGroup* parent, std::unique_ptr<VLJobViewItem> node, int index);
    // Takes the minimum cover of `nodes` out of the tree and hands it over, in the cover's order. References into the
    // removed subtrees are cleared first (current job and group, active job, dragged nodes, pending drops).
    std::vector<std::unique_ptr<VLJobViewItem>> removeNodes(const QList<VLJobViewItem*>& nodes);
    // Moves the minimum cover of `nodes` into `target` at `index`, keeping their order: an index counts the target's
    // children as they are before the move. Nodes that are the target or lie above it are left out.
    void moveNodes(const QList<VLJobViewItem*>& nodes, VLJobGroup* target, int index);

    // Inserts a new node next to the selection: into a selected group as its last child, after a selected job in
    // the job's group, or at the end of the top level; expands the parent and selects the new node alone.
    VLJobViewItem* addJobItem(std::unique_ptr<VLJobViewItem> node);
    // The list's selected nodes in row order.
    QList<VLJobViewItem*> selectedNodes() const;

    // Whether `item` is a node of this tree (the root is not).
    bool isInTree(const VLJobViewItem* item) const;
    // The nodes that have no ancestor among the others, in the order given: each subtree is taken once, whatever the
    // order of the list.
    static QList<VLJobViewItem*> topmostNodes(const QList<VLJobViewItem*>& nodes);

    // Drag and drop, as VLJobDragAndDrop describes it.
    static QString jobNodesMimeType() { return QStringLiteral("application/x-tarnwick-job-nodes"); }
    const QList<VLJobViewItem*>& draggedNodes() const { return m_drops.draggedNodes(); }
    QMimeData* writeItems(const QList<VLJobViewItem*>& items, std::unique_ptr<VLDirectSaveWindow> directSave = nullptr)
    {
        return m_drops.writeItems(items, std::move(directSave));
    }
    void draggedImageEndedAt() { m_drops.draggedImageEndedAt(); }
    bool isLiveNodeDrag(const QMimeData* data) const { return m_drops.isLiveNodeDrag(data); }
    Qt::DropAction validateDrop(const QMimeData* data, VLJobViewItem* proposedItem, int proposedChildIndex) const
    {
        return m_drops.validateDrop(data, proposedItem, proposedChildIndex);
    }
    bool acceptDrop(const QMimeData* data, VLJobViewItem* item, int childIndex)
    {
        return m_drops.acceptDrop(data, item, childIndex);
    }

    // Archive files, as VLJobArchiveFiles writes and reads them.
    static std::optional<QString> writeArchiveFile(const VLJobViewItem& node, const QString& folder)
    {
        return VLJobArchiveFiles::writeArchiveFile(node, folder);
    }
    static bool saveArchiveFile(const VLJobViewItem& node, const QString& path, QString* error)
    {
        return VLJobArchiveFiles::saveArchiveFile(node, path, error);
    }
    static std::unique_ptr<VLJobViewItem> readArchiveFile(const QString& path, QString* error)
    {
        return VLJobArchiveFiles::readArchiveFile(path, error);
    }

    // Row images, as VLJobRowImage draws them. The job row image of `item`; null for nullptr. Reads the list's
    // geometry and expansion (a 200 x 20 row and nothing expanded without a list). `highlighted` does not change the
    // image.
    QImage imageForItem(const VLJobViewItem* item, bool selected, bool highlighted) const;
    static QFont rowFont(bool bold);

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
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

Q_SIGNALS:
    void currentJobChanged(VLJob* job);
    void currentJobGroupChanged(VLJobGroup* group);
    void activeJobChanged(VLJob* job);
    // The minimum cover of the nodes about to leave the tree; their subtrees go with them. Emitted before any
    // change, while every node is still in place.
    void nodesAboutToBeRemoved(const QList<VLJobViewItem*>& nodes);
    // `moveNodes` is about to move the minimum cover `nodes` into `target` at `index` (as it was given), and has
    // moved them: every node is in place before the first and at its new place at the second.
    void nodesAboutToMove(const QList<VLJobViewItem*>& nodes, VLJobGroup* target, int index);
    void nodesMoved(const QList<VLJobViewItem*>& nodes);
    // Dropped archives were inserted (on the turn after the drop).
    void importFinished(const QList<VLJobViewItem*>& imported);
    // The data of a drag that wrote archive files for a receiver is gone: the receiver is done with the files
    // (absolute paths), or the platform has given up waiting for it.
    void draggedFilesReleased(const QStringList& files);

private:
    void nodeUpdated(VLJobViewItem* item);
    void nodeAndAncestorsChanged(const VLJobViewItem* item);

    std::unique_ptr<VLJobGroup> m_root;
    bool m_leaveTreeAtDestruction = false;
    VLJob* m_currentJob = nullptr;
    VLJobGroup* m_currentJobGroup = nullptr;
    bool m_isJobSelected = false;
    bool m_isJobGroupSelected = false;
    VLJob* m_activeJob = nullptr;

    VLJobOutline* m_outline = nullptr;
    // Declared last, so that it goes before the tree that its drag and its imports point into.
    VLJobDragAndDrop m_drops{*this};
};

Q_DECLARE_METATYPE(QList<VLJobViewItem*>)
