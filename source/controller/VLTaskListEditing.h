#pragma once

#include <QCoreApplication>

class VLTaskArrayController;

// What the user does to the task list as a whole, for the task list controller that owns this: adding a task (the
// sort dropped, "New Task" last and selected, its description opened in the table on the next turn) and removing the
// selected ones (the table's edits kept first, the "Delete Task" confirmation when the setting asks for it, the row
// nearest the first removed one selected after). Each is saved through the controller's data keeper. The rows
// themselves change through the controller.
class VLTaskListEditing
{
    // The confirmation's texts are the controller's.
    Q_DECLARE_TR_FUNCTIONS(VLTaskArrayController)

public:
    explicit VLTaskListEditing(VLTaskArrayController& controller);
    VLTaskListEditing(const VLTaskListEditing&) = delete;
    VLTaskListEditing& operator=(const VLTaskListEditing&) = delete;

    void add();
    void remove();

private:
    VLTaskArrayController& m_controller;
};
