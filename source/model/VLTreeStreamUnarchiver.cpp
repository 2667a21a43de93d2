#include "VLTreeStreamUnarchiver.h"

#include "VLJobGroup.h"
#include "VLTask.h"

#include <QSet>

VLTreeStreamUnarchiver::Client::~Client() = default;

bool VLTreeStreamUnarchiver::Client::nodeBegins(quint64)
{
    return true;
}

bool VLTreeStreamUnarchiver::Client::jobRead(quint64, VLJob&, VLJob::Tasks)
{
    return true;
}

bool VLTreeStreamUnarchiver::Client::jobSkimmed(quint64, VLJob&, const std::vector<VLTaskRecord>&)
{
    return true;
}

bool VLTreeStreamUnarchiver::Client::nodeEnded(quint64)
{
    return true;
}

void VLTreeStreamUnarchiver::Client::progress(qsizetype) {}

VLTreeStreamUnarchiver::VLTreeStreamUnarchiver(QByteArrayView data, Client& client, Tasks tasks)
    : VLTreeUnarchiver(data)
    , m_client(client)
    , m_tasks(tasks)
{
    setChecksText(tasks != Tasks::SkimmedAgain);
}

VLTreeStreamUnarchiver::Outline VLTreeStreamUnarchiver::read(QByteArrayView data, Client& client, Tasks tasks)
{
    VLTreeStreamUnarchiver coder(data, client, tasks);
    Outline outline;
    outline.tree = coder.decodeTree(false);
    if (outline.tree) {
        outline.nodes = std::move(coder.m_nodePointers);
        outline.nestingParents = std::move(coder.m_nestingParents);
        // Only the nodes that the tree holds: the rest go with the reader.
        QSet<const VLJobViewItem*> held;
        std::vector<const VLJobViewItem*> pending{outline.tree.root.get()};
        while (!pending.empty()) {
            const VLJobViewItem* node = pending.back();
            pending.pop_back();
            held.insert(node);
            if (const VLJobGroup* group = node->asGroup()) {
                for (const auto& child : group->childItems()) {
                    pending.push_back(child.get());
                }
            }
        }
        for (VLJobViewItem*& node : outline.nodes) {
            if (!held.contains(node)) {
                node = nullptr;
            }
        }
    }
    return outline;
}

bool VLTreeStreamUnarchiver::skimTask()
{
    // A task's values in the order in which VLTask::initWithCoder reads them, with the same checks, so that a file
    // is refused here exactly when it is refused there.
    VLTaskRecord& task = m_taskRecords.emplace_back();
    return decodeStringBytes(task.description) && decodeStringBytes(task.note) && decodeDateSeconds(task.dateSeconds) &&
           decodeDouble(task.time);
}

void VLTreeStreamUnarchiver::reportProgress()
{
    if (bytesRead() >= m_progressAt) {
        m_progressAt = bytesRead() + kProgressBytes;
        m_client.progress(bytesRead());
    }
}

bool VLTreeStreamUnarchiver::decodeObjectBody(int classId)
{
    if (classId == TaskClass) {
        const bool ok = m_tasks != Tasks::Made ? skimTask() : VLTreeUnarchiver::decodeObjectBody(classId);
        reportProgress();
        return ok;
    }
    const qint64 entry = currentObject();
    const quint64 ordinal = ordinalOf(entry);
    // Holders are numbered as they are defined, which is the order in which their bodies begin.
    Q_ASSERT(ordinal == m_nestingParents.size());
    m_nestingParents.push_back(m_openNodes.empty() ? -1 : qint64(m_openNodes.back()));
    m_nodePointers.push_back(nullptr);
    if (!m_client.nodeBegins(ordinal)) {
        return fail(QStringLiteral("the reading was stopped"));
    }
    m_openNodes.push_back(ordinal);
    m_taskRecords.clear();
    const bool ok = VLTreeUnarchiver::decodeObjectBody(classId);
    m_openNodes.pop_back();
    if (!ok) {
        return false;
    }
    VLJobViewItem* node = nodeAt(entry);
    m_nodePointers[ordinal] = node;
    if (classId == JobClass) {
        // Tasks stand only in task lists, so the tasks read since the job began are the job's own.
        const bool handed = m_tasks != Tasks::Made ? m_client.jobSkimmed(ordinal, *node->asJob(), m_taskRecords)
                                                   : m_client.jobRead(ordinal, *node->asJob(), takeTasks(ordinal));
        if (!handed) {
            return fail(QStringLiteral("the reading was stopped"));
        }
    }
    reportProgress();
    return m_client.nodeEnded(ordinal) || fail(QStringLiteral("the reading was stopped"));
}
