#pragma once

#include <QMainWindow>

class KRTitleBoxView;
class VLBottomBar;
class VLJobOutlineView;
class VLTaskTable;
class VLVerticleSplitView;

// The main window: the title box on top, the job list on the left and the current job's tasks on the right split by
// a movable divider, and the bar of small buttons below them. Closing it quits the application.
class VLMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit VLMainWindow(QWidget* parent = nullptr);

    VLJobOutlineView* jobsOutlineView() const { return m_jobsOutlineView; }
    VLTaskTable* tasksTable() const { return m_tasksTable; }
    VLVerticleSplitView* splitView() const { return m_splitView; }
    KRTitleBoxView* titleView() const { return m_titleView; }
    VLBottomBar* bottomBar() const { return m_bottomBar; }

private:
    KRTitleBoxView* m_titleView;
    VLVerticleSplitView* m_splitView;
    VLJobOutlineView* m_jobsOutlineView;
    VLTaskTable* m_tasksTable;
    VLBottomBar* m_bottomBar;
};
