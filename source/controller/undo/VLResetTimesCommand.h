#pragma once

#include "VLUndoCommand.h"

#include <QDateTime>
#include <QString>

#include <vector>

class VLJob;

// Reset Times: every task of the job to 0 seconds, dated now, without a note. The step keeps each task's time, date
// and note; undoing gives them back, and any time the timer added since the reset stays added (see `vlShiftedTime`).
// Redoing resets again, to the same date.
class VLResetTimesCommand : public VLUndoCommand
{
public:
    VLResetTimesCommand(VLUndoHost& host, VLJob* job);

protected:
    void apply(bool again) override;
    void revert() override;

private:
    struct Entry
    {
        VLTask* task;
        double time;
        QDateTime date;
        QString note;
    };
    VLJob* m_job;
    QDateTime m_resetDate;
    std::vector<Entry> m_entries;
};
