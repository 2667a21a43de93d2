/*
 * Carries out what undo steps ask of the running application by forwarding to the controller and
 * its parts. The main window may be absent: editing and selection then do nothing there, and
 * showJob sets the current job directly instead of selecting its row. Saving depends on the kind
 * the step asks for.
 */
#include "VLAppUndoHost.h"
#include "VLBuildFlavour.h"

#include "KRAppController.h"
#include "VLInfoPanel.h"
#include "VLJob.h"
#include "VLJobCommands.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTimingEngine.h"
#include "VLWindowOpeners.h"

#include <QItemSelectionModel>

VLAppUndoHost::VLAppUndoHost(KRAppController& app)
    : m_app(app)
{}

VLJobs& VLAppUndoHost::jobs() const
{
    return *m_app.jobs();
}

VLTaskArrayController* VLAppUndoHost::taskList() const
{
    return m_app.tasksArrayController();
}

void VLAppUndoHost::endEditing()
{
    if (VLMainWindow* window = m_app.window()) {
        window->tasksTable()->endAllEditing();
        window->jobsOutlineView()->endDescriptionEditing();
    }
    // madeInspector() is used so that ending an edit does not build a panel nobody has opened.
    if (VLInfoPanel* inspector = m_app.windowOpeners().madeInspector()) {
        inspector->commitEditing();
    }
}

// The number tells which editor is on the task: 1 for a table cell, 2 for the table's date editor,
// 3 for the inspector's date field, 0 for none. Tasks are compared by pointer, so an editor open
// on another task gives 0.
int VLAppUndoHost::continuousEditorOn(const VLTask* task) const
{
    const VLMainWindow* window = m_app.window();
    if (!window || !task) {
        return 0;
    }
    const VLTaskTable* table = window->tasksTable();
    if (table->editing() != VLTaskTable::NoSegment && table->taskAtRow(table->editingRow()) == task) {
        return 1;
    }
    if (table->editingDate() && table->editingTask() == task) {
        return 2;
    }
    // The inspector's date field writes every day stepped or typed while it has the focus.
    const VLInfoPanel* inspector = m_app.windowOpeners().madeInspector();
    const QWidget* date =
        inspector && inspector->task() == task ? inspector->findChild<QWidget*>(QStringLiteral("taskDate")) : nullptr;
    // Showing the task is not enough: without the focus in the date field the answer stays 0.
    return date && date->hasFocus() ? 3 : 0;
}

void VLAppUndoHost::stopTimerOn(const QList<VLJobViewItem*>& nodes)
{
    VLTimingEngine& timing = m_app.timingEngine();
    const VLJob* active = m_app.jobs()->activeJob();
    // timerButtonAction is a toggle, so the isTiming check is essential: without it, this call
    // could start the timer. The active job is tested, not the current one, as the user may have
    // selected another job since the start.
    if (timing.isTiming() && active && active->isDescendantOfNodeInArray(nodes)) {
        timing.timerButtonAction();
    }
}

void VLAppUndoHost::selectNodes(const QList<VLJobViewItem*>& nodes)
{
    VLMainWindow* window = m_app.window();
    if (!window) {
        return;
    }
    VLJobOutlineView* outline = window->jobsOutlineView();
    if (nodes.isEmpty()) {
        outline->selectionModel()->clearSelection();
        return;
    }
    // A row shows only when every group above it is open.
    for (VLJobViewItem* node : nodes) {
        QList<VLJobViewItem*> closed;
        // Walks from the innermost group outwards and prepends, so groups are opened from the
        // outside in. For a job in B, itself in A, with both closed, the walk meets B then A, and
        // the list reads A, B.
        for (VLJobGroup* group = node->parent(); group && group != m_app.jobs()->root(); group = group->parent()) {
            if (!outline->isItemExpanded(group)) {
                closed.prepend(group);
            }
        }
        for (VLJobViewItem* group : std::as_const(closed)) {
            outline->expandItem(group);
        }
    }
    outline->selectItems(nodes, false);
}

void VLAppUndoHost::showJob(VLJob* job)
{
    // Returning early for the job already shown leaves the present selection untouched.
    if (!job || m_app.jobs()->currentJob() == job) {
        return;
    }
    if (m_app.window()) {
        selectNodes({job});
    } else {
        m_app.jobs()->setCurrentJob(job);
    }
}

void VLAppUndoHost::treeChanged()
{
    m_app.outlineViewSelectionDidChange();
    m_app.jobCommands().updateRemoveJobButton();
}

void VLAppUndoHost::save(VLUndoSave how)
{
    switch (how) {
    case VLUndoSave::Now:
        m_app.saveAllJobData();
        break;
    case VLUndoSave::AsEdit:
        // The path an ended edit takes: the first build saves on it, the second posts nothing and saves later.
        if constexpr (!kSecondBuild) {
            Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
        }
        break;
    // Nothing is written here; the change goes to the disk with some later save.
    case VLUndoSave::Later:
        break;
    }
}
