#pragma once

#include "VLHeldNodes.h"
#include "VLUndoCommand.h"

// Deleting nodes from the job list. The removed subtrees are kept by the step, not made again: undoing puts the very
// same nodes back where they were, with their groups opened as they were and the deleted selection selected again.
class VLRemoveNodesCommand : public VLUndoCommand
{
public:
    // `nodes`: the selection that is deleted (each subtree once, as the minimum cover).
    VLRemoveNodesCommand(VLUndoHost& host, const QString& name, const QList<VLJobViewItem*>& nodes);

protected:
    void apply(bool again) override;
    void revert() override;
    void releaseHeld() override { m_held.clear(); }

private:
    QList<VLJobViewItem*> m_nodes;
    VLHeldNodes m_held;
};
