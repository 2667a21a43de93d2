#pragma once

#include "VLUndoCommand.h"

// "Subtract" in the Idle Warning: the idle time taken from the task that was timed while the user was away.
// Undoing gives back exactly what was taken, whatever the timer has added since; redoing takes it again.
class VLSubtractIdleCommand : public VLUndoCommand
{
public:
    VLSubtractIdleCommand(VLUndoHost& host, VLTask* task, double seconds);

protected:
    void apply(bool again) override;
    void revert() override;

private:
    VLTask* m_task;
    double m_seconds;
    // What the subtraction took (never below 0 seconds), given back by the undo.
    double m_taken = 0.0;
};
