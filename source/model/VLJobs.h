#pragma once

#include "VLJobGroup.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QImage>
#include <QMimeData>
#include <QPointer>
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
// Drag and drop: a drag of nodes carries the private type "application/x-tarnwick-job-nodes" whose payload names this
// process and the drag's serial number; the nodes themselves stay here (`draggedNodes`) and a drop moves them only
// while that very drag is alive. Dropped ".twk" files are decoded at once and inserted on the next turn of the event
// loop, so that an alert about a bad file never stalls the program the files came from.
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

    // Drag and drop.
    static QString jobNodesMimeType() { return QStringLiteral("application/x-tarnwick-job-nodes"); }
    const QList<VLJobViewItem*>& draggedNodes() const { return m_draggedNodes; }
    // Starts a drag of `items` (row order): remembers them and answers the drag's data (private marker, the first
    // node's name as plain text, and the archives as files, written only when a receiver asks for them).
    QMimeData* writeItems(const QList<VLJobViewItem*>& items);
    // The drag that `writeItems` started has ended on this side, however it ended: its nodes are forgotten. Unless
    // they were moved within the tree, the drag's data keeps their archives for a receiver that has still to read
    // them, for as long as the platform keeps the data.
    void draggedImageEndedAt();
    // Whether the data is a live drag of nodes from this controller.
    bool isLiveNodeDrag(const QMimeData* data) const;
    // Copy (the generic operation) when the drop is allowed, else no operation. `proposedItem` nullptr is the root;
    // `proposedChildIndex` -1 is a drop onto the item itself.
    Qt::DropAction validateDrop(const QMimeData* data, VLJobViewItem* proposedItem, int proposedChildIndex) const;
    // Performs an allowed drop. True for a move, and for a file drop of which at least one archive could be read.
    bool acceptDrop(const QMimeData* data, VLJobViewItem* item, int childIndex);

    // Writes the archive of `node` into `folder` under the node's cleaned display name with ".twk", counting up
    // ("Name-1.twk", ...) while a name is taken; never overwrites. Answers the file name, or nothing (logged).
    static std::optional<QString> writeArchiveFile(const VLJobViewItem& node, const QString& folder);
    // The file name a node's archive gets, before counting: cleaned as every archive name is
    // (`VLArchiveNames::cleanFileName`), within `maxBytes` bytes of UTF-8 with room kept for a counter.
    static QString archiveFileBaseName(const QString& displayName, int maxBytes = 255);
    // Writes the archive of `node` and its subtree to `path`, replacing what is there atomically; false with the
    // reason.
    static bool saveArchiveFile(const VLJobViewItem& node, const QString& path, QString* error);
    // Reads one archive file: the node, or nothing with the reason.
    static std::unique_ptr<VLJobViewItem> readArchiveFile(const QString& path, QString* error);

    // Row images.
    struct FittedName
    {
        QString text;
        qreal kerning = 0; // letter spacing, 0 or negative
    };
    // The name as it is drawn in `room` points with `font`: unchanged when it fits, else tightened by the least
    // multiple of 0.025 (down to -0.25) that makes it fit, else cut between whole characters with "..." appended.
    static FittedName fitName(const QString& name, const QFont& font, qreal room);
    static QFont rowFont(bool bold);
    // The job row image of `item`; null for nullptr. Reads the list's geometry and expansion (a 200 x 20 row and
    // nothing expanded without a list). `highlighted` does not change the image.
    QImage imageForItem(const VLJobViewItem* item, bool selected, bool highlighted) const;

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
    // Dropped archives were inserted (on the turn after the drop).
    void importFinished(const QList<VLJobViewItem*>& imported);
    // The data of a drag that wrote archive files for a receiver is gone: the receiver is done with the files
    // (absolute paths), or the platform has given up waiting for it.
    void draggedFilesReleased(const QStringList& files);

private:
    struct PendingImport;

    void nodeUpdated(VLJobViewItem* item);
    bool isInTree(const VLJobViewItem* item) const;
    void nodeAndAncestorsChanged(const VLJobViewItem* item);
    void performDropOperation(const QMimeData* data, VLJobGroup* target, int index);
    bool scheduleImport(const QStringList& paths, VLJobGroup* target, int index);
    void finishImport(const std::shared_ptr<PendingImport>& pending);

    std::unique_ptr<VLJobGroup> m_root;
    VLJob* m_currentJob = nullptr;
    VLJobGroup* m_currentJobGroup = nullptr;
    bool m_isJobSelected = false;
    bool m_isJobGroupSelected = false;
    VLJob* m_activeJob = nullptr;

    VLJobOutline* m_outline = nullptr;
    QList<VLJobViewItem*> m_draggedNodes;
    quint64 m_dragSerial = 0;       // of the live drag; 0 while none is
    QPointer<QMimeData> m_dragData; // of the live drag
    bool m_dragMovedHere = false;
    std::vector<std::shared_ptr<PendingImport>> m_pendingImports;
};

Q_DECLARE_METATYPE(QList<VLJobViewItem*>)
