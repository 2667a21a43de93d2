#pragma once

#include "VLBuildFlavour.h"

#include "VLJobDataLoader.h"
#include "VLJobDataStore.h"
#include "VLTaskArrayController.h"
#include "VLTaskSnapshotWarmer.h"
#include "VLTimerJournal.h"
#include "VLTimingEngine.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class VLDataFolderLock;
class VLJobCommands;
class VLJobOutlineView;
class VLJobs;
class VLJobViewItem;
class VLMainMenu;
class VLMainWindow;
class VLTask;
class VLTrayIcon;
class VLUndoHistory;
class VLWindowOpeners;

// The controller of the main window and of the application's life: it owns the job tree controller, loads the job
// data at start, saves it every 300 seconds, after every ended edit and at quit, and connects the job list and the
// task list. It owns and wires three collaborators: the timing engine, the job commands and the window openers. Each
// mechanism it drives (the data files, the views, the timer, the commands) is a class of its own; this class only
// sequences.
class KRAppController : public QObject, public VLJobDataKeeper, private VLTimingHost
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

    // Takes the data folder's lock before anything there is read or written. When another process holds it, shows
    // the alert that Tarnwick is already running with this data and answers false; this controller then never loads
    // or saves, and the caller quits. Asks once; `awakeFromNib` asks too.
    bool lockDataFolder();
    // The program's start found the folder and took its lock itself (before it claimed the bus name): this controller
    // works with that folder and holds the lock from now on. `lock` is nullptr without a folder.
    void adoptDataFolder(const std::optional<QString>& folder, std::unique_ptr<VLDataFolderLock> lock);
    // Tells the user why this start ends without reading or writing anything: another process holds the data folder,
    // or its lock cannot be made. `unopenedFiles` were given to this start and did not reach the process that holds
    // the data, for the reason `why` (may be empty).
    static void refuseDataFolder(const VLDataFolderLock& lock, const QStringList& unopenedFiles = {},
                                 const QString& why = QString());

    // Starts reading the job data file (or only its outline, when that describes the file as it is) on a thread of its
    // own while the window is built; `awakeFromNib` then takes the groups and jobs, and the tasks follow once the
    // window is up (`applicationDidFinishLaunching`), each job's as soon as it is read; after an outline, the file's
    // tree replaces the one shown should they differ. Whatever needs the tasks before they are all in waits for them: a
    // save, the quit, a restore, and any input to the program. Without this call `awakeFromNib` reads the whole file
    // itself.
    void beginLoadingJobData();

    // Wires the main window: loads the job data, fills the job list with its stored expansion, selects the stored
    // row, restores the window frame and the split layout. Does its work the first time only.
    void awakeFromNib(VLMainWindow* window);
    // Starts the save timer.
    void applicationDidFinishLaunching();
    // Every job holds the tasks the file gave it, and the tree is the file's: waits for the reading begun at the
    // start when it is still running. Answers false when the tasks could not be read; the tree must then never be
    // saved.
    bool finishLoadingTasks();
    void saveTimerFired();
    // Writes both job data files from the current tree in the background (the quit waits for the writes); does
    // nothing before the job data was loaded.
    void saveAllJobData() override;
    // The same, answering once the files are written.
    void saveAllJobDataAndWait() override;
    // Closing the main window quits.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    // Ends editing, saves, and stores the selected row, the window frame and the split layout. A save that fails
    // here is the last chance: the user is told why and may try again.
    void applicationWillTerminate();
    // Once the event loop has ended after `applicationWillTerminate`: the job tree is not freed with the controller
    // but left to the process's end (freed as usual in a sanitizer build, whose leak check would report it).
    void leaveJobTreeToProcessEnd();

    // The job list's selection made the current job or group.
    void outlineViewSelectionDidChange();
    // The task list's selection changed: remembers the row in the current job and refreshes what shows it.
    void tableViewSelectionDidChange();
    // The task list's displayed order becomes the current job's stored order (after a header click or a move of
    // rows); the job's selected task stays the same task.
    void updateTaskArray();

    // The timing engine (the timer, idle and sleep, the application icon), the job commands and the window openers,
    // made with this controller and wired to its window by `awakeFromNib`.
    VLTimingEngine& timingEngine() const { return *m_timingEngine; }
    VLJobCommands& jobCommands() const { return *m_jobCommands; }
    VLWindowOpeners& windowOpeners() const { return *m_windowOpeners; }
    // Edit > Undo and Redo: every change of the tree and its tasks, cleared when a tree is loaded or installed.
    VLUndoHistory& undoHistory() const { return *m_undoHistory; }

    // The tray icon, where the desktop has a tray: it shows the drawn icon and offers the timer, the window and the
    // menu's informational items.
    void setTrayIcon(std::unique_ptr<VLTrayIcon> tray);

    // Whether the job data was loaded: nothing is saved or imported before.
    bool isJobDataLoaded() const { return m_jobDataLoaded; }
    // The first selected task of the task list, or nullptr.
    VLTask* selectedTask() const;

    // Redraws the title box when the change concerns what it shows.
    void titleViewNeedsUpdate(VLTask* task);
    void titleViewNeedsUpdate(VLJobViewItem* item);

    // A group was expanded or collapsed in the job list: it remembers that, for the next start.
    void outlineViewItemDidExpand(const QModelIndex& index);
    void outlineViewItemDidCollapse(const QModelIndex& index);

    // Puts `root` in place of the whole tree as the load at start does: references into the old tree (the timer's job
    // first: it stops) let go, the job list shows the new tree with its stored expansion and its first row selected,
    // and the tree is saved.
    void installJobTree(std::unique_ptr<VLJobGroup> root);
    // Quits through the orderly path (`applicationWillTerminate`).
    void terminateAction();

    // The menu bar, made by `awakeFromNib`; nullptr before and once the window is gone.
    VLMainMenu* mainMenu() const;

protected:
    // Closing the main window quits.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the timing engine asks of its host.
    bool hasSelectedTask() const override;
    void redrawTitleView() override;
    void redrawJobList() override;
    void timerButtonImageChanged() override;
    void timerButtonEnabledChanged() override;

    void loadJobData();
    // After a load that read nothing: tells the user, and offers the newest backup that reads.
    void offerBackupAfterFailedLoad();
    // The file held another tree than the outline shown at the start: the file's takes its place.
    void replaceOutlinedTree(VLJobDataStore::LoadOutcome outcome);
    // `root` replaces the tree: an edit in progress ends in the old one first, and the job list shows the new one with
    // its stored expansion and `row` selected.
    void putTreeInPlace(std::unique_ptr<VLJobGroup> root, int row);
    static int storedJobRow();
    void saveAllJobDataAtQuit();
    void jobTasksArrived(VLJob* job);
    // Ends every edit in progress (task table, job list title, inspector) and keeps what was typed.
    void commitEditingInProgress();
    // Attaches the job list to the tree and follows its selection and expansion.
    void connectJobList(VLJobOutlineView* outline);

    std::unique_ptr<VLJobs> m_jobs;
    VLTaskArrayController* m_tasksArrayController;
    VLMainWindow* m_window = nullptr;
    QTimer m_saveTimer;
    VLJobDataStore m_jobDataStore;
    VLJobDataLoader m_jobDataLoader;
    // Beside the job data file while the timer runs, so that a run the process did not live to save is offered at
    // the next start. The timing engine reports the run to it; the saves here report theirs.
    VLTimerJournal m_timerJournal;
    // After the load, so that the first save copies the tasks of the job it changed only.
    VLTaskSnapshotWarmer m_snapshotWarmer;
    std::unique_ptr<VLDataFolderLock> m_dataFolderLock;
    bool m_dataFolderRefused = false;
    bool m_dataFolderChecked = false;
    std::optional<QString> m_startFolder;
    bool m_alreadyLaunched = false;
    // Nothing is saved before the job data was loaded: the empty tree must never replace the user's files.
    bool m_jobDataLoaded = false;
    int m_currTaskIndex = 0;
    bool m_oulineIsCausingChange = false;
    bool m_quitting = false;
    // Belongs to the main window and goes with it.
    QPointer<VLMainMenu> m_mainMenu;

    // Made in this order, after the tree and the task list, so that each lets go of removed nodes in turn.
    std::unique_ptr<VLTimingEngine> m_timingEngine;
    std::unique_ptr<VLJobCommands> m_jobCommands;
    std::unique_ptr<VLWindowOpeners> m_windowOpeners;
    // Last, so that it goes first: its steps point into the tree and hold what was taken out of it.
    std::unique_ptr<VLUndoHistory> m_undoHistory;
};
