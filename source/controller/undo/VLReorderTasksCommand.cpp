#include "VLReorderTasksCommand.h"

#include "VLJob.h"
#include "VLTaskArrayController.h"

VLReorderTasksCommand::VLReorderTasksCommand(VLUndoHost& host, const QString& name, VLJob* job, std::vector<int> order)
    : VLUndoCommand(host, name, VLUndoSave::Later)
    , m_job(job)
    , m_order(std::move(order))
    , m_inverse(m_order.size())
{
    for (size_t i = 0; i < m_order.size(); ++i) {
        m_inverse[size_t(m_order[i])] = int(i);
    }
    setByteCost(qint64(sizeof(*this)) + 2 * qint64(m_order.size() * sizeof(int)));
    markDone();
}

void VLReorderTasksCommand::apply(bool again)
{
    if (again) {
        reorder(m_order);
    }
}

void VLReorderTasksCommand::revert()
{
    reorder(m_inverse);
}

void VLReorderTasksCommand::reorder(const std::vector<int>& order)
{
    host().showJob(m_job);
    if (VLTaskArrayController* list = host().taskList(); list && list->content() == m_job) {
        list->reorderContent(order);
    } else {
        m_job->reorderTasks(order);
    }
}
