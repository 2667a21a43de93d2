#pragma once

#include "VLArchiver.h"

#include <vector>

class VLJob;
class VLJobGroup;
class VLJobViewItem;
class VLTask;
class VLTreeSnapshot;
struct VLTaskRun;
struct VLTaskValues;

// Writes the job tree into the archive container: the classes VLJobGroup, VLJob and VLTask, each object as its class
// record followed by the fixed sequence of values its `encodeWithCoder` writes. Each node is written once; every
// later occurrence becomes a back-reference, which is how the parents come back as the decoded groups that hold
// them.
//
// Use the static entry points; the per-value operations are for the model classes' `encodeWithCoder`.
class VLTreeArchiver : public VLArchiver
{
public:
    // Deepest nesting of nodes (groups and jobs) that a file may hold; the writer refuses deeper trees so that
    // everything it writes reads back.
    static constexpr int maximumNodeDepth = 256;

    // The archive of `root` as its root object: the whole tree when given the tree's root, one job or group (and its
    // subtree) otherwise. The root object's parent is always written as none, so an archive of one job or group
    // never carries the user's other clients, rates and addresses. Empty when the tree cannot be written in a form
    // that reads back (nested deeper than the reader accepts, or a date outside the range a file can hold); the
    // reason then goes to `error` when given. Nothing is logged here: the caller says what failed.
    static QByteArray archivedDataWithRootObject(const VLJobViewItem& root, QString* error = nullptr);
    // The same bytes, and the same refusals, from a snapshot of the tree taken by `VLTreeSnapshot::of(root)`; on any
    // thread.
    static QByteArray archivedDataWithSnapshot(const VLTreeSnapshot& snapshot, QString* error = nullptr);
    // The same bytes, with the tasks of the jobs written on up to `threads` threads at once, in runs of up to
    // `runLength` tasks of one job; one thread writes it all in order. The entry point above picks these for the
    // snapshot's size.
    static QByteArray archivedDataWithSnapshot(const VLTreeSnapshot& snapshot, QString* error, int threads,
                                               size_t runLength);

    // The archive as an older writer made it: the root's parent is written in full, and through it the parent's
    // other children and every ancestor. For tests and fuzz seeds only; the application never writes this form.
    static QByteArray archivedDataWithParentChain(const VLJobViewItem& root);

    // The parent slot of the node being written. Inside a child list the holding group is written (a back-reference);
    // for the archive's root object none, or `parent` itself when writing the older form.
    void encodeParent(const VLJobGroup* parent);
    void encodeChildItems(const VLJobGroup& group);
    void encodeTasks(const VLJob& job);

private:
    enum class Mode
    {
        RootOnly,
        ParentChain,
    };
    enum OwnClassId : int
    {
        GroupClass = FirstOwnClass,
        JobClass,
        TaskClass,
    };
    struct Frame
    {
        const VLJobViewItem* node;
        const VLJobGroup* holder; // the group whose child list is being written, or nullptr
        bool isRoot;
    };

    VLTreeArchiver(Mode mode, qsizetype sizeHint);
    static QByteArray archive(const VLJobViewItem& root, Mode mode, QString* error = nullptr);
    // About the size of the archive of `root`'s subtree: the fixed part of every object plus a byte for every
    // character of text, with a margin for text beyond ASCII.
    static qsizetype estimatedSize(const VLJobViewItem& root);
    void encodeNode(const VLJobViewItem& node, const VLJobGroup* holder, bool isRoot);
    void encodeTask(const VLTask& task);
    // The node at `next` and its subtree, which follows it; `holder` is the snapshot node of the group whose child
    // list is being written, or nullptr for the root.
    void encodeSnapshotNode(const VLTreeSnapshot& snapshot, size_t& next, const void* holder);
    void encodeSnapshotTasks(const VLTaskValues* tasks, size_t count);

    Mode m_mode;
    std::vector<Frame> m_frames;
    // While the tasks are written apart: the runs of the snapshot's tasks, in order, and the next one to meet.
    std::vector<VLTaskRun>* m_runs = nullptr;
    size_t m_nextRun = 0;
};
