#pragma once

#include "VLHeldNodes.h"
#include "VLUndoCommand.h"

#include <memory>

class VLJobGroup;

// New, duplicated and imported nodes. Undoing takes them out again and keeps them; redoing puts the same objects back
// in their place, selected. The selection from before the change comes back with the undo; a timer that runs on one
// of the nodes stops first.
class VLInsertNodesCommand : public VLUndoCommand
{
public:
    // `node` goes next to the job list's selection, as a new job or group does.
    static std::unique_ptr<VLInsertNodesCommand> nextToSelection(VLUndoHost& host, const QString& name,
                                                                 std::unique_ptr<VLJobViewItem> node);
    // `node` goes into `parent` at `index`.
    static std::unique_ptr<VLInsertNodesCommand> at(VLUndoHost& host, const QString& name,
                                                    std::unique_ptr<VLJobViewItem> node, VLJobGroup* parent, int index);
    // `nodes` were inserted already (a drop of archives); `selectionBefore` is what the list had selected.
    static std::unique_ptr<VLInsertNodesCommand> inserted(VLUndoHost& host, const QString& name,
                                                          const QList<VLJobViewItem*>& nodes,
                                                          const QList<VLJobViewItem*>& selectionBefore);

    // The nodes the step inserts.
    const QList<VLJobViewItem*>& nodes() const { return m_nodes; }

protected:
    void apply(bool again) override;
    void revert() override;
    void releaseHeld() override;

private:
    VLInsertNodesCommand(VLUndoHost& host, const QString& name);

    std::unique_ptr<VLJobViewItem> m_new;
    bool m_nextToSelection = false;
    VLJobGroup* m_parent = nullptr;
    int m_index = 0;
    QList<VLJobViewItem*> m_nodes;
    QList<VLJobViewItem*> m_selectionBefore;
    // The closed group the new node opened, closed again by the undo.
    VLJobGroup* m_openedGroup = nullptr;
    VLHeldNodes m_held;
};
