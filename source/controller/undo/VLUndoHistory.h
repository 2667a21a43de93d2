#pragma once

#include "VLEditNodeCommand.h"
#include "VLEditTaskCommand.h"
#include "VLUndoHost.h"

#include <QObject>
#include <QUndoStack>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class VLJob;
class VLJobGroup;
class VLJobViewItem;
class VLMoveNodesCommand;
class VLTask;
class VLUndoCommand;

// The application's one history of changes to the job tree and its tasks, behind Edit > Undo and Redo. The
// application controller owns it and hands it to whoever changes the tree.
//
// Commands that change the tree's shape run through it (`addJobItem`, `insertNode`, `removeNodes`, `resetTimes`,
// `subtractIdleTime`) or tell it what they did (`recordTaskAdded`, `recordTasksRemoved`, `recordTaskOrder`). Edits
// of fields need no call: every setter of a task or node posts a notice before and after the change, and a change
// of a node in the tree, or of a task that the task list shows, becomes a step ("Typing", "Rename"). Moves and
// imports dropped onto the job list are taken from the tree controller's signals. Changes made by the steps
// themselves, and those inside an `Unrecorded` scope (the timer's ticks), are not recorded.
//
// Limits: the 100 newest steps, and of those no more than the byte budget (50 MB) of what they hold, the oldest
// going first; the newest step is always kept. A load or any other replacement of the whole tree clears the history.
class VLUndoHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int kStepLimit = 100;
    static constexpr qint64 kByteBudget = qint64(50) * 1024 * 1024;

    explicit VLUndoHistory(std::unique_ptr<VLUndoHost> host, QObject* parent = nullptr);
    ~VLUndoHistory() override;

    VLUndoHost& host() const { return *m_host; }
    const QUndoStack& stack() const { return m_stack; }

    // Runs `command` (its first redo) unless it is marked done, and keeps it as the newest step.
    void push(std::unique_ptr<VLUndoCommand> command);

    bool canUndo() const;
    bool canRedo() const;
    // The names of the next steps ("Delete Job"), empty when there is none.
    QString undoText() const;
    QString redoText() const;
    // End every edit in progress first (what was typed becomes a step of its own), then take one step.
    void undo();
    void redo();
    void clear();

    // What the kept steps hold, by their estimates; the budget may be lowered for tests.
    qint64 heldBytes() const;
    qint64 byteBudget() const { return m_byteBudget; }
    void setByteBudget(qint64 bytes);

    // Edit > Undo and Redo: named after the step they take ("Undo Delete Job"), enabled while there is one.
    QAction* undoAction() const { return m_undoAction; }
    QAction* redoAction() const { return m_redoAction; }

    // The tree's commands, each one step.
    VLJobViewItem* addJobItem(std::unique_ptr<VLJobViewItem> node, const QString& name);
    VLJobViewItem* insertNode(VLJobGroup* parent, std::unique_ptr<VLJobViewItem> node, int index, const QString& name);
    void removeNodes(const QList<VLJobViewItem*>& nodes, const QString& name);
    void resetTimes(VLJob* job);
    void subtractIdleTime(VLTask* task, double seconds);
    // The task list's commands, recorded once done: the task now at `index` was added; the tasks at `indexes`
    // (ascending) were removed and handed over; the tasks were put in `order` (order[i]: the old index of task i).
    void recordTaskAdded(VLJob* job, int index, int selectedBefore);
    void recordTasksRemoved(VLJob* job, std::vector<int> indexes, std::vector<std::unique_ptr<VLTask>> tasks);
    void recordTaskOrder(VLJob* job, std::vector<int> order, const QString& name);

    // While one lives, changes of fields are not recorded (the timer's ticks). `history` may be nullptr.
    class Unrecorded
    {
    public:
        explicit Unrecorded(VLUndoHistory* history);
        ~Unrecorded();
        Unrecorded(const Unrecorded&) = delete;
        Unrecorded& operator=(const Unrecorded&) = delete;

    private:
        VLUndoHistory* m_history;
    };
    // While one lives, the edits of fields recorded become steps of that name, saved as `save` says (Job Settings'
    // OK). `history` may be nullptr.
    class NamedEdit
    {
    public:
        NamedEdit(VLUndoHistory* history, const QString& name, VLUndoSave save);
        ~NamedEdit();
        NamedEdit(const NamedEdit&) = delete;
        NamedEdit& operator=(const NamedEdit&) = delete;

    private:
        VLUndoHistory* m_history;
    };

Q_SIGNALS:
    // A step was added, taken, dropped, or the history was cleared.
    void changed();

private:
    struct Name
    {
        QString name;
        VLUndoSave save;
    };

    bool isRecording() const { return m_applying == 0 && m_unrecorded == 0; }
    void stepsChanged();
    void keepWithinBudget();
    VLUndoCommand* commandAt(int index) const;

    void taskWillChange(VLTask* task);
    void taskUpdated(VLTask* task);
    void nodeWillChange(VLJobViewItem* item);
    void nodeUpdated(VLJobViewItem* item);
    void propertyChanged(void* object, const char* key);
    void nodesAboutToMove(const QList<VLJobViewItem*>& nodes, VLJobGroup* target, int index);
    void nodesMoved();
    void importFinished(const QList<VLJobViewItem*>& imported);
    void treeReplaced();

    std::unique_ptr<VLUndoHost> m_host;
    QUndoStack m_stack;
    qint64 m_byteBudget = kByteBudget;
    int m_applying = 0;
    int m_unrecorded = 0;
    std::optional<Name> m_namedEdit;
    QAction* m_undoAction;
    QAction* m_redoAction;

    // The edit whose setter is running: its object and its fields before.
    VLTask* m_pendingTask = nullptr;
    VLJob* m_pendingTaskJob = nullptr;
    VLEditTaskCommand::Fields m_pendingTaskBefore;
    VLJobViewItem* m_pendingNode = nullptr;
    VLEditNodeCommand::Fields m_pendingNodeBefore;
    std::unique_ptr<VLMoveNodesCommand> m_pendingMove;
};
