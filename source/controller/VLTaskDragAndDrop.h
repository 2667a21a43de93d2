#pragma once

#include <QModelIndexList>

#include <optional>
#include <vector>

class QMimeData;
class VLTask;
class VLTaskArrayController;

// Rows dragged within the task table, for the task list controller that owns this. A drag carries
// `VLTaskArrayController::MovedRowsType`: the rows in ascending order, with this process's id, the controller's own
// random token and the serial of the drag, and the tasks picked up are remembered; data from another table, another
// process or an older drag, or rows that no longer name the tasks picked up, are refused. An accepted drop is
// answered at once and the tasks move on the next turn of the event loop, unless a removal or a change of job came in
// between.
class VLTaskDragAndDrop
{
public:
    explicit VLTaskDragAndDrop(VLTaskArrayController& controller);
    VLTaskDragAndDrop(const VLTaskDragAndDrop&) = delete;
    VLTaskDragAndDrop& operator=(const VLTaskDragAndDrop&) = delete;

    // Starts a drag of the rows of `indexes` (this controller's only); nullptr when none is.
    QMimeData* mimeData(const QModelIndexList& indexes);
    std::optional<std::vector<int>> rowsFromMimeData(const QMimeData* data) const;
    // Moves the dragged tasks above the task that stands at `row` now (count or more: the end), on the next turn.
    bool acceptDrop(const QMimeData* data, int row);
    // The tasks picked up may be gone: no drop of that drag is taken any more.
    void forgetDraggedTasks() { m_draggedTasks.clear(); }

private:
    void performDrop(const std::vector<VLTask*>& tasks, VLTask* target, quint64 generation);

    VLTaskArrayController& m_controller;
    quint64 m_token;
    quint64 m_dragSerial = 0;
    std::vector<VLTask*> m_draggedTasks;
};
