#include "VLEditTaskCommand.h"

#include "VLJob.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"

#include <QCoreApplication>

VLEditTaskCommand::Fields VLEditTaskCommand::Fields::of(const VLTask& task)
{
    return {task.time(), task.VL_TASK_DESCRIPTION(), task.note(), task.date()};
}

QString VLEditTaskCommand::nameFor(const Fields& before, const Fields& after)
{
    Fields redated = before;
    redated.date = after.date;
    if (redated == after) {
        return QCoreApplication::translate("VLUndoHistory", "Change Date");
    }
    return QCoreApplication::translate("VLUndoHistory", "Typing");
}

VLEditTaskCommand::VLEditTaskCommand(VLUndoHost& host, VLJob* job, VLTask* task, Fields before, Fields after)
    : VLUndoCommand(host, nameFor(before, after), VLUndoSave::AsEdit)
    , m_job(job)
    , m_task(task)
    , m_editor(host.continuousEditorOn(task))
    , m_before(std::move(before))
    , m_after(std::move(after))
{
    setByteCost(qint64(sizeof(*this)) + costOf(m_before.description) + costOf(m_before.note) +
                costOf(m_after.description) + costOf(m_after.note));
    markDone();
}

bool VLEditTaskCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const VLEditTaskCommand*>(other);
    // One step while the same editor stays open on the task.
    if (next->m_task != m_task || isReleased() || m_editor == 0 || next->m_editor != m_editor) {
        return false;
    }
    // Time the timer added between the two changes is the timer's: the step's own change stays what was typed.
    m_before.time += next->m_before.time - m_after.time;
    m_after = next->m_after;
    setText(nameFor(m_before, m_after));
    // Typing that ends where it began (a day picked, then the old one again) is no step at all.
    setObsolete(m_before == m_after);
    return true;
}

void VLEditTaskCommand::apply(bool again)
{
    if (again) {
        show(m_before, m_after);
    }
}

void VLEditTaskCommand::revert()
{
    show(m_after, m_before);
}

void VLEditTaskCommand::show(const Fields& from, const Fields& to)
{
    host().showJob(m_job);
    if (VLTaskArrayController* list = host().taskList(); list && list->content() == m_job) {
        const int row = list->rowOfTask(m_task);
        if (row >= 0 && row != list->selectionIndex()) {
            list->setSelectionIndex(row);
        }
    }
    const double time = vlShiftedTime(m_task->time(), from.time, to.time);
    if (m_task->time() != time) {
        m_task->setSeconds(time);
    }
    if (m_task->VL_TASK_DESCRIPTION() != to.description) {
        m_task->VL_SET_TASK_DESCRIPTION(to.description);
    }
    if (m_task->note() != to.note) {
        m_task->setNote(to.note);
    }
    if (m_task->date() != to.date) {
        m_task->setDate(to.date);
    }
}
