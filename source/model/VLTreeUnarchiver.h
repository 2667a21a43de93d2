#pragma once

#include "VLJob.h"
#include "VLUnarchiver.h"

#include <memory>
#include <vector>

class VLJobGroup;
class VLJobViewItem;
class VLTask;

struct VLUnarchiveResult
{
    std::unique_ptr<VLJobViewItem> root; // null on failure
    QString error;                       // why, for the log; empty on success
    explicit operator bool() const { return root != nullptr; }
};

// Reads the job tree from the archive container: the classes VLJobGroup, VLJob and VLTask, each made empty and
// filled by its `initWithCoder`. Beyond the container's checks, the tree nests at most `maximumNodeDepth` nodes deep
// and within the returned subtree every node's parent is the group that holds it; lists are handed to their groups
// and jobs only once the whole file has been checked, and everything decoded that the result does not hold is freed.
//
// Use `unarchiveObjectWithData`; the per-value operations are for the model classes' `initWithCoder`.
class VLTreeUnarchiver : public VLUnarchiver
{
public:
    // The root object of `data`: a job or group with its subtree, and no parent. A file from an older writer that also
    // holds the root's parent chain decodes too; the root comes back detached from that chain, which is discarded.
    static VLUnarchiveResult unarchiveObjectWithData(const QByteArray& data);
    // The same for bytes held elsewhere. They are only read, and only during the call.
    static VLUnarchiveResult unarchiveObjectWithData(QByteArrayView data);

    // A group (possibly still being decoded) or none.
    bool decodeParent(VLJobGroup*& parent);
    // The child list of `group`, the node being decoded. The children are handed to it (`setChildItems`) once the
    // whole file has been checked.
    bool decodeChildItems(VLJobGroup& group);
    // The task list of `job`, the node being decoded, handed to it (`setTasks`) once the whole file has been checked.
    bool decodeTasks(VLJob& job);

protected:
    enum OwnClassId : int
    {
        GroupClass = FirstOwnClass,
        JobClass,
        TaskClass,
    };
    static constexpr ClassMask nodeClasses = bit(GroupClass) | bit(JobClass);

    explicit VLTreeUnarchiver(QByteArrayView data);
    // The whole file, as `unarchiveObjectWithData` reads it. Without `keepTasks` the jobs of the result come back
    // without their tasks: a subclass takes them as it goes (`takeTasks`).
    VLUnarchiveResult decodeTree(bool keepTasks);
    bool decodeObjectBody(int classId) override;
    VLJobViewItem* nodeAt(qint64 entry) const;
    // The tasks decoded so far that the list of the job with that ordinal holds, handed over; each task is handed
    // over once, and none is then left for the job when the tree is assembled.
    VLJob::Tasks takeTasks(quint64 jobOrdinal);

private:
    bool adoptList(const VLJobViewItem* holder, ClassMask elements, const char* slotName);
    std::unique_ptr<VLJobViewItem> assemble(qint64 rootEntry, bool withTasks);

    // Groups and jobs, by their ordinal among the holders; tasks, by their ordinal among the rest less
    // m_firstTaskOrdinal (the tasks before it were all handed over).
    std::vector<std::unique_ptr<VLJobViewItem>> m_nodes;
    std::vector<std::unique_ptr<VLTask>> m_tasks;
    quint64 m_firstTaskOrdinal = 0;
    size_t m_tasksHandedOver = 0; // of those in m_tasks
    int m_nodeDepth = 0;
};
