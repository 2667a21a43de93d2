#include "VLTreeUnarchiver.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"
#include "VLTreeArchiver.h"

#include <algorithm>

namespace {
// Guess of the bytes a file spends per task, for reserving the task table up front.
constexpr qsizetype expectedBytesPerTask = 128;
} // namespace

VLTreeUnarchiver::VLTreeUnarchiver(QByteArrayView data)
    // Tasks sit one level below the deepest job.
    : VLUnarchiver(data,
                   {{QByteArrayLiteral("VLJobGroup"), true},
                    {QByteArrayLiteral("VLJob"), true},
                    {QByteArrayLiteral("VLTask"), false}},
                   VLTreeArchiver::maximumNodeDepth + 1)
{}

VLUnarchiveResult VLTreeUnarchiver::unarchiveObjectWithData(const QByteArray& data)
{
    return unarchiveObjectWithData(QByteArrayView(data));
}

VLUnarchiveResult VLTreeUnarchiver::unarchiveObjectWithData(QByteArrayView data)
{
    VLTreeUnarchiver coder(data);
    coder.m_tasks.reserve(size_t(data.size() / expectedBytesPerTask) + 1);
    return coder.decodeTree(true);
}

VLUnarchiveResult VLTreeUnarchiver::decodeTree(bool keepTasks)
{
    VLUnarchiveResult result;
    qint64 rootEntry = -1;
    if (decodeRoot(nodeClasses, rootEntry)) {
        result.root = assemble(rootEntry, keepTasks);
    }
    if (!result.root) {
        result.error = error().isEmpty() ? QStringLiteral("the archive did not decode") : error();
    }
    return result;
}

VLJob::Tasks VLTreeUnarchiver::takeTasks(quint64 jobOrdinal)
{
    VLJob::Tasks tasks;
    size_t count = 0;
    const quint32* items = heldList(jobOrdinal, count);
    tasks.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const quint64 ordinal = ordinalOf(items[i]);
        if (ordinal >= m_firstTaskOrdinal && ordinal - m_firstTaskOrdinal < m_tasks.size()) {
            if (std::unique_ptr<VLTask>& task = m_tasks[size_t(ordinal - m_firstTaskOrdinal)]) {
                tasks.push_back(std::move(task));
                ++m_tasksHandedOver;
            }
        }
    }
    if (m_tasksHandedOver == m_tasks.size()) {
        // Every task so far is handed over: the table starts again from the next one, so that a reader that takes
        // each job's tasks holds one job's at a time.
        m_firstTaskOrdinal += m_tasks.size();
        m_tasks.clear();
        m_tasksHandedOver = 0;
    }
    return tasks;
}

bool VLTreeUnarchiver::decodeObjectBody(int classId)
{
    if (classId == TaskClass) {
        std::unique_ptr<VLTask> task = VLTask::makeEmpty();
        VLTask* raw = task.get();
        m_tasks.push_back(std::move(task));
        return raw->initWithCoder(*this);
    }
    if (m_nodeDepth >= VLTreeArchiver::maximumNodeDepth) {
        return fail(QStringLiteral("the tree is nested deeper than %1 levels").arg(VLTreeArchiver::maximumNodeDepth));
    }
    std::unique_ptr<VLJobViewItem> node;
    if (classId == GroupClass) {
        node = VLJobGroup::makeEmpty();
    } else {
        node = VLJob::makeEmpty();
    }
    VLJobViewItem* raw = node.get();
    m_nodes.push_back(std::move(node));
    ++m_nodeDepth;
    const bool ok = raw->initWithCoder(*this);
    --m_nodeDepth;
    return ok;
}

VLJobViewItem* VLTreeUnarchiver::nodeAt(qint64 entry) const
{
    if (entry < 0) {
        return nullptr;
    }
    const int classId = classOf(entry);
    return (classId == GroupClass || classId == JobClass) ? m_nodes[ordinalOf(entry)].get() : nullptr;
}

bool VLTreeUnarchiver::decodeParent(VLJobGroup*& parent)
{
    qint64 entry = -1;
    if (!decodeObject(bit(GroupClass), true, "the parent", entry)) {
        return false;
    }
    parent = entry < 0 ? nullptr : static_cast<VLJobGroup*>(nodeAt(entry));
    return true;
}

bool VLTreeUnarchiver::adoptList(const VLJobViewItem* holder, ClassMask elements, const char* slotName)
{
    if (nodeAt(currentObject()) != holder) {
        return fail(QStringLiteral("%1 read outside its node").arg(QLatin1String(slotName)));
    }
    return decodeHeldList(elements, slotName);
}

bool VLTreeUnarchiver::decodeChildItems(VLJobGroup& group)
{
    return adoptList(&group, nodeClasses, "a child list");
}

bool VLTreeUnarchiver::decodeTasks(VLJob& job)
{
    return adoptList(&job, bit(TaskClass), "a task list");
}

std::unique_ptr<VLJobViewItem> VLTreeUnarchiver::assemble(qint64 rootEntry, bool withTasks)
{
    // First check the root's subtree as the lists describe it, then hand the lists over: nothing is linked before
    // the whole subtree is known to be sound, and nothing outside it is ever linked, so what is discarded is freed
    // object by object, without recursion.
    struct Visit
    {
        qint64 entry;
        int depth;
    };
    struct Holder
    {
        qint64 entry;
        VLJobViewItem* node;
        const quint32* items;
        size_t count;
    };
    std::vector<Holder> holders;
    std::vector<VLJob*> jobs;
    std::vector<Visit> pending{{rootEntry, 1}};
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        // Every node of the subtree sits in its holder's list and names it as parent, so it was decoded inside it
        // and the nesting limit already bounds this depth; it is checked here too because the recursive parts of
        // the model (totals, exports, copying, destruction) rely on it.
        if (visit.depth > VLTreeArchiver::maximumNodeDepth) {
            fail(QStringLiteral("the tree is nested deeper than %1 levels").arg(VLTreeArchiver::maximumNodeDepth));
            return nullptr;
        }
        if (classOf(visit.entry) == JobClass) {
            jobs.push_back(static_cast<VLJob*>(nodeAt(visit.entry)));
        }
        size_t count = 0;
        const quint32* items = heldList(ordinalOf(visit.entry), count);
        if (!items) {
            continue;
        }
        VLJobViewItem* node = nodeAt(visit.entry);
        holders.push_back({visit.entry, node, items, count});
        if (classOf(visit.entry) != GroupClass) {
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            VLJobViewItem* child = nodeAt(items[i]);
            if (child->parent() != node) {
                // Otherwise a parent pointer could name a group that is about to be freed.
                fail(QStringLiteral("the parent of \"%1\" is not the group that holds it").arg(child->displayName()));
                return nullptr;
            }
            pending.push_back({items[i], visit.depth + 1});
        }
    }

    for (const Holder& holder : holders) {
        if (classOf(holder.entry) == GroupClass) {
            VLJobGroup::Children children;
            children.reserve(holder.count);
            for (size_t i = 0; i < holder.count; ++i) {
                children.push_back(std::move(m_nodes[ordinalOf(holder.items[i])]));
            }
            static_cast<VLJobGroup*>(holder.node)->setChildItems(std::move(children));
        } else if (withTasks) {
            VLJob::Tasks tasks;
            tasks.reserve(holder.count);
            for (size_t i = 0; i < holder.count; ++i) {
                tasks.push_back(std::move(m_tasks[ordinalOf(holder.items[i])]));
            }
            // Without a notification per job: nothing observes a tree that is still being read.
            static_cast<VLJob*>(holder.node)->adoptDecodedTasks(std::move(tasks));
        }
    }
    // A file from elsewhere, or edited, may name a selected task the job does not have: the timer and the task list
    // must find the task the index names, so it is brought into the range (0 for a job without tasks), as the tasks
    // are adopted. A file written here always holds such an index, so what both builds write is unchanged.
    for (VLJob* job : jobs) {
        if (job->taskCount() == 0 && job->selectedTask() != 0) {
            job->adoptDecodedTasks({});
        }
    }

    // An older writer put the root's parent chain into the file; the root leaves it here, keeping its level as
    // stored, and the chain is freed with everything else that the result does not hold.
    std::unique_ptr<VLJobViewItem> root = std::move(m_nodes[ordinalOf(rootEntry)]);
    const int level = root->level();
    root->setParent(nullptr);
    root->setLevel(level);
    return root;
}
