#pragma once

#include "VLUndoCommand.h"

#include "VLJob.h"

// A task added to a job ("New Task"), recorded once it is in. Undoing takes the very task out again and keeps it,
// selecting the task that was selected before; redoing puts it back where it was, selected. Both show the job.
class VLAddTaskCommand : public VLUndoCommand
{
public:
    // The task stands at `index` of `job` now; `selectedBefore` is the job's selected task before the add.
    VLAddTaskCommand(VLUndoHost& host, VLJob* job, int index, int selectedBefore);

protected:
    void apply(bool again) override;
    void revert() override;
    void releaseHeld() override { m_held.clear(); }

private:
    VLJob* m_job;
    int m_index;
    int m_selectedBefore;
    VLJob::Tasks m_held;
};
