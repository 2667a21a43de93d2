#include "VLRemoveNodesCommand.h"

#include "VLJobs.h"

VLRemoveNodesCommand::VLRemoveNodesCommand(VLUndoHost& host, const QString& name, const QList<VLJobViewItem*>& nodes)
    : VLUndoCommand(host, name, VLUndoSave::Now)
    , m_nodes(nodes)
{}

void VLRemoveNodesCommand::apply(bool again)
{
    VLJobs& jobs = host().jobs();
    if (again) {
        // As the delete command does: no timer runs on a deleted job, and nothing stays selected.
        host().stopTimerOn(m_nodes);
        host().selectNodes({});
    }
    m_held.take(jobs, m_nodes);
    setByteCost(m_held.byteCost());
    if (again) {
        host().treeChanged();
    }
}

void VLRemoveNodesCommand::revert()
{
    m_held.putBack(host().jobs());
    host().selectNodes(m_nodes);
    host().treeChanged();
}
