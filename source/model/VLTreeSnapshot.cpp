#include "VLTreeSnapshot.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"
#include "VLTreeArchiver.h"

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

VLTreeSnapshot VLTreeSnapshot::of(const VLJobViewItem& root)
{
    // The estimate is the archiver's: the fixed bytes of every object and a byte for every character, with a margin.
    constexpr qsizetype headerBytes = 8 + 4 + 128;
    constexpr qsizetype groupBytes = 35;
    constexpr qsizetype jobBytes = 95;
    constexpr qsizetype taskBytes = 46;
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
            node.selectedTask = job->selectedTask();
            node.storedTotalTime = job->storedTotalTime();
            node.hourlyRate = job->hourlyRate();
            node.usesCurrentDate = job->invoiceUsesCurrentDate();
            node.clientAddress = job->clientAddress();
            node.invoiceNumber = job->invoiceNumber();
            node.invoiceDate = job->storedInvoiceDate();
            node.tasks = job->taskSnapshot();
            fixed += jobBytes + taskBytes * qsizetype(node.tasks->tasks.size());
            text += node.clientAddress.size() + node.invoiceNumber.size() + node.tasks->textLength;
        }
        snapshot.m_nodes.push_back(std::move(node));
    }
    snapshot.m_estimatedSize = fixed + text + text / 8;
    return snapshot;
}

QByteArray VLTreeSnapshot::encode(QString* error) const
{
    return VLTreeArchiver::archivedDataWithSnapshot(*this, error);
}
