#include "VLTreeSnapshot.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"
#include "VLTreeArchiver.h"

#include <algorithm>
#include <bit>

namespace {
bool sameBits(double a, double b)
{
    // The archive keeps a double's bits: 0 and -0 are different files, and a NaN is the NaN it is.
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

bool sameDate(const QDateTime& a, const QDateTime& b)
{
    // The archive holds the moment, to the millisecond, or no date: equal moments make equal bytes.
    return a.isValid() == b.isValid() && (!a.isValid() || a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch());
}
} // namespace

bool VLTaskValues::operator==(const VLTaskValues& other) const
{
    return sameBits(time, other.time) && description == other.description && note == other.note &&
           sameDate(date, other.date);
}

std::shared_ptr<const VLTaskListSnapshot> VLTaskListSnapshot::of(const VLJob& job)
{
    // Each task is an object of its own and each text a block of its own, so a copy of many tasks waits on memory
    // more than it computes: the tasks a few places ahead are fetched while this one is copied, and the texts of
    // the next ones while their tasks arrive.
    constexpr size_t taskAhead = 16;
    constexpr size_t textAhead = 8;
    const auto& tasks = job.tasks();
    const size_t count = tasks.size();
    auto list = std::make_shared<VLTaskListSnapshot>();
    list->tasks.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (i + taskAhead < count) {
            __builtin_prefetch(tasks[i + taskAhead].get());
        }
        if (i + textAhead < count) {
            const VLTask& next = *tasks[i + textAhead];
            __builtin_prefetch(next.VL_TASK_DESCRIPTION().constData());
            __builtin_prefetch(next.note().constData());
        }
        const VLTask& task = *tasks[i];
        VLTaskValues& values = list->tasks[i];
        values.description = task.VL_TASK_DESCRIPTION();
        values.note = task.note();
        values.date = task.date();
        values.time = task.time();
        list->textLength += values.description.size() + values.note.size();
    }
    return list;
}

bool VLTreeSnapshot::Node::operator==(const Node& other) const
{
    if (kind != other.kind || level != other.level || name != other.name) {
        return false;
    }
    switch (kind) {
    case Kind::TooDeep:
        return true;
    case Kind::Group:
        return childCount == other.childCount && expanded == other.expanded;
    case Kind::Job:
        break;
    }
    return selectedTask == other.selectedTask && sameBits(storedTotalTime, other.storedTotalTime) &&
           sameBits(hourlyRate, other.hourlyRate) && usesCurrentDate == other.usesCurrentDate &&
           sameDate(invoiceDate, other.invoiceDate) && clientAddress == other.clientAddress &&
           invoiceNumber == other.invoiceNumber &&
           (tasks == other.tasks || (tasks && other.tasks && tasks->tasks == other.tasks->tasks));
}

namespace {
// The estimate is the archiver's: the fixed bytes of every object and a byte for every character, with a margin.
constexpr qsizetype headerBytes = 8 + 4 + 128;
constexpr qsizetype groupBytes = 35;
constexpr qsizetype jobBytes = 95;
constexpr qsizetype taskBytes = 46;

// The one list of no tasks that every outline's jobs share.
const std::shared_ptr<const VLTaskListSnapshot>& noTasks()
{
    static const auto none = std::make_shared<const VLTaskListSnapshot>();
    return none;
}
} // namespace

VLTreeSnapshot VLTreeSnapshot::of(const VLJobViewItem& root)
{
    return ofTree(root, true);
}

VLTreeSnapshot VLTreeSnapshot::outlineOf(const VLJobViewItem& root)
{
    return ofTree(root, false);
}

VLTreeSnapshot VLTreeSnapshot::ofTree(const VLJobViewItem& root, bool withTasks)
{
    VLTreeSnapshot snapshot;
    qsizetype fixed = headerBytes;
    qsizetype text = 0;
    struct Visit
    {
        const VLJobViewItem* node;
        int depth;
    };
    // Depth first, each group before its children and the children in order, as the archiver writes them.
    std::vector<Visit> pending{{&root, 0}};
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        Node node;
        node.name = visit.node->displayName();
        node.level = visit.node->level();
        if (visit.depth >= VLTreeArchiver::maximumNodeDepth) {
            node.kind = Node::Kind::TooDeep;
            snapshot.m_nodes.push_back(std::move(node));
            continue;
        }
        text += node.name.size();
        if (const VLJobGroup* group = visit.node->asGroup()) {
            node.kind = Node::Kind::Group;
            node.childCount = group->numberOfChildren();
            node.expanded = group->isExpanded();
            fixed += groupBytes;
            const auto& children = group->childItems();
            for (auto child = children.crbegin(); child != children.crend(); ++child) {
                pending.push_back({child->get(), visit.depth + 1});
            }
        } else {
            const VLJob* job = visit.node->asJob();
            node.kind = Node::Kind::Job;
            node.selectedTask = withTasks ? job->selectedTask() : 0;
            node.storedTotalTime = job->storedTotalTime();
            node.hourlyRate = job->hourlyRate();
            node.usesCurrentDate = job->invoiceUsesCurrentDate();
            node.clientAddress = job->clientAddress();
            node.invoiceNumber = job->invoiceNumber();
            node.invoiceDate = job->storedInvoiceDate();
            node.tasks = withTasks ? job->taskSnapshot() : noTasks();
            fixed += jobBytes + taskBytes * qsizetype(node.tasks->tasks.size());
            text += node.clientAddress.size() + node.invoiceNumber.size() + node.tasks->textLength;
        }
        snapshot.m_nodes.push_back(std::move(node));
    }
    snapshot.m_estimatedSize = fixed + text + text / 8;
    return snapshot;
}

VLTreeSnapshot VLTreeSnapshot::withoutTasks() const
{
    // Copied, not made again from the tree: the snapshot may be on another thread than the tree by now.
    VLTreeSnapshot outline;
    outline.m_nodes = m_nodes;
    outline.m_estimatedSize = m_estimatedSize;
    for (Node& node : outline.m_nodes) {
        if (node.kind != Node::Kind::Job) {
            continue;
        }
        if (node.tasks) {
            const qsizetype text = node.tasks->textLength;
            outline.m_estimatedSize -= taskBytes * qsizetype(node.tasks->tasks.size()) + text + text / 8;
        }
        node.tasks = noTasks();
        node.selectedTask = 0;
    }
    outline.m_estimatedSize = std::max(outline.m_estimatedSize, headerBytes);
    return outline;
}

QByteArray VLTreeSnapshot::encode(QString* error) const
{
    return VLTreeArchiver::archivedDataWithSnapshot(*this, error);
}
