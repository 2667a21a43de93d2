#include "VLResetTimesCommand.h"

#include "VLClock.h"
#include "VLJob.h"
#include "VLTask.h"

#include <QCoreApplication>

VLResetTimesCommand::VLResetTimesCommand(VLUndoHost& host, VLJob* job)
    : VLUndoCommand(host, QCoreApplication::translate("VLUndoHistory", "Reset Times"), VLUndoSave::Later)
    , m_job(job)
{
    qint64 cost = qint64(sizeof(*this));
    m_entries.reserve(job->tasks().size());
    for (const auto& task : job->tasks()) {
        m_entries.push_back({task.get(), task->time(), task->date(), task->note()});
        cost += qint64(sizeof(Entry)) + costOf(task->note());
    }
    setByteCost(cost);
}

void VLResetTimesCommand::apply(bool again)
{
    if (!again) {
        m_resetDate = VLClock::now();
    } else {
        host().showJob(m_job);
    }
    for (const Entry& entry : m_entries) {
        entry.task->setSeconds(again ? vlShiftedTime(entry.task->time(), entry.time, 0.0) : 0.0);
        entry.task->setDate(m_resetDate);
        entry.task->setNote(QStringLiteral(""));
    }
}

void VLResetTimesCommand::revert()
{
    host().showJob(m_job);
    for (const Entry& entry : m_entries) {
        entry.task->setSeconds(vlShiftedTime(entry.task->time(), 0.0, entry.time));
        entry.task->setDate(entry.date);
        entry.task->setNote(entry.note);
    }
}
