#pragma once

#include <QMainWindow>

class QSplitter;
class VLJobOutlineView;
class VLTaskTable;

// The main window: the job list on the left, the current job's tasks on the right, split by a movable divider.
// Closing it quits the application.
class VLMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit VLMainWindow(QWidget* parent = nullptr);

    VLJobOutlineView* jobsOutlineView() const { return m_jobsOutlineView; }
    VLTaskTable* tasksTable() const { return m_tasksTable; }
    QSplitter* splitView() const { return m_splitView; }

private:
    QSplitter* m_splitView;
    VLJobOutlineView* m_jobsOutlineView;
    VLTaskTable* m_tasksTable;
};
