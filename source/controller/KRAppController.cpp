#include "KRAppController.h"
#include "VLBuildFlavour.h"

#include "KRTitleBoxView.h"
#include "KRUtility.h"
#include "VLAboutWindowController.h"
#include "VLAlert.h"
#include "VLBottomBar.h"
#include "VLBottomButton.h"
#include "VLClock.h"
#include "VLCurrencyFormats.h"
#include "VLDataFolderLock.h"
#include "VLDockIconRenderer.h"
#include "VLIdleSource.h"
#include "VLInfoPanel.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLMainMenu.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLPanels.h"
#include "VLPrefsWindowController.h"
#include "VLSecondsToTimeCodeValueTransformer.h"
#include "VLSettingsKeys.h"
#include "VLSleepWatcher.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTrayIcon.h"
#include "VLUpdateChecker.h"
#include "VLUserDefaults.h"
#include "VLVerticleSplitView.h"
#include "VellmarkSplitView.h"
#include "VLJobDataBackups.h"
#include "VLRestoreBackupView.h"
#include "VLRestoreBackupWindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSplitter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kSaveIntervalMs = 300 * 1000;
constexpr int kTickIntervalMs = 1000;
constexpr int kAnimationIntervalMs = 100;
constexpr int kIdleCheckIntervalMs = 2500;
constexpr int kAnimationFrames = 8;
const QString kWindowFrameKey = QStringLiteral("NSWindow Frame mainWindow");
const QString kSplitLayoutName = QStringLiteral("mainSplitView");
} // namespace

void KRAppController::initialize()
{
    VLPrefsWindowController::setupInitialValues();
    VLSecondsToTimeCodeValueTransformer::registerTransformer();
}

KRAppController::KRAppController(QObject* parent)
    : QObject(parent)
    , m_jobs(std::make_unique<VLJobs>())
    , m_tasksArrayController(new VLTaskArrayController(m_jobs.get(), this))
{
    m_tasksArrayController->setController(this);
    // A timed job left without tasks has nothing to time: the timer stops, as a start refuses such a job.
    connect(m_tasksArrayController, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_timing && m_jobs->activeJob() && m_jobs->activeJob()->taskCount() == 0) {
            timerButtonAction();
        }
    });
    m_saveTimer.setInterval(kSaveIntervalMs);
    m_saveTimer.setSingleShot(false);
    connect(&m_saveTimer, &QTimer::timeout, this, &KRAppController::saveTimerFired);
    VLNotificationCenter* center = VLNotificationCenter::defaultCenter();
    connect(center, &VLNotificationCenter::VLToggleTimerNotification, this, &KRAppController::timerButtonAction);
    if constexpr (!kSecondBuild) {
        // The second build saves edits only periodically, by a saving command or at quit, and keeps the stored
        // task order when the table is sorted.
        connect(center, &VLNotificationCenter::VLSaveJobDataNotification, this, &KRAppController::saveAllJobData);
        connect(center, &VLNotificationCenter::VLTableSortedNotification, this, &KRAppController::updateTaskArray);
    }
    connect(center, &VLNotificationCenter::VLTaskUpdatedNotification, this,
            qOverload<VLTask*>(&KRAppController::titleViewNeedsUpdate));
    connect(center, &VLNotificationCenter::VLJobViewItemUpdatedNotification, this,
            qOverload<VLJobViewItem*>(&KRAppController::titleViewNeedsUpdate));
    connect(center, &VLNotificationCenter::VLUpdateInspectorPanelNotification, this,
            &KRAppController::updateInspectorTab);
    connect(m_jobs.get(), &VLJobs::nodesAboutToBeRemoved, this, &KRAppController::nodesAboutToBeRemoved);
    // The delete button is enabled exactly while the list has rows, however they came or went.
    connect(m_jobs.get(), &QAbstractItemModel::rowsInserted, this, &KRAppController::updateRemoveJobButton);
    connect(m_jobs.get(), &QAbstractItemModel::rowsRemoved, this, &KRAppController::updateRemoveJobButton);
    connect(m_jobs.get(), &QAbstractItemModel::modelReset, this, &KRAppController::updateRemoveJobButton);

    m_timer.setInterval(kTickIntervalMs);
    m_animationTimer.setInterval(kAnimationIntervalMs);
    m_idleTimer.setInterval(kIdleCheckIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &KRAppController::updateTime);
    connect(&m_animationTimer, &QTimer::timeout, this, &KRAppController::updateAnimation);
    connect(&m_idleTimer, &QTimer::timeout, this, &KRAppController::idleTimerFired);

    VLUserDefaultsController::sharedUserDefaultsController()->bind(
        VLSettingsKeys::path(VLSettingsKeys::maxIdleTime), this,
        [this](const QVariant& value) { setMaxIdleTime(value.toInt()); });
    VLUserDefaultsController::sharedUserDefaultsController()->bind(
        VLSettingsKeys::path(VLSettingsKeys::showBadge), this,
        [this](const QVariant& value) { setShowBadge(value.toBool()); });
    VLUserDefaultsController::sharedUserDefaultsController()->bind(
        VLSettingsKeys::path(VLSettingsKeys::showTimeStamp), this,
        [this](const QVariant& value) { setShowTimeStamp(value.toBool()); });
    VLUserDefaultsController::sharedUserDefaultsController()->bind(
        VLSettingsKeys::path(VLSettingsKeys::updateCheckInterval), this,
        [](const QVariant& value) { VLUpdateChecker::sharedUpdater()->setUpdateInterval(value.toLongLong()); });
}

KRAppController::~KRAppController() = default;

bool KRAppController::lockDataFolder()
{
    if (m_dataFolderRefused) {
        return false;
    }
    if (m_dataFolderChecked) {
        return true;
    }
    // The start's one request for the folder (without one, its alert is shown here); the load uses the answer.
    const std::optional<QString> folder = KRUtility::applicationSupportFolder();
    if (!folder) {
        // Nothing can be read or written without a folder: nothing to guard either.
        adoptDataFolder(folder, nullptr);
        return true;
    }
    auto lock = std::make_unique<VLDataFolderLock>(*folder);
    if (!lock->tryLock()) {
        m_dataFolderRefused = true;
        refuseDataFolder(*lock);
        return false;
    }
    adoptDataFolder(folder, std::move(lock));
    return true;
}

void KRAppController::adoptDataFolder(const std::optional<QString>& folder, std::unique_ptr<VLDataFolderLock> lock)
{
    m_startFolder = folder;
    m_dataFolderLock = std::move(lock);
    m_dataFolderChecked = true;
}

void KRAppController::refuseDataFolder(const VLDataFolderLock& lock, const QStringList& unopenedFiles,
                                       const QString& why)
{
    const QString folder = lock.folder();
    VLLog::write(QStringLiteral("Unable to lock the job data folder \"%1\": %2").arg(folder, lock.failureReason()));
    QString files;
    if (!unopenedFiles.isEmpty()) {
        QStringList quoted;
        for (const QString& file : unopenedFiles) {
            quoted.append(u'"' + file + u'"');
            VLLog::write(QStringLiteral("Not opened: \"%1\" (%2)").arg(file, why));
        }
        const QString reason = why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why);
        const QString sentence =
            unopenedFiles.size() == 1
                ? tr("The file %1 was not opened%2. Open it in the Tarnwick that has the job data.")
                : tr("The files %1 were not opened%2. Open them in the Tarnwick that has the job data.");
        files = QStringLiteral("\n\n") + sentence.arg(quoted.join(QStringLiteral(", ")), reason);
    }
    if (lock.heldByAnotherProcess()) {
        VLAlert::run({VLAlert::Style::Warning,
                      tr("Tarnwick Is Already Running"),
                      tr("Tarnwick is already running with the job data in \"%1\" (%2). This copy quits without "
                         "saving anything, so that neither overwrites the other's work.")
                              .arg(folder, lock.failureReason()) +
                          files,
                      {tr("Quit")}});
        return;
    }
    VLAlert::run({VLAlert::Style::Critical,
                  tr("The Job Data Folder Cannot Be Locked"),
                  tr("Tarnwick could not lock its job data folder \"%1\": %2. This copy quits without reading or "
                     "saving anything, so that it never writes over another copy's work.")
                          .arg(folder, lock.failureReason()) +
                      files,
                  {tr("Quit")}});
}

void KRAppController::loadJobData()
{
    if (!lockDataFolder()) {
        return;
    }
    const std::optional<QString> folder = m_startFolder;
    if (folder) {
        // Held by this process alone now, so no save of another is in progress there.
        VLJobDataStore::removeSaveLeftovers(*folder);
    }
    VLJobDataStore::LoadOutcome outcome = m_jobDataStore.load(folder);
    m_jobDataLoaded = true;
    if (outcome.root) {
        m_jobs->setRoot(std::move(outcome.root));
    }
    if (outcome.failed) {
        // Nothing was loaded: the newest backup that reads is offered in its place. The files that did not read stay
        // as they are until the first save moves them aside.
        std::optional<VLJobDataBackups::Backup> backup;
        if (folder) {
            backup = VLJobDataBackups(*folder).newestReadable();
        }
        QString text = tr("There was an error reading your job data. Please restore from a backup.");
        QStringList buttons{tr("OK")};
        if (backup) {
            const QString offer = tr("The newest backup that reads is of %1: %2, %3 in total.")
                                      .arg(VLRestoreBackupView::dateText(backup->date),
                                           VLRestoreBackupView::jobCountText(backup->jobCount),
                                           VLRestoreBackupView::totalTimeText(backup->totalTime));
            text += QStringLiteral("\n\n") + offer;
            buttons = QStringList{tr("Open Backup"), tr("OK")};
        }
        const int answer = VLAlert::run({VLAlert::Style::Critical, tr("Error Reading Job Data"), text, buttons});
        if (backup && answer == VLAlert::FirstButton) {
            QString error;
            if (std::unique_ptr<VLJobGroup> root = VLJobDataBackups::readTree(backup->path, &error)) {
                m_jobs->setRoot(std::move(root));
                VLLog::write(QStringLiteral("Opened the backup \"%1\" in place of the job data").arg(backup->path));
            } else {
                VLLog::write(QStringLiteral("Could not read the backup \"%1\" (%2)").arg(backup->path, error));
            }
        }
    }
}

void KRAppController::installJobTree(std::unique_ptr<VLJobGroup> root)
{
    if (!root || !m_jobDataLoaded) {
        return;
    }
    if (m_window) {
        m_window->tasksTable()->endAllEditing();
    }
    m_jobs->setRoot(std::move(root));
    if (m_window) {
        VLJobOutlineView* outline = m_window->jobsOutlineView();
        m_jobs->updateJobOutlinveViewExpantion(*outline);
        outline->selectRow(0);
        outlineViewSelectionDidChange();
    }
    saveAllJobData();
}

void KRAppController::openRestoreBackupWindowAction()
{
    if (!m_restoreBackupWindow) {
        m_restoreBackupWindow = std::make_unique<VLRestoreBackupWindowController>(this);
    }
    m_restoreBackupWindow->showWindow();
}

void KRAppController::awakeFromNib(VLMainWindow* window)
{
    if (m_alreadyLaunched) {
        return;
    }
    m_alreadyLaunched = true;
    m_window = window;

    loadJobData();

    window->titleView()->setJobs(m_jobs.get());
    VLBottomButton* timerButton = window->bottomBar()->timerButton();
    timerButton->setImageName(timerButtonImageName());
    timerButton->setDisabledImageName(QStringLiteral("goButton_disabled"));
    connect(timerButton, &QAbstractButton::clicked, this, &KRAppController::timerButtonAction);
    connect(window->bottomBar()->addTaskButton(), &QAbstractButton::clicked, m_tasksArrayController,
            &VLTaskArrayController::add);
    connect(window->bottomBar()->removeTaskButton(), &QAbstractButton::clicked, m_tasksArrayController,
            &VLTaskArrayController::remove);
    connect(window->bottomBar()->addJobButton(), &QAbstractButton::clicked, this, &KRAppController::addJobAction);
    window->bottomBar()->addJobButton()->setEnabled(true);
    connect(window->bottomBar()->removeJobButton(), &QAbstractButton::clicked, this, &KRAppController::removeJobAction);

    VLJobOutlineView* outline = window->jobsOutlineView();
    connectJobList(outline);
    window->tasksTable()->setArrayController(m_tasksArrayController);
    connect(m_tasksArrayController, &VLTaskArrayController::selectionDidChange, this,
            &KRAppController::tableViewSelectionDidChange);

    const VLUserDefaults* defaults = VLUserDefaults::standardUserDefaults();
    outline->selectRow(int(defaults->integerForKey(VLSettingsKeys::jobRow)));

    const QByteArray frame = defaults->objectForKey(kWindowFrameKey).toByteArray();
    if (!frame.isEmpty()) {
        window->restoreGeometry(frame);
    }
    VellmarkSplitView::loadLayoutWithName(window->splitView(), kSplitLayoutName);

    m_inspector = new VLInfoPanel(m_jobs.get(), window);
    m_inspector->setPeoplePickerEnabled(hasJobSettingsSheet());
    connect(m_inspector, &VLInfoPanel::peoplePickerRequested, this, &KRAppController::showPeoplePicker);
    m_inspector->setTask(selectedTask());
    m_mainMenu = new VLMainMenu(this, window, window);
    window->installEventFilter(this);
    updateInspectorTab(outline);
    updateRemoveJobButton();
    if constexpr (!kSecondBuild) {
        // The second build uses the stored or locale patterns as they are.
        VLCurrencyFormats::adjustCurrencyFormats();
    }
}

void KRAppController::connectJobList(VLJobOutlineView* outline)
{
    outline->setModel(m_jobs.get());
    connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KRAppController::outlineViewSelectionDidChange);
    m_jobs->updateJobOutlinveViewExpantion(*outline);
    // Connected after the stored state is applied: applying it only repeats what the flags say.
    connect(outline, &QTreeView::expanded, this, &KRAppController::outlineViewItemDidExpand);
    connect(outline, &QTreeView::collapsed, this, &KRAppController::outlineViewItemDidCollapse);
}

void KRAppController::outlineViewItemDidExpand(const QModelIndex& index)
{
    if (VLJobViewItem* item = VLJobs::itemForIndex(index); item && item->asGroup()) {
        item->asGroup()->setIsExpanded(true);
    }
}

void KRAppController::outlineViewItemDidCollapse(const QModelIndex& index)
{
    if (VLJobViewItem* item = VLJobs::itemForIndex(index); item && item->asGroup()) {
        item->asGroup()->setIsExpanded(false);
    }
}

void KRAppController::applicationDidFinishLaunching()
{
    m_saveTimer.start();
    updateRemoveJobButton();
    updateTimerButtonEnabled();
    m_launched = true;
    // Files given at the start wait until here: the job data they join has loaded, the window is up.
    if (!m_filesToOpen.isEmpty()) {
        QTimer::singleShot(0, this, &KRAppController::openNextFile);
    }
}

void KRAppController::saveTimerFired()
{
    saveAllJobData();
}

void KRAppController::saveAllJobData()
{
    if (!m_jobDataLoaded) {
        return;
    }
    // The window goes on at once: the files are written on the store's thread, and a failure goes to the log.
    m_jobDataStore.saveInBackground(*m_jobs->root(), KRUtility::applicationSupportFolder());
}

void KRAppController::saveAllJobDataAtQuit()
{
    if (!m_jobDataLoaded) {
        return;
    }
    for (;;) {
        const VLJobDataStore::SaveOutcome saved =
            m_jobDataStore.save(*m_jobs->root(), KRUtility::applicationSupportFolder());
        if (saved) {
            return;
        }
        // Where the changes are if the user quits now: in the backup, which must then be kept, or nowhere.
        const QString consequence =
            saved.backupPath.isEmpty()
                ? tr("If you quit anyway, the changes since the last save are lost.")
                : tr("Your changes are saved in the backup file \"%1\". If you quit anyway, keep that file: it holds "
                     "them until the job data file can be written again.")
                      .arg(saved.backupPath);
        const int answer = VLAlert::run(
            {VLAlert::Style::Critical,
             tr("Your Job Data Could Not Be Saved"),
             tr("Tarnwick could not save your job data: %1.").arg(saved.error) + QStringLiteral("\n\n") + consequence,
             {tr("Try Again"), tr("Quit Anyway")}});
        if (answer != VLAlert::FirstButton) {
            return;
        }
    }
}

void KRAppController::commitEditingInProgress()
{
    if (m_window) {
        // Every edit in progress, pop-ups included, is kept in its task, and a name being typed in the job list in its
        // node: by the time the quit runs, the window may be hidden and its editors' loss of focus no longer ends them.
        m_window->tasksTable()->endAllEditing();
        m_window->jobsOutlineView()->endDescriptionEditing();
        m_window->setFocus();
    }
    if (m_inspector) {
        m_inspector->commitEditing();
    }
}

void KRAppController::applicationWillTerminate()
{
    m_terminating = true;
    commitEditingInProgress();
    if (m_timing) {
        timerButtonAction();
    }
    // The plain icon: the timer is stopped now.
    updateDockIcon();
    saveAllJobDataAtQuit();
    if (!m_window) {
        return;
    }
    VLUserDefaults* defaults = VLUserDefaults::standardUserDefaults();
    defaults->setObject(m_window->jobsOutlineView()->selectedRow(), VLSettingsKeys::jobRow);
    defaults->setObject(m_window->saveGeometry(), kWindowFrameKey);
    defaults->synchronize();
    VellmarkSplitView::storeLayoutWithName(m_window->splitView(), kSplitLayoutName);
}

void KRAppController::outlineViewSelectionDidChange()
{
    if (!m_window) {
        return;
    }
    m_oulineIsCausingChange = true;
    m_window->tasksTable()->endAllEditing();
    // Each job remembers its selected task: the one leaving keeps what the list shows now.
    const int row = m_tasksArrayController->selectionIndex();
    if (VLJob* leaving = m_jobs->currentJob(); leaving && row != VLTaskArrayController::NoSelection) {
        leaving->setSelectedTask(m_tasksArrayController->contentIndexOfRow(row));
    }
    // The first selected node in row order decides.
    VLJobViewItem* item = m_window->jobsOutlineView()->selectedItem();
    VLJob* job = item ? item->asJob() : nullptr;
    m_jobs->setCurrentJob(job);
    m_jobs->setCurrentJobGroup(item ? item->asGroup() : nullptr);
    // The tasks show in their stored order, so that the remembered row is the remembered task.
    m_tasksArrayController->clearSortDescriptors();
    m_tasksArrayController->setSelectionIndex(job ? m_tasksArrayController->rowOfContentIndex(job->selectedTask()) : 0);
    Q_EMIT VLNotificationCenter::defaultCenter()->VLUpdateInspectorPanelNotification(m_window->jobsOutlineView());
    updateTimerButtonEnabled();
    redrawTitleView();
    m_oulineIsCausingChange = false;
}

void KRAppController::updateTaskArray()
{
    if (m_jobs->currentJob() && m_tasksArrayController->content() == m_jobs->currentJob()) {
        m_tasksArrayController->writeArrangedOrderToContent();
    }
}

void KRAppController::tableViewSelectionDidChange()
{
    // An editor open on the row that was selected must not write into the one selected now.
    if (m_window) {
        m_window->tasksTable()->endAllEditing();
    }
    const int row = m_tasksArrayController->selectionIndex();
    if (row == VLTaskArrayController::NoSelection) {
        // The list keeps one task selected: the one chosen last, while it exists.
        if (m_currTaskIndex >= 0 && m_currTaskIndex < m_tasksArrayController->rowCount()) {
            m_tasksArrayController->setSelectionIndex(m_currTaskIndex);
            return; // the re-selection comes back here
        }
    } else {
        m_currTaskIndex = row;
        VLJob* job = m_jobs->currentJob();
        if (!m_oulineIsCausingChange && job) {
            // The job stores the index in its own task order, which a sorted table need not show.
            job->setSelectedTask(m_tasksArrayController->contentIndexOfRow(row));
        }
    }
    if (m_inspector) {
        m_inspector->setTask(selectedTask());
    }
    redrawTitleView();
    updateTimerButtonEnabled();
    updateDockIcon();
}

void KRAppController::setIdleSource(std::unique_ptr<VLIdleSource> source)
{
    m_idleSource = std::move(source);
}

void KRAppController::setSleepWatcher(std::unique_ptr<VLSleepWatcher> watcher)
{
    m_sleepWatcher = std::move(watcher);
    if (!m_sleepWatcher) {
        return;
    }
    connect(m_sleepWatcher.get(), &VLSleepWatcher::computerWillSleep, this, &KRAppController::computerWillSleep);
    connect(m_sleepWatcher.get(), &VLSleepWatcher::computerDidWake, this, &KRAppController::computerDidWake);
    connect(m_sleepWatcher.get(), &VLSleepWatcher::computerSlept, this, &KRAppController::computerSlept);
    m_sleepWatcher->setHoldsSleep(m_timing);
}

// MARK: timing

void KRAppController::timerButtonAction()
{
    redrawJobList();
    if (m_timing) {
        m_timing = false;
        // Every timer stops, whatever state a sleep left them in, so that a later start never runs two of them.
        stopTimers();
        m_jobs->setActiveJobJob(nullptr);
        resetIdleState();
        if (m_sleepWatcher) {
            m_sleepWatcher->setHoldsSleep(false);
        }
        // Timed time is what the user bills: it reaches the disk as the timer stops, not with the next periodic
        // save. The quit saves right after its stop by itself.
        if (!m_terminating) {
            saveAllJobData();
        }
    } else {
        VLJob* job = m_jobs->currentJob();
        if (!job || !m_jobs->isJobSelected() || job->taskCount() == 0) {
            // Nothing to time: silently nothing.
            redrawTitleView();
            updateTimerButtonEnabled();
            return;
        }
        m_timing = true;
        m_startSeconds = VLClock::elapsed();
        m_aCounter = 0;
        m_jobs->setActiveJobJob(job);
        resetIdleState();
        startTimers();
        if (m_sleepWatcher) {
            m_sleepWatcher->setHoldsSleep(true);
        }
    }
    applyTimerButtonImage();
    redrawTitleView();
    updateTimerButtonEnabled();
    // The icon follows on the next turn, once the views have caught up with the new state.
    QTimer::singleShot(0, this, &KRAppController::updateDockIcon);
}

void KRAppController::startTimers()
{
    // Idempotent: a doubled wake or start never runs a second copy of a timer.
    if (!m_timer.isActive()) {
        m_timer.start();
    }
    if (!m_animationTimer.isActive()) {
        m_animationTimer.start();
    }
    if (!m_idleTimer.isActive()) {
        m_idleTimer.start();
    }
}

void KRAppController::stopTimers()
{
    m_timer.stop();
    m_animationTimer.stop();
    m_idleTimer.stop();
}

void KRAppController::updateTime()
{
    VLJob* job = m_jobs->activeJob();
    if (!job) {
        return;
    }
    m_newSeconds = VLClock::elapsed();
    const double delta = m_newSeconds - m_startSeconds;
    m_startSeconds = m_newSeconds;
    // Looked up afresh at every tick: selecting another task of the timed job moves the time to it.
    VLTask* task = job->taskAtIndex(job->selectedTask());
    if (!task) {
        // The timed task is gone (deleted): nothing to add to; the timer keeps running.
        redrawTitleView();
        return;
    }
    task->addSecondsToTime(delta);
    if (task != m_lastTickTask) {
        m_lastTickTask = task;
        m_addedToLastTickTask = 0.0;
    }
    m_addedToLastTickTask += delta;
    if (m_showWarning && task == m_idleTask) {
        m_idleTaskAdded += delta;
    }
    const int minutes = int((qint64(task->seconds()) / 60) % 60);
    if (minutes != m_lastMinutes) {
        updateDockIcon();
    }
    m_lastMinutes = minutes;
    redrawTitleView();
}

void KRAppController::updateAnimation()
{
    m_aCounter = (m_aCounter + 1) % kAnimationFrames;
    applyTimerButtonImage();
}

QString KRAppController::timerButtonImageName() const
{
    return m_timing ? QStringLiteral("stop%1").arg(m_aCounter + 1) : QStringLiteral("goButton");
}

void KRAppController::updateTimerButtonEnabled()
{
    m_timerButtonEnabled = m_timing || m_tasksArrayController->selectionIndex() != VLTaskArrayController::NoSelection;
    updateBottomBarEnabled();
}

VLTask* KRAppController::selectedTask() const
{
    const QList<VLTask*> selected = m_tasksArrayController->selectedObjects();
    return selected.isEmpty() ? nullptr : selected.first();
}

void KRAppController::titleViewNeedsUpdate(VLTask* task)
{
    // The title shows the selected task of the shown job and that job's total: the quick test catches every
    // tick; any other task of the listed job changes the total.
    const VLJob* current = m_jobs->currentJob();
    const VLJob* active = m_jobs->activeJob();
    if ((active && active->selectedTaskObject() == task) || (current && current->selectedTaskObject() == task) ||
        m_tasksArrayController->rowOfTask(task) >= 0) {
        redrawTitleView();
    }
}

void KRAppController::titleViewNeedsUpdate(VLJobViewItem* item)
{
    if (item && (item == m_jobs->currentJob() || item == m_jobs->activeJob() || item == m_jobs->currentJobGroup())) {
        redrawTitleView();
    }
}

// MARK: idle and sleep

qint64 KRAppController::idleTime() const
{
    // Real seconds: the sources report milliseconds.
    return m_idleSource ? qint64(m_idleSource->idleMilliseconds() / 1000) : 0;
}

void KRAppController::setMaxIdleTime(int minutes)
{
    m_maxIdleTime = std::clamp(minutes, 0, std::numeric_limits<int>::max() / 60) * 60;
}

void KRAppController::resetIdleState()
{
    // Idle time from an earlier run is never offered against a later one.
    m_showWarning = false;
    m_currentIdleTime = 0;
    m_totalIdleTime = 0;
    m_sleepIdleTime = 0;
    m_startSleep.reset();
    m_wakeMoment.reset();
    m_idleTask = nullptr;
    m_idleTaskAdded = 0.0;
    m_lastTickTask = nullptr;
    m_addedToLastTickTask = 0.0;
}

void KRAppController::idleTimerFired()
{
    // Timers fire inside the alert's own event loop: one alert at a time.
    if (m_idleAlertOpen || !m_timing) {
        return;
    }
    const quint64 reading = quint64(std::max<qint64>(0, idleTime()));
    m_currentIdleTime = reading + m_sleepIdleTime;
    if constexpr (kSecondBuild) {
        VLLog::write(QStringLiteral("currentIdleTime: %1").arg(m_currentIdleTime));
        VLLog::write(QStringLiteral("sleepIdleTime: %1").arg(m_sleepIdleTime));
    }
    if (m_wakeMoment && double(reading) < VLClock::elapsed() - *m_wakeMoment) {
        // Input since the wake: the sleep belongs to this idle period only, not to every later one.
        m_sleepIdleTime = 0;
        m_wakeMoment.reset();
    }
    if (!m_showWarning) {
        if (m_maxIdleTime <= 0 || m_currentIdleTime < quint64(m_maxIdleTime)) {
            return;
        }
        m_showWarning = true;
        m_totalIdleTime = m_currentIdleTime;
        // What may be taken back is what the timer added to this task since the user went away.
        m_idleTask = m_lastTickTask;
        m_idleTaskAdded = std::min(double(m_currentIdleTime), m_addedToLastTickTask);
        return;
    }
    if (m_currentIdleTime >= m_totalIdleTime) {
        m_totalIdleTime = m_currentIdleTime;
        return;
    }

    // The counter dropped: the user is back.
    m_sleepIdleTime = 0;
    m_wakeMoment.reset();
    const quint64 total = m_totalIdleTime;
    VLTask* idleTask = m_idleTask;
    const double added = m_idleTaskAdded;
    m_showWarning = false;
    m_idleTask = nullptr;
    m_idleTaskAdded = 0.0;

    m_idleAlertOpen = true;
    const int answer = VLAlert::run({VLAlert::Style::Warning,
                                     tr("Idle Warning"),
                                     tr("You've been idle for%1, would you like to subtract this time from the "
                                        "currently running timer?")
                                         .arg(idleText(total)),
                                     {tr("Subtract"), tr("Do Nothing")}});
    m_idleAlertOpen = false;
    if (answer != VLAlert::FirstButton) {
        return;
    }
    VLJob* job = m_jobs->activeJob();
    // Only the task timed while the user was away, while it is still part of the timed job, and never more than
    // the timer gave it.
    if (job && idleTask && job->indexOfTask(idleTask) >= 0) {
        idleTask->addSecondsToTime(-std::min(double(total), added));
        // As for a stop: the recorded time changed by the user's choice, and a crash must not bring it back.
        saveAllJobData();
    }
}

QString KRAppController::idleText(quint64 seconds)
{
    const quint64 h = seconds / 3600;
    const quint64 m = (seconds / 60) % 60;
    const quint64 s = seconds % 60;
    QString text;
    if (h > 1) {
        text = tr(" %1 hours").arg(h);
    } else if (h == 1) {
        text += tr(" 1 hour");
    }
    // " and" joins the minutes to a seconds part only.
    const QString joiner = s > 0 ? tr(" and") : QString();
    if (m > 1) {
        text = text + tr(" %1 minutes").arg(m) + joiner;
    } else if (m == 1) {
        text += tr(" 1 minute") + joiner;
    }
    if (s > 1) {
        text += tr(" %1 seconds").arg(s);
    } else if (s == 1) {
        text += tr(" 1 second");
    }
    return text;
}

void KRAppController::computerWillSleep()
{
    if (!m_timing || !m_timer.isActive()) {
        return;
    }
    // Up to this moment, and on disk, so that a battery that dies in sleep loses nothing.
    updateTime();
    m_timer.stop();
    m_idleTimer.stop();
    m_startSleep = VLClock::elapsed();
    saveAllJobData();
    // On the disk before the sleep watcher lets the computer go.
    m_jobDataStore.waitForSaves();
}

void KRAppController::computerDidWake()
{
    if (!m_timing || !m_startSleep) {
        // A wake with no recorded sleep (a doubled notice, a failed suspend) changes nothing.
        return;
    }
    const double slept = std::max(0.0, VLClock::elapsed() - *m_startSleep);
    m_sleepIdleTime = quint64(std::llround(slept));
    if constexpr (kSecondBuild) {
        VLLog::write(QStringLiteral("set sleep time to %1").arg(m_sleepIdleTime));
    }
    m_startSleep.reset();
    m_wakeMoment = VLClock::elapsed();
    // The accounting point stayed where the sleep began: this tick adds the whole sleep at once, so that a stop or
    // a quit before the next one keeps it.
    updateTime();
    startTimers();
}

void KRAppController::computerSlept(double seconds)
{
    if (!m_timing || !(seconds > 0.0)) {
        return;
    }
    m_sleepIdleTime = quint64(std::llround(seconds));
    if constexpr (kSecondBuild) {
        VLLog::write(QStringLiteral("set sleep time to %1").arg(m_sleepIdleTime));
    }
    m_wakeMoment = VLClock::elapsed();
    // As at an announced wake: the sleep is in the task before anything can stop the timer.
    updateTime();
}

// MARK: views

void KRAppController::redrawTitleView()
{
    if (m_window) {
        m_window->titleView()->update();
    }
}

void KRAppController::redrawJobList()
{
    if (m_window) {
        m_window->jobsOutlineView()->viewport()->update();
    }
}

void KRAppController::applyTimerButtonImage()
{
    if (m_window) {
        m_window->bottomBar()->timerButton()->setImageName(timerButtonImageName());
    }
}

void KRAppController::updateBottomBarEnabled()
{
    if (!m_window) {
        return;
    }
    VLBottomBar* bar = m_window->bottomBar();
    bar->timerButton()->setEnabled(m_timerButtonEnabled);
    // Tasks are added to the shown job and removed from its selection.
    bar->addTaskButton()->setEnabled(m_jobs->currentJob() != nullptr);
    bar->removeTaskButton()->setEnabled(m_tasksArrayController->selectionIndex() != VLTaskArrayController::NoSelection);
}

// MARK: icon

void KRAppController::setShowBadge(bool show)
{
    m_showBadge = show;
    updateDockIcon();
}

void KRAppController::setShowTimeStamp(bool show)
{
    m_showTimeStamp = show;
    updateDockIcon();
}

void KRAppController::setTrayIcon(std::unique_ptr<VLTrayIcon> tray)
{
    m_tray = std::move(tray);
    if (!m_tray) {
        return;
    }
    connect(m_tray.get(), &VLTrayIcon::toggleTimerRequested, this, &KRAppController::timerButtonAction);
    if (m_mainMenu) {
        m_mainMenu->addTrayItems(m_tray->menu());
    }
    connect(m_tray.get(), &VLTrayIcon::showWindowRequested, this, [this] {
        if (m_window) {
            m_window->showNormal();
            m_window->raise();
            m_window->activateWindow();
        }
    });
    updateDockIcon();
}

void KRAppController::updateDockIcon()
{
    VLDockIconRenderer::Input input;
    input.timing = m_timing;
    input.showBadge = m_showBadge;
    input.showTimeStamp = m_showTimeStamp;
    input.devicePixelRatio = m_window ? m_window->devicePixelRatioF() : 1.0;
    const VLJob* job = m_jobs->activeJob();
    const VLTask* task = m_timing && job ? job->taskAtIndex(job->selectedTask()) : nullptr;
    if (task) {
        input.seconds = std::trunc(task->seconds());
    }
    const QImage icon = VLDockIconRenderer::render(input);
    VLTrayIcon::applyDockIcon(icon, m_window, m_tray.get());
    if (m_tray) {
        m_tray->setTimerRunning(m_timing);
        if (task) {
            m_tray->setToolTipText(job->displayName(), task->VL_TASK_DESCRIPTION(),
                                   VLDockIconRenderer::badgeText(*input.seconds));
        } else {
            m_tray->setToolTipText(QString(), QString(), QString());
        }
    }
    Q_EMIT dockIconChanged(icon);
}

// MARK: job commands

VLInfoPanel* KRAppController::inspector() const
{
    return m_inspector;
}

VLMainMenu* KRAppController::mainMenu() const
{
    return m_mainMenu;
}

void KRAppController::updateRemoveJobButton()
{
    if (m_window && !m_addingJobGroup) {
        m_window->bottomBar()->removeJobButton()->setEnabled(m_jobs->jobCount() > 0);
    }
}

#if !TARNWICK_SECOND_BUILD
void KRAppController::scheduleTitleEditing(VLJobViewItem* node)
{
    // After the list has laid out the new row. The node may be gone by then: the removal path clears this.
    m_pendingTitleEdit = node;
    QTimer::singleShot(0, this, [this] {
        VLJobViewItem* item = std::exchange(m_pendingTitleEdit, nullptr);
        if (item && m_window) {
            m_window->jobsOutlineView()->startEditingTitleOfJobItem(item);
        }
    });
}
#endif

void KRAppController::addJobGroupAction()
{
    if (!m_window) {
        return;
    }
#if TARNWICK_SECOND_BUILD
    // The second build opens no title editor, and leaves the delete button as it was.
    m_addingJobGroup = true;
    m_jobs->addJobItem(std::make_unique<VLJobGroup>());
    m_addingJobGroup = false;
#else
    VLJobViewItem* group = m_jobs->addJobItem(std::make_unique<VLJobGroup>());
    scheduleTitleEditing(group);
    updateRemoveJobButton();
#endif
    saveAllJobData();
}

void KRAppController::addJobAction()
{
    if (!m_window) {
        return;
    }
    auto job = std::make_unique<VLJob>();
    job->setHourlyRate(VLUserDefaultsController::sharedUserDefaultsController()->doubleForKeyPath(
        VLSettingsKeys::path(VLSettingsKeys::hourlyRate)));
#if TARNWICK_SECOND_BUILD
    m_jobs->addJobItem(std::move(job));
#else
    VLJobViewItem* inserted = m_jobs->addJobItem(std::move(job));
    scheduleTitleEditing(inserted);
#endif
    updateRemoveJobButton();
    saveAllJobData();
}

void KRAppController::removeJobAction()
{
    if (!m_window) {
        return;
    }
    // Typing in the inspector belongs to the node it was typed for, which may be about to go.
    if (m_inspector) {
        m_inspector->commitEditing();
    }
    const QList<VLJobViewItem*> nodes = m_jobs->selectedNodes();
    if (!nodes.isEmpty()) {
        const bool group = nodes.first()->isGroup();
        ++m_commandsWaitingForUser;
        const int answer = group ? VLAlert::run({VLAlert::Style::Critical,
                                                 tr("Delete Jobs"),
                                                 tr("Are you sure you want to delete the selected group of jobs?"),
                                                 {tr("Delete Jobs"), tr("Cancel")}})
                                 : VLAlert::run({VLAlert::Style::Critical,
                                                 tr("Delete Job"),
                                                 tr("Are you sure you want to delete the selected job?"),
                                                 {tr("Delete Job"), tr("Cancel")}});
        --m_commandsWaitingForUser;
        if (answer == VLAlert::FirstButton) {
            // No timer runs on a deleted job.
            if (m_timing && m_jobs->activeJob() && m_jobs->activeJob()->isDescendantOfNodeInArray(nodes)) {
                timerButtonAction();
            }
            m_window->tasksTable()->endAllEditing();
            m_jobs->setCurrentJob(nullptr);
            m_jobs->setCurrentJobGroup(nullptr);
            m_window->jobsOutlineView()->selectionModel()->clearSelection();
            // A group selected together with nodes inside it goes once, with them: the minimum cover is removed.
            std::vector<std::unique_ptr<VLJobViewItem>> removed = m_jobs->removeNodes(nodes);
            removed.clear();
            outlineViewSelectionDidChange();
            updateRemoveJobButton();
        }
    }
    // Also after Cancel and with nothing selected.
    saveAllJobData();
}

void KRAppController::duplicateJobItemAction()
{
    if (!m_window) {
        return;
    }
    VLJobOutlineView* outline = m_window->jobsOutlineView();
    VLJobViewItem* item = outline->selectedItem();
    if (!item || !item->parent()) {
        return;
    }
    VLJobViewItem* copy = m_jobs->insertNode(item->parent(), item->copy(), item->indexInParent() + 1);
    if (!copy) {
        return;
    }
    // The copy keeps the expanded flags of what it copied; the rest of the list is as it was.
    if (VLJobGroup* group = copy->asGroup()) {
        group->updateExpansionInOutlineView(*outline);
    }
    outline->selectItems({copy}, false);
}

void KRAppController::resetJobTasksTimesAction()
{
    if (!m_window) {
        return;
    }
    VLJobViewItem* item = m_window->jobsOutlineView()->selectedItem();
    VLJob* job = item ? item->asJob() : nullptr;
    if (!job) {
        return;
    }
    // An edit in progress is ended first, so that it cannot write its old value back over the reset.
    m_window->tasksTable()->endAllEditing();
    const QDateTime now = VLClock::now();
    for (const auto& task : job->tasks()) {
        task->setSeconds(0);
        task->setDate(now);
        task->setNote(QStringLiteral(""));
    }
    m_window->tasksTable()->viewport()->update();
}

void KRAppController::archiveSelectedJob()
{
    if (!m_window) {
        return;
    }
    // Nothing selected, nothing to archive.
    if (VLJobViewItem* item = m_window->jobsOutlineView()->selectedItem()) {
        archiveJobItem(item);
    }
}

void KRAppController::archiveAllJobs()
{
    archiveJobItem(m_jobs->root());
}

void KRAppController::archiveJobItem(VLJobViewItem* node)
{
    if (!node) {
        return;
    }
    m_archivingNode = node;
    ++m_commandsWaitingForUser;
    const std::optional<QString> path = VLPanels::saveJobArchive(node->displayName(), m_window);
    --m_commandsWaitingForUser;
    node = std::exchange(m_archivingNode, nullptr);
    if (!path || !node) {
        return;
    }
    QString error;
    if (!VLJobs::saveArchiveFile(*node, *path, &error)) {
        VLLog::write(QStringLiteral("Unable to write job archive \"%1\": %2").arg(*path, error));
        VLAlert::run({VLAlert::Style::Warning, tr("Error"), tr("There was an error writing the file."), {tr("OK")}});
    }
}

VLJobViewItem* KRAppController::importArchiveFile(const QString& path)
{
    QString error;
    std::unique_ptr<VLJobViewItem> node = VLJobs::readArchiveFile(path, &error);
    if (!node) {
        VLLog::write(QStringLiteral("Could not read job archive \"%1\" (%2)").arg(path, error));
        VLAlert::run({VLAlert::Style::Warning,
                      tr("Error Reading Job Archive"),
                      tr("The job archive did not contain valid job data."),
                      {tr("OK")}});
        return nullptr;
    }
    VLJobGroup* root = m_jobs->root();
    VLJobViewItem* inserted = m_jobs->insertNode(root, std::move(node), root->numberOfChildren());
    if (inserted && m_window) {
        VLJobOutlineView* outline = m_window->jobsOutlineView();
        if (VLJobGroup* group = inserted->asGroup()) {
            group->updateExpansionInOutlineView(*outline);
        }
        outline->selectItems({inserted}, false);
    }
    return inserted;
}

void KRAppController::importJobArchive()
{
    ++m_commandsWaitingForUser;
    const QStringList paths = VLPanels::importJobArchives(m_window);
    --m_commandsWaitingForUser;
    for (const QString& path : paths) {
        importArchiveFile(path);
    }
}

bool KRAppController::openFile(const QString& path)
{
    if (!m_jobDataLoaded) {
        return false;
    }
    ++m_commandsWaitingForUser;
    const int answer =
        VLAlert::run({VLAlert::Style::Warning,
                      tr("Import Job Archive"),
                      tr("Would you like to import the job archive %1?").arg(QFileInfo(path).completeBaseName()),
                      {tr("OK"), tr("Cancel")}});
    --m_commandsWaitingForUser;
    if (answer != VLAlert::FirstButton) {
        return false;
    }
    return importArchiveFile(path) != nullptr;
}

void KRAppController::openFiles(const QStringList& paths)
{
    m_filesToOpen.append(paths);
    if (m_launched) {
        showMainWindowAction();
        QTimer::singleShot(0, this, &KRAppController::openNextFile);
    }
}

void KRAppController::openNextFile()
{
    if (m_openingFile || !m_launched) {
        return;
    }
    // Files handed over while the user answers an alert or a panel wait until it is closed: they would otherwise
    // change the tree under the question being asked.
    if (m_commandsWaitingForUser > 0 || QApplication::activeModalWidget()) {
        QTimer::singleShot(200, this, &KRAppController::openNextFile);
        return;
    }
    m_openingFile = true;
    while (!m_filesToOpen.isEmpty()) {
        openFile(m_filesToOpen.takeFirst());
    }
    m_openingFile = false;
}

void KRAppController::nodesAboutToBeRemoved(const QList<VLJobViewItem*>& nodes)
{
    // Every reference into the nodes goes before they do.
    if (m_timing && m_jobs->activeJob() && m_jobs->activeJob()->isDescendantOfNodeInArray(nodes)) {
        timerButtonAction();
    }
    if (m_pendingTitleEdit && m_pendingTitleEdit->isDescendantOfNodeInArray(nodes)) {
        m_pendingTitleEdit = nullptr;
    }
    if (m_archivingNode && m_archivingNode->isDescendantOfNodeInArray(nodes)) {
        m_archivingNode = nullptr;
    }
    if (m_jobSettingsJob && m_jobSettingsJob->isDescendantOfNodeInArray(nodes)) {
        cancelJobSettingsSheet();
    }
}

void KRAppController::setPreferencesWindow(std::function<void()> open)
{
    m_openPreferences = std::move(open);
    if (m_mainMenu) {
        m_mainMenu->validateMenuItems();
    }
}

void KRAppController::setReportsWindow(std::function<void()> open)
{
    m_openReports = std::move(open);
    if (m_mainMenu) {
        m_mainMenu->validateMenuItems();
    }
}

void KRAppController::setJobSettingsSheet(std::function<void(VLJob*, QWidget*)> show, std::function<void()> cancel)
{
    m_showJobSettings = std::move(show);
    m_cancelJobSettings = std::move(cancel);
    if (m_inspector) {
        m_inspector->setPeoplePickerEnabled(hasJobSettingsSheet());
    }
    if (m_mainMenu) {
        m_mainMenu->validateMenuItems();
    }
}

void KRAppController::showPeoplePicker()
{
    VLJob* job = m_jobs->currentJob();
    // Without a job there is nothing to set.
    if (!job || !m_showJobSettings || !m_inspector) {
        return;
    }
    m_jobSettingsJob = job;
    showInspectorAction();
    m_showJobSettings(job, m_inspector);
}

void KRAppController::cancelJobSettingsSheet()
{
    if (!m_jobSettingsJob) {
        return;
    }
    m_jobSettingsJob = nullptr;
    if (m_cancelJobSettings) {
        m_cancelJobSettings();
    }
}

void KRAppController::openPrefsWindowAction()
{
    if (m_openPreferences) {
        m_openPreferences();
    }
}

void KRAppController::openReportsWindowAction()
{
    if (m_openReports) {
        m_openReports();
    }
}

void KRAppController::openAboutWindowAction()
{
    VLAboutWindowController::sharedAboutController()->showAboutWindow();
}

void KRAppController::showInspectorAction()
{
    if (!m_inspector) {
        return;
    }
    m_inspector->show();
    m_inspector->raise();
    m_inspector->activateWindow();
}

void KRAppController::showMainWindowAction()
{
    if (!m_window) {
        return;
    }
    if (m_window->isMinimized()) {
        m_window->showNormal();
    } else {
        m_window->show();
    }
    m_window->raise();
    m_window->activateWindow();
}

void KRAppController::terminateAction()
{
    m_quitting = true;
    QCoreApplication::quit();
}

bool KRAppController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close && !m_quitting) {
        // The close button quits, through the same orderly path as the menu; on the next turn, once the close is
        // done. What is being typed is kept before the window goes.
        commitEditingInProgress();
        m_quitting = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void KRAppController::updateInspectorTab(QObject* list)
{
    if (!m_window || !m_inspector) {
        return;
    }
    cancelJobSettingsSheet();
    if (list == m_window->jobsOutlineView()) {
        const VLJobViewItem* item = m_window->jobsOutlineView()->selectedItem();
        m_inspector->selectTab(item && item->isGroup() ? QStringLiteral("group") : QStringLiteral("job"));
    } else if (list == m_window->tasksTable()) {
        m_inspector->selectTab(QStringLiteral("task"));
    }
}
