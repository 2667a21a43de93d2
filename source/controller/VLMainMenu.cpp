/*
 * Builds the main window's menu bar and keeps its texts and enabled states in step with the job
 * tree. The constructor wires each command straight to the object that carries it out, then
 * connects the signals after which the menus may be out of date. Selection and timer changes
 * refresh at once through `validateMenuItems`; bulk changes go through `scheduleValidation`, which
 * merges them into one refresh on a later turn of the event loop. The job list's context menu
 * shares the same actions, and the tray menu, once added, shows the same two summary lines.
 */
#include "VLMainMenu.h"
#include "VLBuildFlavour.h"

#include "KRAppController.h"
#include "KRUtility.h"
#include "VLInfoPanel.h"
#include "VLJob.h"
#include "VLJobCommands.h"
#include "VLJobGroup.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTimingEngine.h"
#include "VLUndoHistory.h"
#include "VLWindowOpeners.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {
// A job counts as selected when the node of the job list's selected row is a job.
bool isJobSelected(const VLMainWindow* window)
{
    // Null when the list has no selected item, which counts as no job.
    const VLJobViewItem* item = window->jobsOutlineView()->selectedItem();
    return item && item->isJob();
}

quint32 wholeSeconds(double seconds)
{
    // Halves away from zero, within what the clock text can show.
    const double rounded = std::round(seconds);
    // Written as a negated comparison so that NaN gives 0 as well, along with negative values and
    // anything that rounds to zero: 0.4 gives 0, while 2.5 goes on as 3.
    if (!(rounded > 0.0)) {
        return 0;
    }
    // The limit is tested before the cast because converting a double outside the range of quint32
    // is undefined. 5000000000 seconds therefore become 4294967295.
    return rounded >= double(std::numeric_limits<quint32>::max()) ? std::numeric_limits<quint32>::max()
                                                                  : quint32(rounded);
}
} // namespace

// The controller must already have its commands, window openers, timing engine, undo history, job
// tree and task controller, and the window its job list: all are used right here, without null
// checks.
VLMainMenu::VLMainMenu(KRAppController* controller, VLMainWindow* window, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_window(window)
{
    QMenuBar* bar = window->menuBar();
    VLJobCommands* commands = &controller->jobCommands();
    VLWindowOpeners* windows = &controller->windowOpeners();
    VLTimingEngine* timing = &controller->timingEngine();

    QMenu* file = bar->addMenu(tr("&File"));
    m_import = addItem(file, tr("Import Job Archive..."), commands, &VLJobCommands::importJobArchive);
    m_import->setShortcut(QKeySequence::Open);
    m_archiveSelected = addItem(file, tr("Archive Selected..."), commands, &VLJobCommands::archiveSelectedJob);
    m_archiveSelected->setShortcut(QKeySequence::Save);
    m_archiveAll = addItem(file, tr("Archive All..."), commands, &VLJobCommands::archiveAllJobs);
    m_archiveAll->setShortcut(QKeySequence(tr("Ctrl+Shift+S")));
    file->addSeparator();
    m_reports = addItem(file, tr("Reports..."), windows, &VLWindowOpeners::openReportsWindowAction);
    m_reports->setShortcut(QKeySequence(tr("Ctrl+R")));
    file->addSeparator();
    m_restoreBackup =
        addItem(file, tr("Restore from Backup..."), windows, &VLWindowOpeners::openRestoreBackupWindowAction);
    file->addSeparator();
    m_quit = addItem(file, tr("Quit"), controller, &KRAppController::terminateAction);
    m_quit->setShortcut(QKeySequence::Quit);
    // On macOS the role moves the entry into the application menu; the roles of Preferences and
    // About below do the same.
    m_quit->setMenuRole(QAction::QuitRole);

    QMenu* edit = bar->addMenu(tr("&Edit"));
    // Named after the step they take, and enabled, by the history itself as it changes.
    edit->addAction(controller->undoHistory().undoAction());
    edit->addAction(controller->undoHistory().redoAction());
    edit->addSeparator();
    m_delete = addItem(edit, tr("Delete Job"), commands, &VLJobCommands::removeJobAction);
    // Delete and Backspace belong to the list that has the focus: on the job list they delete nodes; the task list
    // removes its own tasks. The menu item itself works whatever has the focus.
    m_delete->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    // A widget shortcut fires only while a widget that holds the action has the focus, so the
    // action must also be added to the job list; being in the Edit menu is not enough.
    m_delete->setShortcutContext(Qt::WidgetShortcut);
    window->jobsOutlineView()->addAction(m_delete);
    m_duplicate = addItem(edit, tr("Duplicate Job"), commands, &VLJobCommands::duplicateJobItemAction);
    m_duplicate->setShortcut(QKeySequence(tr("Ctrl+D")));
    // Like Delete, F2 belongs to the job list; the task table has its own editing keys.
    m_rename = addItem(edit, tr("Rename"), window->jobsOutlineView(), &VLJobOutlineView::renameSelectedItem);
    m_rename->setShortcut(QKeySequence(Qt::Key_F2));
    m_rename->setShortcutContext(Qt::WidgetShortcut);
    window->jobsOutlineView()->addAction(m_rename);
    edit->addSeparator();
    m_preferences = addItem(edit, tr("Preferences..."), windows, &VLWindowOpeners::openPrefsWindowAction);
    m_preferences->setShortcut(QKeySequence(tr("Ctrl+,")));
    m_preferences->setMenuRole(QAction::PreferencesRole);

    QMenu* jobsMenu = bar->addMenu(tr("&Jobs"));
    m_newJob = addItem(jobsMenu, tr("New Job"), commands, &VLJobCommands::addJobAction);
    m_newJob->setShortcut(QKeySequence::New);
    m_newGroup = addItem(jobsMenu, tr("New Group"), commands, &VLJobCommands::addJobGroupAction);
    m_newGroup->setShortcut(QKeySequence(tr("Ctrl+Shift+N")));
    jobsMenu->addSeparator();
    m_jobSettings = addItem(jobsMenu, tr("Job Settings..."), windows, &VLWindowOpeners::showPeoplePicker);
    m_jobSettings->setShortcut(QKeySequence(tr("Ctrl+J")));
    m_resetTimes = addItem(jobsMenu, tr("Reset Times"), commands, &VLJobCommands::resetJobTasksTimesAction);

    QMenu* timer = bar->addMenu(tr("&Timer"));
    m_timer = addItem(timer, tr("Start Timer"), timing, &VLTimingEngine::timerButtonAction);
    m_timer->setShortcut(QKeySequence(tr("Ctrl+T")));
    timer->addSeparator();
    m_jobSummary = addInformationItem(timer);
    m_taskSummary = addInformationItem(timer);

    QMenu* windowMenu = bar->addMenu(tr("&Window"));
    m_minimize = windowMenu->addAction(tr("Minimize"));
    m_minimize->setShortcut(QKeySequence(tr("Ctrl+M")));
    // Connected by hand because `addItem` deduces one receiver type from both the object and the
    // method; here the object is a VLMainWindow and the method belongs to QWidget.
    connect(m_minimize, &QAction::triggered, window, &QWidget::showMinimized);
    m_inspector = addItem(windowMenu, tr("Inspector"), windows, &VLWindowOpeners::toggleInspectorAction);
    m_inspector->setShortcut(QKeySequence(tr("Ctrl+I")));
    // The same keys hide it again from inside it.
    if (VLInfoPanel* inspector = windows->madeInspector()) {
        inspector->addAction(m_inspector);
    }
    windowMenu->addSeparator();
    m_mainWindow = addItem(windowMenu, tr("Tarnwick"), windows, &VLWindowOpeners::showMainWindowAction);

    QMenu* help = bar->addMenu(tr("&Help"));
    m_about = addItem(help, tr("About Tarnwick"), windows, &VLWindowOpeners::openAboutWindowAction);
    m_about->setMenuRole(QAction::AboutRole);

    // The job list's context menu: the same commands, texts, shortcuts and enabling as here.
    const auto separator = [this] {
        // Each call makes a new action, since a menu holds a given action only once: adding the
        // same separator again would move it, not show a second one.
        auto* action = new QAction(this);
        action->setSeparator(true);
        return action;
    };
    window->jobsOutlineView()->setContextMenuActions(
        {m_newJob, m_newGroup, separator(), m_rename, m_duplicate, m_delete, separator(), m_archiveSelected});

    // Immediate: what a shortcut pressed next may do depends on these.
    VLJobs* jobs = controller->jobs();
    connect(jobs, &VLJobs::currentJobChanged, this, &VLMainMenu::validateMenuItems);
    connect(jobs, &VLJobs::currentJobGroupChanged, this, &VLMainMenu::validateMenuItems);
    connect(jobs, &VLJobs::activeJobChanged, this, &VLMainMenu::validateMenuItems);
    connect(controller->tasksArrayController(), &VLTaskArrayController::selectionDidChange, this,
            &VLMainMenu::validateMenuItems);
    // Coalesced: a command may change thousands of tasks or rows at once.
    connect(jobs, &QAbstractItemModel::rowsInserted, this, &VLMainMenu::scheduleValidation);
    connect(jobs, &QAbstractItemModel::rowsRemoved, this, &VLMainMenu::scheduleValidation);
    connect(jobs, &QAbstractItemModel::modelReset, this, &VLMainMenu::scheduleValidation);
    VLNotificationCenter* center = VLNotificationCenter::defaultCenter();
    connect(center, &VLNotificationCenter::VLTaskUpdatedNotification, this, &VLMainMenu::scheduleValidation);
    connect(center, &VLNotificationCenter::VLJobViewItemUpdatedNotification, this, &VLMainMenu::scheduleValidation);
    // Refreshing on opening also covers what none of the connections above report, such as whether
    // the reports or preferences window is available.
    for (QMenu* menu : {file, edit, jobsMenu, timer, windowMenu, help}) {
        connect(menu, &QMenu::aboutToShow, this, &VLMainMenu::validateMenuItems);
    }
    validateMenuItems();
}

VLMainMenu::~VLMainMenu() = default;

QMenuBar* VLMainMenu::menuBar() const
{
    return m_window->menuBar();
}

// Title and behaviour are set here; shortcut, role and enabling are left to the caller. The menu
// owns the returned action, and Qt drops the connection when the receiver is destroyed.
template <typename Receiver>
QAction* VLMainMenu::addItem(QMenu* menu, const QString& title, Receiver* receiver, void (Receiver::*operation)())
{
    QAction* action = menu->addAction(title);
    // Straight to the operation: the checked flag of triggered() is not passed on.
    connect(action, &QAction::triggered, receiver, operation);
    return action;
}

QAction* VLMainMenu::addInformationItem(QMenu* menu)
{
    // Only informs: never enabled, and its action does nothing.
    QAction* action = menu->addAction(QString());
    // The text stays empty until `validateMenuItems` fills in the summary.
    action->setEnabled(false);
    return action;
}

void VLMainMenu::addTrayItems(QMenu* menu)
{
    // Null for an empty menu, in which case the insertions below append. A menu with Open and Hide
    // becomes job summary, task summary, separator, Open, Hide, separator, Quit.
    QAction* first = menu->actions().value(0);
    m_trayJobSummary = new QAction(menu);
    m_trayTaskSummary = new QAction(menu);
    m_trayJobSummary->setEnabled(false);
    m_trayTaskSummary->setEnabled(false);
    menu->insertAction(first, m_trayJobSummary);
    menu->insertAction(first, m_trayTaskSummary);
    menu->insertSeparator(first);
    menu->addSeparator();
    m_trayQuit = menu->addAction(tr("Quit Tarnwick"));
    connect(m_trayQuit, &QAction::triggered, m_controller, &KRAppController::terminateAction);
    connect(menu, &QMenu::aboutToShow, this, &VLMainMenu::validateMenuItems);
    // The summaries have no text yet, so they are filled now instead of at the next change.
    validateMenuItems();
}

void VLMainMenu::scheduleValidation()
{
    // The first request queues a refresh and later ones find the flag set: 3000 inserted rows
    // signalled one by one cost one refresh, not 3000. A direct refresh in between clears the flag
    // but does not cancel the queued one, which then merely repeats the work.
    if (m_validationScheduled) {
        return;
    }
    m_validationScheduled = true;
    QTimer::singleShot(0, this, &VLMainMenu::validateMenuItems);
}

void VLMainMenu::validateMenuItems()
{
    // Cleared before any state is read, so a change signalled while this runs can queue another
    // refresh.
    m_validationScheduled = false;
    const VLJobs& jobs = *m_controller->jobs();
    const bool hasRows = jobs.jobCount() > 0;
    // A selected group counts as well as a job, so deleting, duplicating, renaming and archiving
    // work on both.
    const bool hasCurrent = jobs.currentJob() || jobs.currentJobGroup();
    const bool jobSelected = isJobSelected(m_window);

    // The folder wording also stands when nothing is selected; the entry is then disabled by the
    // next line.
    m_delete->setText(jobSelected ? tr("Delete Job") : tr("Delete Folder"));
    m_delete->setEnabled(hasRows && hasCurrent);
    m_archiveSelected->setEnabled(hasRows && hasCurrent);
    m_archiveAll->setEnabled(hasRows);
    m_duplicate->setText(jobSelected ? tr("Duplicate Job") : tr("Duplicate Folder"));
    // Nothing selected, nothing to copy or rename.
    m_duplicate->setEnabled(hasRows && hasCurrent);
    m_rename->setEnabled(hasRows && hasCurrent);
    // Stricter than the entries above: a selected group leaves it disabled.
    m_resetTimes->setEnabled(jobSelected);
    m_timer->setText(jobs.activeJob() ? tr("Stop Timer") : tr("Start Timer"));
    m_jobSettings->setEnabled(m_controller->windowOpeners().hasJobSettingsSheet() && jobs.currentJob());
    m_preferences->setEnabled(m_controller->windowOpeners().hasPreferencesWindow());
    m_reports->setEnabled(m_controller->windowOpeners().hasReportsWindow());

    const QString jobSummary = jobSummaryTitle(jobs);
    const QString taskSummary = taskSummaryTitle(jobs);
    m_jobSummary->setText(jobSummary);
    m_taskSummary->setText(taskSummary);
    // One test covers both entries, because `addTrayItems` creates them together.
    if (m_trayJobSummary) {
        m_trayJobSummary->setText(jobSummary);
        m_trayTaskSummary->setText(taskSummary);
    }
}

QString VLMainMenu::jobSummaryTitle(const VLJobs& jobs)
{
    // The job being timed comes first, then the selected job, then the selected group. While the
    // timer runs on job A, selecting job B leaves A in the summary.
    const VLJobViewItem* subject = jobs.activeJob();
    if (!subject) {
        subject = jobs.currentJob();
    }
    if (!subject) {
        subject = jobs.currentJobGroup();
    }
    if (!subject) {
        return tr("No Job Selected");
    }
    // Both values go in through one `arg` call, so a job name that itself contains "%2" is not
    // replaced by the time. A total of 3599.6 seconds is formatted as 3600.
    return tr("%1 - %2").arg(subject->displayName(), KRUtility::timeFromSeconds(wholeSeconds(subject->totalTime())));
}

QString VLMainMenu::taskSummaryTitle(const VLJobs& jobs)
{
    // The same order as in the job summary but without the group: a selected group with no job
    // being timed gives "No Task Selected".
    const VLJob* subject = jobs.activeJob() ? jobs.activeJob() : jobs.currentJob();
    if (!subject) {
        return tr("No Task Selected");
    }
    // The selection is the one kept by that job, so while the timer runs this describes a task of
    // the timed job, whichever job is selected in the list.
    const VLTask* task = subject->selectedTaskObject();
    if (task) {
        return task->VL_TASK_DESCRIPTION();
    }
    // The second build shows nothing for a job without tasks.
    return kSecondBuild ? QString() : tr("No Tasks");
}
