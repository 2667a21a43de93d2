#include "VLMoveNodesCommand.h"

#include "VLJobGroup.h"
#include "VLJobOutline.h"
#include "VLJobs.h"

#include <algorithm>

VLMoveNodesCommand::VLMoveNodesCommand(VLUndoHost& host, const QString& name, const QList<VLJobViewItem*>& nodes,
                                       VLJobGroup* target, int index, const QList<VLJobViewItem*>& selection)
    : VLUndoCommand(host, name, VLUndoSave::Later)
    , m_nodes(nodes)
    , m_target(target)
    , m_index(index)
    , m_targetWasExpanded(target->isExpanded())
    , m_selection(selection)
{
    for (VLJobViewItem* node : nodes) {
        m_entries.push_back({node, VLNodePlace::of(*node)});
    }
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.place.path < b.place.path; });
    setByteCost(qint64(sizeof(*this)) + qint64(m_entries.size()) * qint64(sizeof(Entry) + 16));
}

bool VLMoveNodesCommand::changedNothing() const
{
    return std::all_of(m_entries.cbegin(), m_entries.cend(), [](const Entry& entry) {
        const VLNodePlace now = VLNodePlace::of(*entry.node);
        return now.parent == entry.place.parent && now.previousSibling == entry.place.previousSibling;
    });
}

void VLMoveNodesCommand::apply(bool again)
{
    if (!again) {
        return;
    }
    VLJobs& jobs = host().jobs();
    jobs.moveNodes(m_nodes, m_target, m_index);
    if (m_target != jobs.root() && jobs.jobsOutlineView()) {
        jobs.jobsOutlineView()->expandItem(m_target);
    }
    host().selectNodes(m_selection);
}

void VLMoveNodesCommand::revert()
{
    VLJobs& jobs = host().jobs();
    for (const Entry& entry : m_entries) {
        if (entry.place.isValidIn(jobs)) {
            jobs.moveNodes({entry.node}, entry.place.parent, entry.place.indexNow());
        }
    }
    if (!m_targetWasExpanded && m_target != jobs.root() && jobs.jobsOutlineView()) {
        jobs.jobsOutlineView()->collapseItem(m_target);
    }
    host().selectNodes(m_selection);
}
