#pragma once

#include "VLDirectSaveWindow.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class QMimeData;
class VLJobGroup;
class VLJobViewItem;
class VLJobs;

// Drags and drops of the job list, for the job tree controller that owns it: a drag of nodes carries the private type
// `VLJobs::jobNodesMimeType()` whose payload names this process and the drag's serial number; the nodes themselves
// stay in the tree (`draggedNodes`) and a drop moves them only while that very drag is alive. Dropped ".twk" files
// are decoded at once and inserted on the next turn of the event loop, so that an alert about a bad file never stalls
// the program the files came from. Every change of the tree goes through the controller's mutation path.
class VLJobDragAndDrop
{
    // Its alerts belong to the job list's texts.
    Q_DECLARE_TR_FUNCTIONS(VLJobs)

public:
    explicit VLJobDragAndDrop(VLJobs& jobs);
    ~VLJobDragAndDrop();
    VLJobDragAndDrop(const VLJobDragAndDrop&) = delete;
    VLJobDragAndDrop& operator=(const VLJobDragAndDrop&) = delete;

    const QList<VLJobViewItem*>& draggedNodes() const { return m_draggedNodes; }
    // Starts a drag of `items` (row order): remembers them and answers the drag's data (private marker, the first
    // node's name as plain text, and the archives as files, written only when a receiver asks for them). With
    // `directSave`, the drag offers Direct Save through it as well (see VLJobDragData).
    QMimeData* writeItems(const QList<VLJobViewItem*>& items, std::unique_ptr<VLDirectSaveWindow> directSave = nullptr);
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

    // The tree is about to change under a drag. A drag in progress can no longer move what it carried.
    void forgetDraggedNodes() { m_draggedNodes.clear(); }
    // `cover` is leaving the tree: imports still waiting for their turn whose group lies in it land at the end of the
    // top level instead.
    void redirectImportsFrom(const QList<VLJobViewItem*>& cover);
    // The tree was replaced: every import still waiting lands at the end of the new top level.
    void redirectAllImports();

private:
    struct PendingImport;

    void performDropOperation(const QMimeData* data, VLJobGroup* target, int index);
    bool scheduleImport(const QStringList& paths, VLJobGroup* target, int index);
    void finishImport(const std::shared_ptr<PendingImport>& pending);

    VLJobs& m_jobs;
    QList<VLJobViewItem*> m_draggedNodes;
    quint64 m_dragSerial = 0;       // of the live drag; 0 while none is
    QPointer<QMimeData> m_dragData; // of the live drag
    bool m_dragMovedHere = false;
    std::vector<std::shared_ptr<PendingImport>> m_pendingImports;
};
