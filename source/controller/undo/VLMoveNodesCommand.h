#pragma once

#include "VLNodePlace.h"
#include "VLUndoCommand.h"

#include <vector>

class VLJobGroup;

// Nodes moved by dragging them in the job list. Made while the nodes are still in place (it notes where each stood)
// and pushed once they have moved; undoing moves each back after the sibling it followed, redoing makes the same move
// again. The selection of the drag is selected again either way, and a group the move opened is closed again.
class VLMoveNodesCommand : public VLUndoCommand
{
public:
    // `nodes`: the minimum cover as the move takes it; `target` and `index` as the move was given.
    VLMoveNodesCommand(VLUndoHost& host, const QString& name, const QList<VLJobViewItem*>& nodes, VLJobGroup* target,
                       int index, const QList<VLJobViewItem*>& selection);

    // Whether the move left every node where it was.
    bool changedNothing() const;

protected:
    void apply(bool again) override;
    void revert() override;

private:
    struct Entry
    {
        VLJobViewItem* node;
        VLNodePlace place;
    };
    QList<VLJobViewItem*> m_nodes;
    VLJobGroup* m_target;
    int m_index;
    // A closed group that takes the nodes opens; the undo closes it again.
    bool m_targetWasExpanded;
    QList<VLJobViewItem*> m_selection;
    // In the order of their places before the move.
    std::vector<Entry> m_entries;
};
