#include "VLSubtractIdleCommand.h"

#include "VLTask.h"

#include <QCoreApplication>

VLSubtractIdleCommand::VLSubtractIdleCommand(VLUndoHost& host, VLTask* task, double seconds)
    : VLUndoCommand(host, QCoreApplication::translate("VLUndoHistory", "Subtract Idle Time"), VLUndoSave::Now)
    , m_task(task)
    , m_seconds(seconds)
{
    setByteCost(qint64(sizeof(*this)));
}

void VLSubtractIdleCommand::apply(bool again)
{
    const double before = m_task->time();
    m_task->addSecondsToTime(-(again ? m_taken : m_seconds));
    m_taken = before - m_task->time();
}

void VLSubtractIdleCommand::revert()
{
    m_task->addSecondsToTime(m_taken);
}
