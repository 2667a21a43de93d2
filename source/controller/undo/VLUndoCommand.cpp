#include "VLUndoCommand.h"

#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"

#include <algorithm>
#include <vector>

VLUndoCommand::VLUndoCommand(VLUndoHost& host, const QString& name, VLUndoSave save)
    : QUndoCommand(name)
    , m_host(host)
    , m_save(save)
{}

void VLUndoCommand::redo()
{
    if (m_released) {
        return;
    }
    const bool again = m_applied;
    m_applied = true;
    if (!again && m_recorded) {
        return;
    }
    apply(again);
    if (again) {
        m_host.save(m_save);
    }
}

void VLUndoCommand::undo()
{
    if (m_released) {
        return;
    }
    revert();
    m_host.save(m_save);
}

void VLUndoCommand::release()
{
    if (m_released) {
        return;
    }
    m_released = true;
    releaseHeld();
    m_cost = 0;
}

qint64 VLUndoCommand::costOf(const QString& text)
{
    return qint64(sizeof(QString)) + qint64(text.capacity()) * qint64(sizeof(QChar));
}

qint64 VLUndoCommand::costOf(const VLTask& task)
{
    return qint64(sizeof(VLTask)) + qint64(sizeof(std::unique_ptr<VLTask>)) + costOf(task.VL_TASK_DESCRIPTION()) +
           costOf(task.note());
}

qint64 VLUndoCommand::costOfSubtree(const VLJobViewItem& node)
{
    // Walked without recursion: a file may nest groups deeply.
    qint64 cost = 0;
    std::vector<const VLJobViewItem*> pending{&node};
    while (!pending.empty()) {
        const VLJobViewItem* item = pending.back();
        pending.pop_back();
        cost += costOf(item->displayName()) + qint64(sizeof(std::unique_ptr<VLJobViewItem>));
        if (const VLJobGroup* group = item->asGroup()) {
            cost += qint64(sizeof(VLJobGroup));
            for (const auto& child : group->childItems()) {
                pending.push_back(child.get());
            }
        } else if (const VLJob* job = item->asJob()) {
            cost += qint64(sizeof(VLJob)) + costOf(job->invoiceNumber()) + costOf(job->clientAddress());
            for (const auto& task : job->tasks()) {
                cost += costOf(*task);
            }
        }
    }
    return cost;
}

double vlShiftedTime(double current, double from, double to)
{
    if (current == from) {
        return to;
    }
    return std::max(0.0, to + (current - from));
}
