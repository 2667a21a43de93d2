/*
 * Turns changes to the job tree and its tasks into steps on a QUndoStack. Commands on the tree's
 * shape come in through public methods and end in `push`; edits of fields are pieced together from
 * the notices before and after a change, whose two snapshots make a step when they differ.
 * Recording rests while `m_applying` (the stack is running a step) or `m_unrecorded` (a scope is
 * alive) is above zero. Public methods that alter the stack finish with `stepsChanged`, which
 * refreshes both actions and emits `changed`.
 */
#include "VLUndoHistory.h"

#include "VLAddTaskCommand.h"
#include "VLInsertNodesCommand.h"
#include "VLJob.h"
#include "VLJobs.h"
#include "VLMoveNodesCommand.h"
#include "VLNotificationCenter.h"
#include "VLRemoveNodesCommand.h"
#include "VLRemoveTasksCommand.h"
#include "VLReorderTasksCommand.h"
#include "VLResetTimesCommand.h"
#include "VLSubtractIdleCommand.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"

#include <QAction>

VLUndoHistory::VLUndoHistory(std::unique_ptr<VLUndoHost> host, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_undoAction(new QAction(tr("Undo"), this))
    , m_redoAction(new QAction(tr("Redo"), this))
{
    // QUndoStack accepts a limit only while it is empty, so this comes before anything can be
    // pushed.
    m_stack.setUndoLimit(kStepLimit);
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction->setShortcut(QKeySequence(tr("Ctrl+Shift+Z")));
    connect(m_undoAction, &QAction::triggered, this, &VLUndoHistory::undo);
    connect(m_redoAction, &QAction::triggered, this, &VLUndoHistory::redo);

    VLNotificationCenter* center = VLNotificationCenter::defaultCenter();
    connect(center, &VLNotificationCenter::VLTaskWillChangeNotification, this, &VLUndoHistory::taskWillChange);
    connect(center, &VLNotificationCenter::VLTaskUpdatedNotification, this, &VLUndoHistory::taskUpdated);
    connect(center, &VLNotificationCenter::VLJobViewItemWillChangeNotification, this, &VLUndoHistory::nodeWillChange);
    connect(center, &VLNotificationCenter::VLJobViewItemUpdatedNotification, this, &VLUndoHistory::nodeUpdated);
    connect(center, &VLNotificationCenter::propertyChanged, this, &VLUndoHistory::propertyChanged);

    VLJobs* jobs = &m_host->jobs();
    connect(jobs, &VLJobs::nodesAboutToMove, this, &VLUndoHistory::nodesAboutToMove);
    connect(jobs, &VLJobs::nodesMoved, this, &VLUndoHistory::nodesMoved);
    connect(jobs, &VLJobs::importFinished, this, &VLUndoHistory::importFinished);
    // A new tree (a load, a restore) has nothing to do with the steps kept.
    connect(jobs, &QAbstractItemModel::modelAboutToBeReset, this, &VLUndoHistory::treeReplaced);
    // Nodes leave the tree only through the steps: any other removal would leave steps pointing into nothing.
    connect(jobs, &VLJobs::nodesAboutToBeRemoved, this, [this] {
        if (m_applying == 0) {
            treeReplaced();
        }
    });
    // Nothing is kept yet, so this gives both actions their first, disabled state.
    stepsChanged();
}

VLUndoHistory::~VLUndoHistory()
{
    // The steps go before the host they were made with.
    m_stack.clear();
}

void VLUndoHistory::push(std::unique_ptr<VLUndoCommand> command)
{
    if (!command) {
        return;
    }
    // The stack runs the step's redo inside its push. The raised count keeps the notices this
    // causes from being recorded as further steps, and keeps a removal made by the step from
    // clearing the history.
    ++m_applying;
    // The stack owns the step from here on, and deletes the undone steps that could still have
    // been redone.
    m_stack.push(command.release());
    --m_applying;
    keepWithinBudget();
    stepsChanged();
}

VLUndoCommand* VLUndoHistory::commandAt(int index) const
{
    // The stack hands out its steps read-only; they are all ours, and the budget must be able to empty old ones.
    return static_cast<VLUndoCommand*>(const_cast<QUndoCommand*>(m_stack.command(index)));
}

bool VLUndoHistory::canUndo() const
{
    // The stack's index counts the applied steps, so the next one to undo stands just below it. A
    // released step stays on the stack and, once it is next, blocks everything older as well.
    return m_stack.canUndo() && !commandAt(m_stack.index() - 1)->isReleased();
}

bool VLUndoHistory::canRedo() const
{
    // No check for released steps is needed: the budget empties only applied ones, and an emptied
    // step cannot be undone to become redoable.
    return m_stack.canRedo();
}

QString VLUndoHistory::undoText() const
{
    return canUndo() ? m_stack.undoText() : QString();
}

QString VLUndoHistory::redoText() const
{
    return canRedo() ? m_stack.redoText() : QString();
}

void VLUndoHistory::undo()
{
    if (!canUndo()) {
        return;
    }
    // Ending the edits may push a step, which is then the one undone, so whether there is a step
    // must be asked again afterwards.
    m_host->endEditing();
    if (!canUndo()) {
        return;
    }
    ++m_applying;
    m_stack.undo();
    --m_applying;
    stepsChanged();
}

void VLUndoHistory::redo()
{
    if (!canRedo()) {
        return;
    }
    // If ending an edit pushes a step, the stack drops the steps ahead of it; the second check
    // then finds nothing to redo, and the typed text stays.
    m_host->endEditing();
    if (!canRedo()) {
        return;
    }
    ++m_applying;
    m_stack.redo();
    --m_applying;
    stepsChanged();
}

void VLUndoHistory::clear()
{
    // The pending edit and move go with the steps, so that a late notice is not matched by address
    // with an object of the old tree.
    m_pendingTask = nullptr;
    m_pendingNode = nullptr;
    m_pendingMove.reset();
    m_stack.clear();
    stepsChanged();
}

void VLUndoHistory::treeReplaced()
{
    clear();
}

qint64 VLUndoHistory::heldBytes() const
{
    qint64 total = 0;
    for (int i = 0; i < m_stack.count(); ++i) {
        // Undone steps count too, as they stay on the stack until a push deletes them.
        total += commandAt(i)->byteCost();
    }
    return total;
}

void VLUndoHistory::setByteBudget(qint64 bytes)
{
    m_byteBudget = bytes;
    keepWithinBudget();
    stepsChanged();
}

void VLUndoHistory::keepWithinBudget()
{
    qint64 total = heldBytes();
    // The oldest steps let go first; the newest one stays whatever it holds.
    for (int i = 0; total > m_byteBudget && i < m_stack.index() - 1; ++i) {
        // With a budget of 50 and applied steps of 30, 20 and 10, the total is 60; the first lets
        // go, 30 remain and the loop ends. The bound spares the next step to undo and everything
        // redoable, so the total can stay above the budget.
        VLUndoCommand* command = commandAt(i);
        total -= command->byteCost();
        command->release();
    }
}

void VLUndoHistory::stepsChanged()
{
    const QString undo = undoText();
    const QString redo = redoText();
    m_undoAction->setEnabled(canUndo());
    m_undoAction->setText(canUndo() ? tr("Undo %1").arg(undo) : tr("Undo"));
    m_redoAction->setEnabled(canRedo());
    m_redoAction->setText(canRedo() ? tr("Redo %1").arg(redo) : tr("Redo"));
    Q_EMIT changed();
}

// MARK: the tree's commands

VLJobViewItem* VLUndoHistory::addJobItem(std::unique_ptr<VLJobViewItem> node, const QString& name)
{
    // The selection always names a place for it.
    VLJobViewItem* added = node.get();
    if (!added) {
        return nullptr;
    }
    // The move leaves `node` empty, which is why the pointer to return was taken above.
    push(VLInsertNodesCommand::nextToSelection(*m_host, name, std::move(node)));
    return added;
}

VLJobViewItem* VLUndoHistory::insertNode(VLJobGroup* parent, std::unique_ptr<VLJobViewItem> node, int index,
                                         const QString& name)
{
    // Checked first, so that the node is never lost on the way: a group in the tree takes any node.
    const VLJobs& jobs = m_host->jobs();
    VLJobViewItem* added = node.get();
    if (!added || !parent || (parent != jobs.root() && !jobs.isInTree(parent))) {
        return nullptr;
    }
    push(VLInsertNodesCommand::at(*m_host, name, std::move(node), parent, index));
    return added;
}

void VLUndoHistory::removeNodes(const QList<VLJobViewItem*>& nodes, const QString& name)
{
    push(std::make_unique<VLRemoveNodesCommand>(*m_host, name, nodes));
}

void VLUndoHistory::resetTimes(VLJob* job)
{
    if (job) {
        push(std::make_unique<VLResetTimesCommand>(*m_host, job));
    }
}

void VLUndoHistory::subtractIdleTime(VLTask* task, double seconds)
{
    if (task) {
        push(std::make_unique<VLSubtractIdleCommand>(*m_host, task, seconds));
    }
}

void VLUndoHistory::recordTaskAdded(VLJob* job, int index, int selectedBefore)
{
    if (job && isRecording()) {
        push(std::make_unique<VLAddTaskCommand>(*m_host, job, index, selectedBefore));
    }
}

void VLUndoHistory::recordTasksRemoved(VLJob* job, std::vector<int> indexes, std::vector<std::unique_ptr<VLTask>> tasks)
{
    // When no step is made, the tasks handed over are destroyed on return, as the parameter owns
    // them.
    if (!job || tasks.empty() || !isRecording()) {
        return;
    }
    const QString name = tasks.size() == 1 ? tr("Delete Task") : tr("Delete Tasks");
    push(std::make_unique<VLRemoveTasksCommand>(*m_host, name, job, std::move(indexes), std::move(tasks)));
}

void VLUndoHistory::recordTaskOrder(VLJob* job, std::vector<int> order, const QString& name)
{
    if (!job || !isRecording()) {
        return;
    }
    bool same = true;
    // An order equal to the positions changes nothing: 0, 1, 2 or an empty order makes no step,
    // while 1, 0, 2 ends the loop at its first entry.
    for (size_t i = 0; i < order.size() && same; ++i) {
        same = order[i] == int(i);
    }
    if (!same) {
        push(std::make_unique<VLReorderTasksCommand>(*m_host, name, job, std::move(order)));
    }
}

// MARK: edits of fields, as the setters tell them

void VLUndoHistory::taskWillChange(VLTask* task)
{
    // Only one task edit is pending at a time. Clearing it first keeps an edit that is not
    // recorded from being paired with an older snapshot.
    m_pendingTask = nullptr;
    if (!isRecording()) {
        return;
    }
    // The task list shows the current job's tasks, the only ones the user edits.
    VLJob* job = m_host->jobs().currentJob();
    const VLTaskArrayController* list = m_host->taskList();
    if (!job || !list || list->content() != job || list->rowOfTask(task) < 0) {
        return;
    }
    m_pendingTask = task;
    m_pendingTaskJob = job;
    m_pendingTaskBefore = VLEditTaskCommand::Fields::of(*task);
}

void VLUndoHistory::taskUpdated(VLTask* task)
{
    if (!task || task != m_pendingTask) {
        return;
    }
    m_pendingTask = nullptr;
    VLEditTaskCommand::Fields after = VLEditTaskCommand::Fields::of(*task);
    if (after == m_pendingTaskBefore) {
        return;
    }
    push(std::make_unique<VLEditTaskCommand>(*m_host, m_pendingTaskJob, task, m_pendingTaskBefore, std::move(after)));
}

void VLUndoHistory::nodeWillChange(VLJobViewItem* item)
{
    m_pendingNode = nullptr;
    if (!isRecording() || !item || !m_host->jobs().isInTree(item)) {
        return;
    }
    m_pendingNode = item;
    m_pendingNodeBefore = VLEditNodeCommand::Fields::of(*item);
}

void VLUndoHistory::nodeUpdated(VLJobViewItem* item)
{
    if (!item || item != m_pendingNode) {
        return;
    }
    // Cleared before the push, so that a second notice for the same change finds nothing pending
    // and makes no second step.
    m_pendingNode = nullptr;
    VLEditNodeCommand::Fields after = VLEditNodeCommand::Fields::of(*item);
    if (after == m_pendingNodeBefore) {
        return;
    }
    const QString name = m_namedEdit ? m_namedEdit->name : VLEditNodeCommand::nameFor(m_pendingNodeBefore, after);
    const VLUndoSave save = m_namedEdit ? m_namedEdit->save : VLUndoSave::AsEdit;
    push(std::make_unique<VLEditNodeCommand>(*m_host, name, save, item, m_pendingNodeBefore, std::move(after)));
}

void VLUndoHistory::propertyChanged(void* object, const char*)
{
    // A job posts its own changes as the job.
    if (m_pendingNode && m_pendingNode->asJob() && object == static_cast<void*>(m_pendingNode->asJob())) {
        // The address compared is the job's own, since a pointer to a base class may hold a
        // different one.
        nodeUpdated(m_pendingNode);
    }
}

// MARK: drops onto the job list

void VLUndoHistory::nodesAboutToMove(const QList<VLJobViewItem*>& nodes, VLJobGroup* target, int index)
{
    m_pendingMove.reset();
    // The step is built before the nodes leave their places, and waits in `m_pendingMove` until
    // `nodesMoved` pushes it.
    if (isRecording()) {
        m_pendingMove = std::make_unique<VLMoveNodesCommand>(*m_host, tr("Move"), nodes, target, index,
                                                             m_host->jobs().selectedNodes());
    }
}

void VLUndoHistory::nodesMoved()
{
    std::unique_ptr<VLMoveNodesCommand> move = std::move(m_pendingMove);
    if (move && !move->changedNothing()) {
        // The tree has already moved the nodes, so the first redo inside `push` must do nothing.
        move->markDone();
        push(std::move(move));
    }
}

void VLUndoHistory::importFinished(const QList<VLJobViewItem*>& imported)
{
    if (!imported.isEmpty() && isRecording()) {
        push(VLInsertNodesCommand::inserted(*m_host, tr("Import"), imported, {}));
    }
}

// MARK: scopes

VLUndoHistory::Unrecorded::Unrecorded(VLUndoHistory* history)
    : m_history(history)
{
    // A count lets scopes nest: recording resumes when the last one ends. The history must outlive
    // the scope, which keeps a plain pointer to it.
    if (m_history) {
        ++m_history->m_unrecorded;
    }
}

VLUndoHistory::Unrecorded::~Unrecorded()
{
    if (m_history) {
        --m_history->m_unrecorded;
    }
}

VLUndoHistory::NamedEdit::NamedEdit(VLUndoHistory* history, const QString& name, VLUndoSave save)
    : m_history(history)
{
    if (m_history) {
        // There is a single slot: a second scope replaces the name, and the end of either clears
        // it. `nodeUpdated` reads it, so the scope must still be alive when the change is
        // reported.
        m_history->m_namedEdit = Name{name, save};
    }
}

VLUndoHistory::NamedEdit::~NamedEdit()
{
    if (m_history) {
        m_history->m_namedEdit.reset();
    }
}
