#pragma once

#include "VLJobDataStore.h"

#include <QObject>
#include <QTimer>

#include <memory>

class VLJobs;
class VLMainWindow;
class VLTaskArrayController;

// The controller of the main window and of the application's life: it owns the job tree controller, loads the job
// data at start, saves it every 300 seconds, after every ended edit and at quit, and connects the job list and the
// task list. Each mechanism it drives (the data files, the views) is a class of its own; this class only sequences.
class KRAppController : public QObject
{
    Q_OBJECT

public:
    // Class initialisation, before the first instance: the shipped defaults and the time-code transformer. Safe to
    // call more than once.
    static void initialize();

    explicit KRAppController(QObject* parent = nullptr);
    ~KRAppController() override;

    VLJobs* jobs() const { return m_jobs.get(); }
    VLTaskArrayController* tasksArrayController() const { return m_tasksArrayController; }
    VLMainWindow* window() const { return m_window; }
    const QTimer& saveTimer() const { return m_saveTimer; }
    VLJobDataStore& jobDataStore() { return m_jobDataStore; }

    // Wires the main window: loads the job data, fills the job list with its stored expansion, selects the stored
    // row, restores the window frame and the split layout. Does its work the first time only.
    void awakeFromNib(VLMainWindow* window);
    // Starts the save timer.
    void applicationDidFinishLaunching();
    void saveTimerFired();
    // Writes both job data files from the current tree; does nothing before the job data was loaded.
    void saveAllJobData();
    // Closing the main window quits.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    // Ends editing, saves, and stores the selected row, the window frame and the split layout.
    void applicationWillTerminate();

    // The job list's selection made the current job or group.
    void outlineViewSelectionDidChange();
    // The task list's displayed order becomes the current job's stored order (after a header click or a move of
    // rows); the job's selected task stays the same task.
    void updateTaskArray();

private:
    void loadJobData();

    std::unique_ptr<VLJobs> m_jobs;
    VLTaskArrayController* m_tasksArrayController;
    VLMainWindow* m_window = nullptr;
    QTimer m_saveTimer;
    VLJobDataStore m_jobDataStore;
    bool m_alreadyLaunched = false;
    // Nothing is saved before the job data was loaded: the empty tree must never replace the user's files.
    bool m_jobDataLoaded = false;
};
