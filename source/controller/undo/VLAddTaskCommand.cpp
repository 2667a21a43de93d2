/*
 * Records a task that already stands in its job, so apply acts only on a redo. Undo moves the task
 * into m_held and redo moves it back, and the byte cost includes the task only while it is held
 * here.
 */
#include "VLAddTaskCommand.h"

#include "VLTask.h"
#include "VLTaskArrayController.h"

#include <QCoreApplication>

VLAddTaskCommand::VLAddTaskCommand(VLUndoHost& host, VLJob* job, int index, int selectedBefore)
    : VLUndoCommand(host, QCoreApplication::translate("VLUndoHistory", "New Task"), VLUndoSave::Now)
    , m_job(job)
    , m_index(index)
    , m_selectedBefore(selectedBefore)
{
    setByteCost(qint64(sizeof(*this)));
    markDone();
}

void VLAddTaskCommand::apply(bool again)
{
    if (!again) {
        return;
    }
    host().showJob(m_job);
    if (VLTaskArrayController* list = host().taskList(); list && list->content() == m_job) {
        list->insertTasks({m_index}, std::move(m_held));
    }
    m_held.clear();
    setByteCost(qint64(sizeof(*this)));
}

void VLAddTaskCommand::revert()
{
    // Comes first, because the list is changed only while its content is this job.
    host().showJob(m_job);
    VLTaskArrayController* list = host().taskList();
    if (!list || list->content() != m_job) {
        return;
    }
    m_held = list->takeTasks({m_index});
    // The remembered index counts in the job's content, so it is translated into a row of the
    // list.
    list->setSelectionIndex(list->rowOfContentIndex(m_selectedBefore));
    setByteCost(qint64(sizeof(*this)) + (m_held.empty() ? 0 : costOf(*m_held.front())));
}
