#pragma once

#include "VLUndoCommand.h"

#include <vector>

class VLJob;

// A new stored order of a job's tasks: rows moved by dragging, or a sorted order written back to the job. Recorded
// after the job took it; undoing puts the tasks back in the order before (the table shows the stored order then),
// redoing in the new one. Both show the job; the selection stays on the same tasks.
class VLReorderTasksCommand : public VLUndoCommand
{
public:
    // `order[i]` is the index before the change of the task that stands at i after it.
    VLReorderTasksCommand(VLUndoHost& host, const QString& name, VLJob* job, std::vector<int> order);

protected:
    void apply(bool again) override;
    void revert() override;

private:
    void reorder(const std::vector<int>& order);

    VLJob* m_job;
    std::vector<int> m_order;
    std::vector<int> m_inverse;
};
