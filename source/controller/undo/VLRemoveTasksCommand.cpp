#include "VLRemoveTasksCommand.h"

#include "VLTask.h"
#include "VLTaskArrayController.h"

VLRemoveTasksCommand::VLRemoveTasksCommand(VLUndoHost& host, const QString& name, VLJob* job, std::vector<int> indexes,
                                           VLJob::Tasks tasks)
    : VLUndoCommand(host, name, VLUndoSave::Now)
    , m_job(job)
    , m_indexes(std::move(indexes))
    , m_held(std::move(tasks))
{
    setByteCost(heldCost());
    markDone();
}

qint64 VLRemoveTasksCommand::heldCost() const
{
    qint64 cost = qint64(sizeof(*this)) + qint64(m_indexes.size() * sizeof(int));
    for (const auto& task : m_held) {
        cost += costOf(*task);
    }
    return cost;
}

void VLRemoveTasksCommand::apply(bool again)
{
    if (!again) {
        return;
    }
    host().showJob(m_job);
    if (VLTaskArrayController* list = host().taskList(); list && list->content() == m_job) {
        m_held = list->takeTasks(m_indexes);
    }
    setByteCost(heldCost());
}

void VLRemoveTasksCommand::revert()
{
    host().showJob(m_job);
    if (VLTaskArrayController* list = host().taskList(); list && list->content() == m_job) {
        list->insertTasks(m_indexes, std::move(m_held));
    }
    m_held.clear();
    setByteCost(heldCost());
}
