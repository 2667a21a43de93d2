#pragma once

#include <QObject>
#include <QString>

class KRAppController;
class QAction;
class QMenu;
class QMenuBar;
class VLJobs;
class VLMainWindow;

// The main window's menu bar (File, Edit, Jobs, Timer, Window, Help) and the informational items of the tray menu.
// Every item calls one named operation of the application controller or of the collaborator that does the work (the
// timing engine, the job commands, the window openers); this class only builds, enables and titles.
//
// Validation runs on every change that can alter what an item says or whether it applies: the job list's selection,
// the task list's selection, the timer starting or stopping (the active job), and, coalesced to one run on the next
// turn of the event loop, changes of tasks, names and rows. A disabled action's shortcut does not fire, and each
// command checks its own preconditions besides, since a shortcut can come before a menu is ever shown.
class VLMainMenu : public QObject
{
    Q_OBJECT

public:
    // Builds the menu bar on `window`. The controller and the window outlive this object.
    VLMainMenu(KRAppController* controller, VLMainWindow* window, QObject* parent = nullptr);
    ~VLMainMenu() override;

    // Adds the two informational items (job and task summary) at the top of `menu` and "Quit Tarnwick" at its end;
    // they are validated with the menu bar's.
    void addTrayItems(QMenu* menu);

    // Enables and titles every item from the controller's present state.
    void validateMenuItems();
    // Asks for one validation on the next turn of the event loop; repeated requests before it runs cost nothing.
    void scheduleValidation();

    // "%@ - %@" with the display name and the capped clock time of the active job, else the current job, else the
    // current group; "No Job Selected" without one.
    static QString jobSummaryTitle(const VLJobs& jobs);
    // The selected task's description of the active job, else the current job; "No Tasks" when that job has none,
    // "No Task Selected" without a job.
    static QString taskSummaryTitle(const VLJobs& jobs);

    QMenuBar* menuBar() const;
    QAction* importAction() const { return m_import; }
    QAction* archiveSelectedAction() const { return m_archiveSelected; }
    QAction* archiveAllAction() const { return m_archiveAll; }
    QAction* reportsAction() const { return m_reports; }
    QAction* restoreBackupAction() const { return m_restoreBackup; }
    QAction* quitAction() const { return m_quit; }
    QAction* deleteAction() const { return m_delete; }
    QAction* duplicateAction() const { return m_duplicate; }
    QAction* renameAction() const { return m_rename; }
    QAction* preferencesAction() const { return m_preferences; }
    QAction* newJobAction() const { return m_newJob; }
    QAction* newGroupAction() const { return m_newGroup; }
    QAction* resetTimesAction() const { return m_resetTimes; }
    QAction* jobSettingsAction() const { return m_jobSettings; }
    QAction* timerAction() const { return m_timer; }
    QAction* jobSummaryAction() const { return m_jobSummary; }
    QAction* taskSummaryAction() const { return m_taskSummary; }
    QAction* minimizeAction() const { return m_minimize; }
    QAction* inspectorAction() const { return m_inspector; }
    QAction* mainWindowAction() const { return m_mainWindow; }
    QAction* aboutAction() const { return m_about; }
    // The tray's copies, once `addTrayItems` made them; nullptr before.
    QAction* trayJobSummaryAction() const { return m_trayJobSummary; }
    QAction* trayTaskSummaryAction() const { return m_trayTaskSummary; }
    QAction* trayQuitAction() const { return m_trayQuit; }

private:
    // An item that calls `operation` of `receiver`, one of the controller's collaborators or the controller itself.
    template <typename Receiver>
    QAction* addItem(QMenu* menu, const QString& title, Receiver* receiver, void (Receiver::*operation)());
    static QAction* addInformationItem(QMenu* menu);

    KRAppController* m_controller;
    VLMainWindow* m_window;
    bool m_validationScheduled = false;

    QAction* m_import = nullptr;
    QAction* m_archiveSelected = nullptr;
    QAction* m_archiveAll = nullptr;
    QAction* m_reports = nullptr;
    QAction* m_restoreBackup = nullptr;
    QAction* m_quit = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_duplicate = nullptr;
    QAction* m_rename = nullptr;
    QAction* m_preferences = nullptr;
    QAction* m_newJob = nullptr;
    QAction* m_newGroup = nullptr;
    QAction* m_resetTimes = nullptr;
    QAction* m_jobSettings = nullptr;
    QAction* m_timer = nullptr;
    QAction* m_jobSummary = nullptr;
    QAction* m_taskSummary = nullptr;
    QAction* m_minimize = nullptr;
    QAction* m_inspector = nullptr;
    QAction* m_mainWindow = nullptr;
    QAction* m_about = nullptr;
    QAction* m_trayJobSummary = nullptr;
    QAction* m_trayTaskSummary = nullptr;
    QAction* m_trayQuit = nullptr;
};
