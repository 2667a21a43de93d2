#pragma once

#include "VLBuildFlavour.h"

#include "VLJobDataStore.h"
#include "VLTaskArrayController.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class VLIdleSource;
class VLInfoPanel;
class VLJob;
class VLMainMenu;
class VLDataFolderLock;
class VLJobOutlineView;
class VLJobs;
class VLJobViewItem;
class VLMainWindow;
class VLRestoreBackupWindowController;
class VLSleepWatcher;
class VLTask;
class VLTrayIcon;

// The controller of the main window and of the application's life: it owns the job tree controller, loads the job
// data at start, saves it every 300 seconds, after every ended edit and at quit, and connects the job list and the
// task list. Each mechanism it drives (the data files, the views) is a class of its own; this class only sequences.
class KRAppController : public QObject, public VLJobDataKeeper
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

    // Wires the main window: loads the job data, fills the job list with its stored expansion, selects the stored
    // row, restores the window frame and the split layout. Does its work the first time only.
    void awakeFromNib(VLMainWindow* window);
    // Starts the save timer.
    void applicationDidFinishLaunching();
    void saveTimerFired();
    // Writes both job data files from the current tree in the background (the quit waits for the writes); does
    // nothing before the job data was loaded.
    void saveAllJobData() override;
    // Closing the main window quits.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    // Ends editing, saves, and stores the selected row, the window frame and the split layout. A save that fails
    // here is the last chance: the user is told why and may try again.
    void applicationWillTerminate();

    // The job list's selection made the current job or group.
    void outlineViewSelectionDidChange();
    // The task list's selection changed: remembers the row in the current job and refreshes what shows it.
    void tableViewSelectionDidChange();
    // The task list's displayed order becomes the current job's stored order (after a header click or a move of
    // rows); the job's selected task stays the same task.
    void updateTaskArray();

    // Desktop services, handed in by the program (tests hand in fakes). Without an idle source the idle time is 0;
    // without a sleep watcher sleeps go unnoticed (the first tick after a wake still adds the whole sleep).
    void setIdleSource(std::unique_ptr<VLIdleSource> source);
    void setSleepWatcher(std::unique_ptr<VLSleepWatcher> watcher);
    // The tray icon, where the desktop has a tray: it shows the drawn icon and offers the timer and the window.
    void setTrayIcon(std::unique_ptr<VLTrayIcon> tray);
    VLTrayIcon* trayIcon() const { return m_tray.get(); }

    // Timing. One timer in the whole application: it adds the time that passes to the selected task of the job
    // that was current when it started (the active job). Durations are read on the boot-time clock, which never
    // steps and counts a sleep, so neither a clock change nor a suspend distorts what is recorded.
    //
    // Starts the timer (when a job with tasks is selected; silently nothing otherwise) or stops it.
    void timerButtonAction();
    bool isTiming() const { return m_timing; }
    // The accounting tick (every second): adds the time since the previous tick to the timed task.
    void updateTime();
    // The running button's next frame (every 0.1 s).
    void updateAnimation();
    void updateTimerButtonEnabled();
    bool isTimerButtonEnabled() const { return m_timerButtonEnabled; }
    // The picture the timer button shows: "goButton", or "stop1" to "stop8" while running.
    QString timerButtonImageName() const;
    // The first selected task of the task list, or nullptr.
    VLTask* selectedTask() const;
    const QTimer& tickTimer() const { return m_timer; }
    const QTimer& animationTimer() const { return m_animationTimer; }
    const QTimer& idleTimer() const { return m_idleTimer; }

    // Idle and sleep. While timing, the idle check (every 2.5 s) watches how long the user has been away, sleep
    // included; once that reached the limit and the user is back, it offers to subtract it.
    //
    // Seconds since the last user input, from the idle source.
    qint64 idleTime() const;
    void idleTimerFired();
    void computerWillSleep();
    void computerDidWake();
    // A sleep seen only after the wake (no announcement), of that length.
    void computerSlept(double seconds);
    // The idle limit in seconds (the setting holds minutes; 0 turns the warning off).
    int maxIdleTime() const { return m_maxIdleTime; }
    void setMaxIdleTime(int minutes);
    bool isIdleWarningPending() const { return m_showWarning; }
    quint64 totalIdleTime() const { return m_totalIdleTime; }
    quint64 sleepIdleTime() const { return m_sleepIdleTime; }
    // " 1 hour 5 minutes and 30 seconds": the idle time as the alert words it, with its leading space.
    static QString idleText(quint64 seconds);

    // The application icon: plain, or while timing with the badge and the running time as the settings ask.
    void updateDockIcon();
    bool showBadge() const { return m_showBadge; }
    void setShowBadge(bool show);
    bool showTimeStamp() const { return m_showTimeStamp; }
    void setShowTimeStamp(bool show);

    // Redraws the title box when the change concerns what it shows.
    void titleViewNeedsUpdate(VLTask* task);
    void titleViewNeedsUpdate(VLJobViewItem* item);

    // A group was expanded or collapsed in the job list: it remembers that, for the next start.
    void outlineViewItemDidExpand(const QModelIndex& index);
    void outlineViewItemDidCollapse(const QModelIndex& index);

    // Job commands, run from the menus, the bar's buttons and the keyboard. Each checks its own preconditions: a
    // shortcut fires without its menu having been shown. Those that change the tree's shape save at once.
    //
    // A new group or job (with the default hourly rate) next to the selection, selected, its title editor opened on
    // the next turn of the event loop.
    void addJobGroupAction();
    void addJobAction();
    // After the confirmation, removes the selected nodes (each subtree once), stopping the timer first when it runs
    // on one of them. Saves in every case, also after Cancel and with nothing selected.
    void removeJobAction();
    // A deep copy of the selected node right below it, selected; expanded flags kept.
    void duplicateJobItemAction();
    // Zeroes the selected job's task times, dates them now and empties their notes.
    void resetJobTasksTimesAction();
    // The selected node, or the whole tree, to an archive file the user names.
    void archiveSelectedJob();
    void archiveAllJobs();
    void archiveJobItem(VLJobViewItem* node);
    // Archives from the open panel, appended at the end of the top level.
    void importJobArchive();
    // An archive the desktop hands over (the command line, a second start): asks, then imports. Answers whether the
    // node was inserted. Before the job data has loaded, use `openFiles`, which waits for it.
    bool openFile(const QString& path);
    // Queues the files and opens them one after the other, once the job data has loaded.
    void openFiles(const QStringList& paths);
    // The job settings sheet on the current job (a window of its own; see `setJobSettingsSheet`).
    void showPeoplePicker();
    void openPrefsWindowAction();
    void openReportsWindowAction();
    void openAboutWindowAction();
    // The window that lists the dated backups and restores one; made on first use and kept.
    void openRestoreBackupWindowAction();
    VLRestoreBackupWindowController* restoreBackupWindow() const { return m_restoreBackupWindow.get(); }
    // Puts `root` in place of the whole tree as the load at start does: references into the old tree (the timer's job
    // first: it stops) let go, the job list shows the new tree with its stored expansion and its first row selected,
    // and the tree is saved.
    void installJobTree(std::unique_ptr<VLJobGroup> root);
    void showInspectorAction();
    void showMainWindowAction();
    // Quits through the orderly path (`applicationWillTerminate`).
    void terminateAction();
    // The inspector's tab follows the list that has the user's attention.
    void updateInspectorTab(QObject* list);

    // Windows that are made elsewhere. Until one is handed in, its menu item is disabled and its command does
    // nothing. The job settings sheet gets the job and the window it is a sheet on; `cancel` closes it without
    // keeping its edits, which happens when the inspector changes tab and when its job is deleted.
    void setPreferencesWindow(std::function<void()> open);
    void setReportsWindow(std::function<void()> open);
    void setJobSettingsSheet(std::function<void(VLJob* job, QWidget* sheetParent)> show, std::function<void()> cancel);
    bool hasPreferencesWindow() const { return bool(m_openPreferences); }
    bool hasReportsWindow() const { return bool(m_openReports); }
    bool hasJobSettingsSheet() const { return bool(m_showJobSettings); }
    // The job the open job settings sheet edits, or nullptr.
    VLJob* jobSettingsJob() const { return m_jobSettingsJob; }

    // The inspector panel and the menu bar, made by `awakeFromNib`; nullptr before and once the window is gone.
    VLInfoPanel* inspector() const;
    VLMainMenu* mainMenu() const;

protected:
    // Closing the main window quits.
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The application icon was drawn afresh (plain or with the badge), and set on the window and the tray.
    void dockIconChanged(const QImage& icon);

private:
    void loadJobData();
    void redrawTitleView();
    void redrawJobList();
    void startTimers();
    void stopTimers();
    void resetIdleState();
    void applyTimerButtonImage();
    void updateBottomBarEnabled();
    void saveAllJobDataAtQuit();
    // Ends every edit in progress (task table, job list title, inspector) and keeps what was typed.
    void commitEditingInProgress();
    // Attaches the job list to the tree and follows its selection and expansion.
    void connectJobList(VLJobOutlineView* outline);
    void updateRemoveJobButton();
    // Reads one archive and appends it at the end of the top level, selected; the reading error's alert otherwise.
    VLJobViewItem* importArchiveFile(const QString& path);
#if !TARNWICK_SECOND_BUILD
    void scheduleTitleEditing(VLJobViewItem* node);
#endif
    void nodesAboutToBeRemoved(const QList<VLJobViewItem*>& nodes);
    void openNextFile();
    void cancelJobSettingsSheet();

    std::unique_ptr<VLJobs> m_jobs;
    VLTaskArrayController* m_tasksArrayController;
    VLMainWindow* m_window = nullptr;
    QTimer m_saveTimer;
    VLJobDataStore m_jobDataStore;
    std::unique_ptr<VLIdleSource> m_idleSource;
    std::unique_ptr<VLSleepWatcher> m_sleepWatcher;
    std::unique_ptr<VLTrayIcon> m_tray;
    std::unique_ptr<VLDataFolderLock> m_dataFolderLock;
    bool m_dataFolderRefused = false;
    bool m_dataFolderChecked = false;
    std::optional<QString> m_startFolder;
    bool m_alreadyLaunched = false;

    // Timing.
    bool m_timing = false;
    QTimer m_timer;
    QTimer m_animationTimer;
    QTimer m_idleTimer;
    double m_startSeconds = 0.0; // boot-time reading up to which time has been added
    double m_newSeconds = 0.0;
    int m_lastMinutes = 0;
    int m_aCounter = 0;
    bool m_timerButtonEnabled = false;
    int m_currTaskIndex = 0;
    bool m_oulineIsCausingChange = false;
    // Set while the second build adds a group, which leaves the delete button's state alone.
    bool m_addingJobGroup = false;
    // The task the latest tick added to, and how much the ticks added to it in a row.
    VLTask* m_lastTickTask = nullptr;
    double m_addedToLastTickTask = 0.0;

    // Idle.
    int m_maxIdleTime = 0;
    bool m_showWarning = false;
    quint64 m_currentIdleTime = 0;
    quint64 m_totalIdleTime = 0;
    quint64 m_sleepIdleTime = 0;
    std::optional<double> m_startSleep; // boot-time reading when the computer went to sleep
    std::optional<double> m_wakeMoment; // boot-time reading of the latest wake, until the first input after it
    // The task timed when the warning began, and what the ticks added to it since the idle period began: the most
    // that "Subtract" may take back.
    VLTask* m_idleTask = nullptr;
    double m_idleTaskAdded = 0.0;
    bool m_idleAlertOpen = false;

    // Icon.
    bool m_showBadge = true;
    bool m_showTimeStamp = true;
    // Nothing is saved before the job data was loaded: the empty tree must never replace the user's files.
    bool m_jobDataLoaded = false;

    // Commands.
    // Both belong to the main window and go with it.
    QPointer<VLMainMenu> m_mainMenu;
    QPointer<VLInfoPanel> m_inspector;
    // The node whose title editor opens on the next turn; cleared when the node leaves the tree before that.
    VLJobViewItem* m_pendingTitleEdit = nullptr;
    QStringList m_filesToOpen;
    bool m_openingFile = false;
    // Set while a command waits for the user (an alert, a panel): files handed over meanwhile wait for it.
    int m_commandsWaitingForUser = 0;
    bool m_quitting = false;
    // Set once `applicationWillTerminate` runs: its own save follows every step it takes.
    bool m_terminating = false;
    // The node a save panel is open for; cleared when it leaves the tree meanwhile.
    VLJobViewItem* m_archivingNode = nullptr;
    bool m_launched = false;
    std::function<void()> m_openPreferences;
    std::function<void()> m_openReports;
    std::function<void(VLJob*, QWidget*)> m_showJobSettings;
    std::function<void()> m_cancelJobSettings;
    VLJob* m_jobSettingsJob = nullptr;
    std::unique_ptr<VLRestoreBackupWindowController> m_restoreBackupWindow;
};
