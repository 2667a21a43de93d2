#include "VLTaskListEditing.h"
#include "VLBuildFlavour.h"

#include "VLAlert.h"
#include "VLDeletionSummary.h"
#include "VLJob.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLUndoHistory.h"
#include "VLUserDefaults.h"

#include <QTimer>

#include <algorithm>

VLTaskListEditing::VLTaskListEditing(VLTaskArrayController& controller)
    : m_controller(controller)
{}

void VLTaskListEditing::add()
{
    if (!m_controller.content()) {
        return;
    }
    VLTaskTable* table = m_controller.tableView();
    if (table) {
        // Taking the focus ends any text editing elsewhere in the window.
        table->setFocus(Qt::OtherFocusReason);
    }
    m_controller.clearSortDescriptors();
    const int row = m_controller.rowCount();
    VLJob* job = m_controller.content();
    const int selectedBefore = job->selectedTask();
    m_controller.appendTask(std::make_unique<VLTask>());
    m_controller.setSelectionIndex(row);
    if (VLUndoHistory* history = m_controller.undoHistory()) {
        history->recordTaskAdded(job, job->taskCount() - 1, selectedBefore);
    }
    if (table && !kSecondBuild) {
        // On a later turn, once the view has laid out the new row. The second build leaves the new row unedited.
        QTimer::singleShot(0, table, [table, row] { table->startEditingDescriptionForRow(row); });
    }
    // Asked directly, in both builds: a new task is a change of the job's shape, like a new job.
    if (VLJobDataKeeper* keeper = m_controller.controller()) {
        keeper->saveAllJobData();
    }
}

void VLTaskListEditing::remove()
{
    if (!m_controller.content()) {
        return;
    }
    // No editor may write into a task after it is gone; an edit in progress is kept in the task first.
    if (VLTaskTable* table = m_controller.tableView()) {
        table->endAllEditing();
    }
    if (VLUserDefaultsController::sharedUserDefaultsController()->boolForKeyPath(
            QStringLiteral("values.taskDeleteCheck"))) {
        const int answer = VLAlert::run({VLAlert::Style::Critical,
                                         tr("Delete Task"),
                                         tr("Are you sure you want to delete the selected task?"),
                                         {tr("Delete Task"), tr("Cancel")},
                                         {},
                                         VLDeletionSummary::forTasks(int(m_controller.selectedRows().size()))});
        if (answer != VLAlert::FirstButton) {
            return;
        }
    }
    // Read after the alert: its event loop may have changed the selection or the current job.
    if (VLTaskTable* table = m_controller.tableView()) {
        table->endAllEditing();
    }
    VLJob* job = m_controller.content();
    const std::vector<int> rows = m_controller.selectedRows();
    std::vector<int> indexes = m_controller.contentIndexesOf(rows);
    std::sort(indexes.begin(), indexes.end());
    VLJob::Tasks removed = m_controller.removeArrangedRows(rows);
    if (VLUndoHistory* history = m_controller.undoHistory()) {
        // The deleted tasks are kept for the undo, with the places they had.
        history->recordTasksRemoved(job, std::move(indexes), std::move(removed));
    }
    if (VLJobDataKeeper* keeper = m_controller.controller()) {
        keeper->saveAllJobData();
    }
}
