#pragma once

#include "VLUndoCommand.h"

#include "VLJob.h"

#include <vector>

// Tasks deleted from a job, recorded with the tasks themselves (kept, not made again) and the stored index each had.
// Undoing puts them back there and selects them; redoing takes them out again. Both show the job. While the timer
// runs on the job, a task put back is timed only once it is selected, and the time it had stays as it was.
class VLRemoveTasksCommand : public VLUndoCommand
{
public:
    // `indexes` ascending, `tasks` in the same order, as the job handed them over.
    VLRemoveTasksCommand(VLUndoHost& host, const QString& name, VLJob* job, std::vector<int> indexes,
                         VLJob::Tasks tasks);

protected:
    void apply(bool again) override;
    void revert() override;
    void releaseHeld() override { m_held.clear(); }

private:
    qint64 heldCost() const;

    VLJob* m_job;
    std::vector<int> m_indexes;
    VLJob::Tasks m_held;
};
