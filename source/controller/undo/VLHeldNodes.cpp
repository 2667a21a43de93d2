#include "VLHeldNodes.h"

#include "VLJobGroup.h"
#include "VLJobOutline.h"
#include "VLJobs.h"
#include "VLUndoCommand.h"

#include <QHash>

#include <algorithm>

VLHeldNodes::~VLHeldNodes() = default;

void VLHeldNodes::take(VLJobs& jobs, const QList<VLJobViewItem*>& nodes)
{
    QList<VLJobViewItem*> inTree;
    for (VLJobViewItem* node : nodes) {
        if (node && jobs.isInTree(node)) {
            inTree.append(node);
        }
    }
    const QList<VLJobViewItem*> cover = VLJobs::topmostNodes(inTree);
    QHash<const VLJobViewItem*, VLNodePlace> places;
    for (const VLJobViewItem* node : cover) {
        places.insert(node, VLNodePlace::of(*node));
    }
    std::vector<std::unique_ptr<VLJobViewItem>> removed = jobs.removeNodes(cover);
    for (std::unique_ptr<VLJobViewItem>& node : removed) {
        const VLNodePlace place = places.value(node.get());
        m_entries.push_back({place, std::move(node)});
    }
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.place.path < b.place.path; });
}

QList<VLJobViewItem*> VLHeldNodes::putBack(VLJobs& jobs)
{
    QList<VLJobViewItem*> restored;
    for (Entry& entry : m_entries) {
        VLJobGroup* parent = entry.place.parent;
        int index = entry.place.indexNow();
        if (!entry.place.isValidIn(jobs)) {
            parent = jobs.root();
            index = parent->numberOfChildren();
        }
        VLJobViewItem* node = jobs.insertNode(parent, std::move(entry.node), index);
        if (!node) {
            continue;
        }
        restored.append(node);
        if (VLJobGroup* group = node->asGroup(); group && jobs.jobsOutlineView()) {
            group->updateExpansionInOutlineView(*jobs.jobsOutlineView());
        }
    }
    m_entries.clear();
    return restored;
}

qint64 VLHeldNodes::byteCost() const
{
    qint64 cost = 0;
    for (const Entry& entry : m_entries) {
        cost += qint64(sizeof(Entry)) + VLUndoCommand::costOfSubtree(*entry.node);
    }
    return cost;
}
