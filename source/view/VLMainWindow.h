#pragma once

#include <QMainWindow>

class QSplitter;
class QTableView;
class VLJobOutlineView;
class KRTitleBoxView;

// The main window: the job list on the left, the current job's tasks on the right, split by a movable divider.
// Closing it quits the application.
class VLMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit VLMainWindow(QWidget* parent = nullptr);

    VLJobOutlineView* jobsOutlineView() const { return m_jobsOutlineView; }
    QTableView* tasksTable() const { return m_tasksTable; }
    QSplitter* splitView() const { return m_splitView; }
    QWidget* titleView() const { return m_titleView; }

private:
    QSplitter* m_splitView;
    VLJobOutlineView* m_jobsOutlineView;
    QTableView* m_tasksTable;
    QWidget* m_titleView = nullptr;
};
