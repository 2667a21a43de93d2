#include "VLInsertNodesCommand.h"

#include "VLJobGroup.h"
#include "VLJobOutline.h"
#include "VLJobs.h"

VLInsertNodesCommand::VLInsertNodesCommand(VLUndoHost& host, const QString& name)
    : VLUndoCommand(host, name, VLUndoSave::Later)
{}

std::unique_ptr<VLInsertNodesCommand> VLInsertNodesCommand::nextToSelection(VLUndoHost& host, const QString& name,
                                                                            std::unique_ptr<VLJobViewItem> node)
{
    std::unique_ptr<VLInsertNodesCommand> command(new VLInsertNodesCommand(host, name));
    command->m_nextToSelection = true;
    command->m_nodes = {node.get()};
    command->m_new = std::move(node);
    command->m_selectionBefore = host.jobs().selectedNodes();
    // A new job or group is saved at once, and so is its undoing.
    command->setSave(VLUndoSave::Now);
    return command;
}

std::unique_ptr<VLInsertNodesCommand> VLInsertNodesCommand::at(VLUndoHost& host, const QString& name,
                                                               std::unique_ptr<VLJobViewItem> node, VLJobGroup* parent,
                                                               int index)
{
    std::unique_ptr<VLInsertNodesCommand> command(new VLInsertNodesCommand(host, name));
    command->m_parent = parent;
    command->m_index = index;
    command->m_nodes = {node.get()};
    command->m_new = std::move(node);
    command->m_selectionBefore = host.jobs().selectedNodes();
    return command;
}

std::unique_ptr<VLInsertNodesCommand> VLInsertNodesCommand::inserted(VLUndoHost& host, const QString& name,
                                                                     const QList<VLJobViewItem*>& nodes,
                                                                     const QList<VLJobViewItem*>& selectionBefore)
{
    std::unique_ptr<VLInsertNodesCommand> command(new VLInsertNodesCommand(host, name));
    command->m_nodes = nodes;
    command->m_selectionBefore = selectionBefore;
    command->markDone();
    return command;
}

void VLInsertNodesCommand::apply(bool again)
{
    VLJobs& jobs = host().jobs();
    if (!again) {
        // The first time: the caller opens, selects and saves as the command always did.
        // Which group the node goes into, and whether it is open yet: a new job or group opens a closed one.
        VLJobGroup* parent = m_parent;
        if (m_nextToSelection) {
            VLJobViewItem* anchor = m_selectionBefore.isEmpty() ? nullptr : m_selectionBefore.first();
            parent = !anchor ? jobs.root() : anchor->asGroup() ? anchor->asGroup() : anchor->parent();
        }
        const bool wasExpanded = parent && parent->isExpanded();
        VLJobViewItem* node = m_nextToSelection ? jobs.addJobItem(std::move(m_new))
                                                : jobs.insertNode(m_parent, std::move(m_new), m_index);
        if (!node) {
            // Nothing was inserted: nothing to undo.
            m_nodes.clear();
            setObsolete(true);
            return;
        }
        if (VLJobGroup* group = node->parent(); group && group != jobs.root() && !wasExpanded && group->isExpanded()) {
            m_openedGroup = group;
        }
        return;
    }
    const QList<VLJobViewItem*> restored = m_held.putBack(jobs);
    setByteCost(0);
    if (m_openedGroup && jobs.jobsOutlineView()) {
        jobs.jobsOutlineView()->expandItem(m_openedGroup);
    }
    if (!restored.isEmpty()) {
        host().selectNodes({restored.last()});
    }
    host().treeChanged();
}

void VLInsertNodesCommand::revert()
{
    VLJobs& jobs = host().jobs();
    m_held.take(jobs, m_nodes);
    setByteCost(m_held.byteCost());
    if (m_openedGroup && jobs.jobsOutlineView()) {
        jobs.jobsOutlineView()->collapseItem(m_openedGroup);
    }
    host().selectNodes(m_selectionBefore);
    host().treeChanged();
}

void VLInsertNodesCommand::releaseHeld()
{
    m_held.clear();
    m_new.reset();
}
