#pragma once

#include <QList>

class VLJob;
class VLJobs;
class VLJobViewItem;
class VLTask;
class VLTaskArrayController;

// How an undone or redone change reaches the disk: as the change itself did when it was made.
enum class VLUndoSave
{
    Now,    // saved at once in both builds (new and deleted nodes, tasks added or removed, subtracted idle time)
    AsEdit, // saved as an ended edit is: at once in the first build, by the periodic save in the second
    Later,  // left to the periodic save (duplicates, moves, imports, reset times, sorting, Job Settings)
};

// What the undo commands ask of the application around the tree: the tree and the task list they change, the
// editors that must let go first, the timer, the selection that shows what changed, and the save. The application
// controller's adapter implements it; tests may hand in their own.
class VLUndoHost
{
public:
    virtual ~VLUndoHost() = default;

    virtual VLJobs& jobs() const = 0;
    // The list of the current job's tasks; nullptr where there is none.
    virtual VLTaskArrayController* taskList() const = 0;
    // Ends every edit in progress (task table, job list title, inspector), keeping what was typed.
    virtual void endEditing() = 0;
    // The editor open on `task` that writes into it as the user goes, 0 for none: 1 the time editor, 2 the date
    // pop-up, 3 the inspector's date field while it has the focus. Its changes belong to one step until it closes.
    virtual int continuousEditorOn(const VLTask* task) const = 0;
    // Stops the timer when it runs on a job in one of the subtrees.
    virtual void stopTimerOn(const QList<VLJobViewItem*>& nodes) = 0;
    // Selects exactly `nodes` in the job list, opening the groups above them (none: clears the selection).
    virtual void selectNodes(const QList<VLJobViewItem*>& nodes) = 0;
    // Makes `job` the job the task list shows (selecting it in the job list when it is not selected already).
    virtual void showJob(VLJob* job) = 0;
    // The tree's shape changed: the current job and the delete button follow the job list's selection.
    virtual void treeChanged() = 0;
    virtual void save(VLUndoSave how) = 0;
};
