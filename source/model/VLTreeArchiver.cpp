#include "VLTreeArchiver.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"
#include "VLTreeSnapshot.h"

using namespace VLArchiveFormat;

VLTreeArchiver::VLTreeArchiver(Mode mode, qsizetype sizeHint)
    : VLArchiver({QByteArrayLiteral("VLJobGroup"), QByteArrayLiteral("VLJob"), QByteArrayLiteral("VLTask")}, sizeHint)
    , m_mode(mode)
{}

QByteArray VLTreeArchiver::archivedDataWithRootObject(const VLJobViewItem& root, QString* error)
{
    return archive(root, Mode::RootOnly, error);
}

QByteArray VLTreeArchiver::archivedDataWithParentChain(const VLJobViewItem& root)
{
    return archive(root, Mode::ParentChain);
}

QByteArray VLTreeArchiver::archive(const VLJobViewItem& root, Mode mode, QString* error)
{
    VLTreeArchiver coder(mode, estimatedSize(root));
    coder.encodeNode(root, nullptr, true);
    return coder.finish(error);
}

qsizetype VLTreeArchiver::estimatedSize(const VLJobViewItem& root)
{
    // The bytes of each object when its class is already named and its texts are empty (docs/archive-format.md),
    // and room for the header and the first naming of every class.
    constexpr qsizetype headerBytes = sizeof magic + 4 + 128;
    constexpr qsizetype groupBytes = 35;
    constexpr qsizetype jobBytes = 95;
    constexpr qsizetype taskBytes = 46;
    qsizetype fixed = headerBytes;
    qsizetype text = 0;
    std::vector<const VLJobViewItem*> pending{&root};
    while (!pending.empty()) {
        const VLJobViewItem* node = pending.back();
        pending.pop_back();
        text += node->displayName().size();
        if (const VLJobGroup* group = node->asGroup()) {
            fixed += groupBytes;
            for (const auto& child : group->childItems()) {
                pending.push_back(child.get());
            }
            continue;
        }
        const VLJob* job = node->asJob();
        fixed += jobBytes + taskBytes * qsizetype(job->tasks().size());
        text += job->clientAddress().size() + job->invoiceNumber().size();
        for (const auto& task : job->tasks()) {
            text += task->VL_TASK_DESCRIPTION().size() + task->note().size();
        }
    }
    // A character takes one byte in ASCII and up to three beyond it; most text is ASCII.
    return fixed + text + text / 8;
}

void VLTreeArchiver::encodeParent(const VLJobGroup* parent)
{
    const Frame& frame = m_frames.back();
    if (frame.holder) {
        // The group whose child list is being written is the parent that reads back; it is always on the way down,
        // so this is a back-reference.
        encodeNode(*frame.holder, nullptr, false);
    } else if ((frame.isRoot && m_mode == Mode::RootOnly) || !parent) {
        encodeNull();
    } else {
        encodeNode(*parent, nullptr, false);
    }
}

void VLTreeArchiver::encodeChildItems(const VLJobGroup& group)
{
    beginList(quint32(group.childItems().size()));
    for (const auto& child : group.childItems()) {
        encodeNode(*child, &group, false);
    }
}

void VLTreeArchiver::encodeTasks(const VLJob& job)
{
    beginList(quint32(job.tasks().size()));
    for (const auto& task : job.tasks()) {
        encodeTask(*task);
    }
}

void VLTreeArchiver::encodeNode(const VLJobViewItem& node, const VLJobGroup* holder, bool isRoot)
{
    if (encodeReference(&node)) {
        return;
    }
    if (int(m_frames.size()) >= maximumNodeDepth) {
        fail(QStringLiteral("the tree is nested deeper than %1 levels").arg(maximumNodeDepth));
        encodeNull();
        return;
    }
    beginObject(node.isGroup() ? GroupClass : JobClass, &node);
    m_frames.push_back(Frame{&node, holder, isRoot});
    node.encodeWithCoder(*this);
    m_frames.pop_back();
}

void VLTreeArchiver::encodeTask(const VLTask& task)
{
    beginObject(TaskClass);
    task.encodeWithCoder(*this);
}

QByteArray VLTreeArchiver::archivedDataWithSnapshot(const VLTreeSnapshot& snapshot, QString* error)
{
    VLTreeArchiver coder(Mode::RootOnly, snapshot.estimatedArchiveSize());
    if (snapshot.isEmpty()) {
        coder.fail(QStringLiteral("there is no tree to write"));
        return coder.finish(error);
    }
    size_t next = 0;
    coder.encodeSnapshotNode(snapshot, next, nullptr);
    return coder.finish(error);
}

void VLTreeArchiver::encodeSnapshotNode(const VLTreeSnapshot& snapshot, size_t& next, const void* holder)
{
    // The value sequences of the classes' encodeWithCoder, in the same order (tst_archive holds the two writers to
    // the same bytes); the nesting is bounded by the snapshot, which stops at the deepest level a file may hold.
    using Kind = VLTreeSnapshot::Node::Kind;
    const VLTreeSnapshot::Node& node = snapshot.nodes()[next++];
    if (node.kind == Kind::TooDeep) {
        fail(QStringLiteral("the tree is nested deeper than %1 levels").arg(maximumNodeDepth));
        encodeNull();
        return;
    }
    beginObject(node.kind == Kind::Group ? GroupClass : JobClass, &node);
    encodeString(node.name);
    encodeInt(node.level);
    if (!holder || !encodeReference(holder)) {
        encodeNull();
    }
    if (node.kind == Kind::Group) {
        beginList(quint32(node.childCount));
        for (int i = 0; i < node.childCount; ++i) {
            encodeSnapshotNode(snapshot, next, &node);
        }
        encodeBool(node.expanded);
        return;
    }
    encodeInt(node.selectedTask);
    encodeDouble(node.storedTotalTime);
    encodeNumber(node.hourlyRate);
    encodeBool(node.usesCurrentDate);
    encodeString(node.clientAddress);
    encodeString(node.invoiceNumber);
    encodeDate(node.invoiceDate);
    const std::vector<VLTaskValues>& tasks = node.tasks->tasks;
    beginList(quint32(tasks.size()));
    for (const VLTaskValues& task : tasks) {
        beginObject(TaskClass);
        encodeString(task.description);
        encodeString(task.note);
        encodeDate(task.date);
        encodeDouble(task.time);
    }
}
