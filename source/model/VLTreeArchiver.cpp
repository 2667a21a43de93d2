#include "VLTreeArchiver.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"
#include "VLTreeSnapshot.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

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

// A run of one job's tasks, which a thread of its own writes into a gap left for it once the classes its objects
// name are named: the bytes and the objects it holds are known before it is written.
struct VLTaskRun
{
    const VLTaskValues* tasks = nullptr;
    size_t count = 0;
    qsizetype bytes = 0;
    quint32 objects = 0;
    bool hasDates = false;
    // A date no archive holds: the writer in order then says so as it always did.
    bool fails = false;
    // Where its gap is in the archive, or -1 when it was written in order.
    qsizetype offset = -1;
};

namespace {
// A task's class record, its two texts' class records and its time; and a date's class record and value.
constexpr qsizetype taskFixedBytes = 5 + 5 + 5 + 9;
constexpr qsizetype dateBytes = 5 + 9;

void measure(VLTaskRun& run)
{
    for (size_t i = 0; i < run.count; ++i) {
        const VLTaskValues& task = run.tasks[i];
        run.bytes += taskFixedBytes + VLArchiver::textSize(task.description) + VLArchiver::textSize(task.note);
        run.objects += 3;
        if (!task.date.isValid()) {
            run.bytes += 1;
            continue;
        }
        double seconds = 0.0;
        run.fails = run.fails || !VLArchiver::dateSeconds(task.date, &seconds);
        run.bytes += dateBytes;
        run.objects += 1;
        run.hasDates = true;
    }
}

// `work(i)` for every i below `count`, on up to `threads` threads, this one among them.
template <typename Work> void forEachInParallel(int threads, size_t count, const Work& work)
{
    std::atomic<size_t> next{0};
    const auto loop = [&] {
        for (size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            work(i);
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads && size_t(t) < count; ++t) {
        try {
            helpers.emplace_back(loop);
        } catch (const std::system_error&) {
            // No thread to be had: the ones there are do the work.
            break;
        }
    }
    loop();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}
} // namespace

QByteArray VLTreeArchiver::archivedDataWithSnapshot(const VLTreeSnapshot& snapshot, QString* error)
{
    // Below some sixteen thousand tasks a thread costs about what it saves.
    constexpr qsizetype fewTasks = 16384;
    constexpr int mostThreads = 8;
    qsizetype tasks = 0;
    for (const VLTreeSnapshot::Node& node : snapshot.nodes()) {
        if (node.kind == VLTreeSnapshot::Node::Kind::Job) {
            tasks += qsizetype(node.tasks->tasks.size());
        }
    }
    const int threads = tasks < fewTasks ? 1 : std::clamp(int(std::thread::hardware_concurrency()), 1, mostThreads);
    return archivedDataWithSnapshot(snapshot, error, threads, 4096);
}

QByteArray VLTreeArchiver::archivedDataWithSnapshot(const VLTreeSnapshot& snapshot, QString* error, int threads,
                                                    size_t runLength)
{
    if (snapshot.isEmpty()) {
        VLTreeArchiver coder(Mode::RootOnly, 0);
        coder.fail(QStringLiteral("there is no tree to write"));
        return coder.finish(error);
    }
    const auto inOrder = [&] {
        VLTreeArchiver coder(Mode::RootOnly, snapshot.estimatedArchiveSize());
        size_t next = 0;
        coder.encodeSnapshotNode(snapshot, next, nullptr);
        return coder.finish(error);
    };
    if (threads <= 1 || runLength == 0) {
        return inOrder();
    }

    // The runs in the order the archive holds them, and a bound on everything else: each group's and job's fixed
    // bytes (docs/archive-format.md), up to three bytes a character of their texts, the header and the classes' names.
    using Kind = VLTreeSnapshot::Node::Kind;
    std::vector<VLTaskRun> runs;
    qsizetype otherBytes = 8 + 4 + 128;
    for (const VLTreeSnapshot::Node& node : snapshot.nodes()) {
        otherBytes += 3 * node.name.size();
        if (node.kind != Kind::Job) {
            otherBytes += 35;
            continue;
        }
        otherBytes += 95 + 3 * (node.clientAddress.size() + node.invoiceNumber.size());
        const std::vector<VLTaskValues>& tasks = node.tasks->tasks;
        for (size_t first = 0; first < tasks.size(); first += runLength) {
            VLTaskRun run;
            run.tasks = tasks.data() + first;
            run.count = std::min(runLength, tasks.size() - first);
            runs.push_back(run);
        }
    }
    if (runs.size() < 2) {
        return inOrder();
    }
    forEachInParallel(threads, runs.size(), [&](size_t i) { measure(runs[i]); });
    qsizetype runBytes = 0;
    for (const VLTaskRun& run : runs) {
        if (run.fails) {
            // Refused; the writer in order names the first reason.
            return inOrder();
        }
        runBytes += run.bytes;
    }

    // The groups and jobs in order, with a gap for every run whose classes are named by then; then the gaps filled.
    VLTreeArchiver coder(Mode::RootOnly, otherBytes + runBytes);
    coder.m_runs = &runs;
    size_t next = 0;
    coder.encodeSnapshotNode(snapshot, next, nullptr);
    coder.m_runs = nullptr;
    if (coder.hasFailed()) {
        return coder.finish(error);
    }
    const quint32 taskClass = quint32(coder.classIndex(TaskClass));
    const quint32 stringClass = quint32(coder.classIndex(StringClass));
    const quint32 dateClass = quint32(coder.classIndex(DateClass));
    forEachInParallel(threads, runs.size(), [&](size_t i) {
        const VLTaskRun& run = runs[i];
        if (run.offset < 0) {
            return;
        }
        char* out = coder.bytesAt(run.offset);
        for (size_t t = 0; t < run.count; ++t) {
            const VLTaskValues& task = run.tasks[t];
            out = writeTaggedAt(out, KnownClassTag, taskClass);
            out = writeTextAt(writeTaggedAt(out, KnownClassTag, stringClass), task.description);
            out = writeTextAt(writeTaggedAt(out, KnownClassTag, stringClass), task.note);
            if (task.date.isValid()) {
                double seconds = 0.0;
                dateSeconds(task.date, &seconds);
                out = writeTaggedBitsAt(writeTaggedAt(out, KnownClassTag, dateClass), 'd', seconds);
            } else {
                *out++ = char(NullTag);
            }
            out = writeTaggedBitsAt(out, 'd', task.time);
        }
        Q_ASSERT(out == coder.bytesAt(run.offset) + run.bytes);
    });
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
    if (!m_runs) {
        encodeSnapshotTasks(tasks.data(), tasks.size());
        return;
    }
    for (size_t first = 0; first < tasks.size();) {
        VLTaskRun& run = (*m_runs)[m_nextRun++];
        if (classIndex(TaskClass) >= 0 && classIndex(StringClass) >= 0 &&
            (!run.hasDates || classIndex(DateClass) >= 0)) {
            run.offset = reserveGap(run.bytes, run.objects);
        } else {
            // The first tasks name the classes that the others' records refer to.
            encodeSnapshotTasks(run.tasks, run.count);
        }
        first += run.count;
    }
}

void VLTreeArchiver::encodeSnapshotTasks(const VLTaskValues* tasks, size_t count)
{
    for (const VLTaskValues* task = tasks; task != tasks + count; ++task) {
        beginObject(TaskClass);
        encodeString(task->description);
        encodeString(task->note);
        encodeDate(task->date);
        encodeDouble(task->time);
    }
}
