#include "KRAppController.h"
#include "VLBuildFlavour.h"

#include "KRTitleBoxView.h"
#include "KRUtility.h"
#include "VLAlert.h"
#include "VLAppUndoHost.h"
#include "VLBottomBar.h"
#include "VLBottomButton.h"
#include "VLCurrencyFormats.h"
#include "VLDataFolderLock.h"
#include "VLInfoPanel.h"
#include "VLJob.h"
#include "VLJobCommands.h"
#include "VLJobDataBackups.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLMainMenu.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLPrefsWindowController.h"
#include "VLRestoreBackupView.h"
#include "VLSecondsToTimeCodeValueTransformer.h"
#include "VLSettingsKeys.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTimerRecovery.h"
#include "VLTrayIcon.h"
#include "VLUndoHistory.h"
#include "VLUpdateChecker.h"
#include "VLUserDefaults.h"
#include "VLVerticleSplitView.h"
#include "VLWindowOpeners.h"
#include "VellmarkSplitView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QItemSelectionModel>

namespace {
constexpr int kSaveIntervalMs = 300 * 1000;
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
    // A run that makes way for another must be in the file before its journal goes: that save waits.
    , m_timerJournal([this] { saveAllJobDataAndWait(); })
    , m_snapshotWarmer(m_jobs.get())
{
    m_tasksArrayController->setController(this);
    m_timingEngine = std::make_unique<VLTimingEngine>(m_jobs.get(), static_cast<VLTimingHost*>(this));
    m_timingEngine->setTimerJournal(&m_timerJournal);
    m_jobCommands = std::make_unique<VLJobCommands>(*this);
    m_windowOpeners = std::make_unique<VLWindowOpeners>(*this);
    m_undoHistory = std::make_unique<VLUndoHistory>(std::make_unique<VLAppUndoHost>(*this));
    m_timingEngine->setUndoHistory(m_undoHistory.get());
    m_tasksArrayController->setUndoHistory(m_undoHistory.get());
    // A timed job left without tasks has nothing to time: the timer stops, as a start refuses such a job.
    connect(m_tasksArrayController, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_timingEngine->isTiming() && m_jobs->activeJob() && m_jobs->activeJob()->taskCount() == 0) {
            m_timingEngine->timerButtonAction();
        }
    });
    connect(&m_jobDataLoader, &VLJobDataLoader::tasksArrived, this, &KRAppController::jobTasksArrived);
    m_jobDataLoader.setTreeReplacement(
        [this](VLJobDataStore::LoadOutcome outcome) { replaceOutlinedTree(std::move(outcome)); });
    m_saveTimer.setInterval(kSaveIntervalMs);
    m_saveTimer.setSingleShot(false);
    connect(&m_saveTimer, &QTimer::timeout, this, &KRAppController::saveTimerFired);
    VLNotificationCenter* center = VLNotificationCenter::defaultCenter();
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

void KRAppController::beginLoadingJobData()
{
    if (m_alreadyLaunched || m_jobDataLoader.isLoading() || !lockDataFolder()) {
        return;
    }
    if (m_startFolder) {
        // Held by this process alone now, so no save of another is in progress there.
        VLJobDataStore::removeSaveLeftovers(*m_startFolder);
    }
    m_jobDataLoader.beginLoad(m_jobDataStore, m_startFolder);
}

void KRAppController::loadJobData()
{
    if (!lockDataFolder()) {
        return;
    }
    const std::optional<QString> folder = m_startFolder;
    VLJobDataStore::LoadOutcome outcome;
    if (m_jobDataLoader.isLoading()) {
        outcome = m_jobDataLoader.takeOutcome();
    } else {
        if (folder) {
            VLJobDataStore::removeSaveLeftovers(*folder);
        }
        outcome = m_jobDataStore.load(folder);
    }
    m_timerJournal.setFolder(folder);
    m_jobDataLoaded = true;
    if (outcome.root) {
        m_jobs->setRoot(std::move(outcome.root));
    }
    m_snapshotWarmer.start();
    if (outcome.failed) {
        offerBackupAfterFailedLoad();
    }
}

void KRAppController::offerBackupAfterFailedLoad()
{
    const std::optional<QString> folder = m_startFolder;
    // Nothing was loaded: the newest backup that reads is offered in its place. The files that did not read stay
    // as they are until the first save moves them aside.
    std::optional<VLJobDataBackups::Backup> backup;
    if (folder) {
        backup = VLJobDataBackups(*folder).newestReadable();
    }
    QString text = tr("There was an error reading your job data. Please restore from a backup.");
    QStringList buttons{tr("OK")};
    if (backup) {
        const QString offer =
            tr("The newest backup that reads is of %1: %2, %3 in total.")
                .arg(VLRestoreBackupView::dateText(backup->date), VLRestoreBackupView::jobCountText(backup->jobCount),
                     VLRestoreBackupView::totalTimeText(backup->totalTime));
        text += QStringLiteral("\n\n") + offer;
        buttons = QStringList{tr("Open Backup"), tr("OK")};
    }
    const int answer = VLAlert::run({VLAlert::Style::Critical, tr("Error Reading Job Data"), text, buttons});
    if (backup && answer == VLAlert::FirstButton) {
        QString error;
        if (std::unique_ptr<VLJobGroup> root = VLJobDataBackups::readTree(backup->path, &error)) {
            putTreeInPlace(std::move(root), storedJobRow());
            VLLog::write(QStringLiteral("Opened the backup \"%1\" in place of the job data").arg(backup->path));
        } else {
            VLLog::write(QStringLiteral("Could not read the backup \"%1\" (%2)").arg(backup->path, error));
        }
    }
}

void KRAppController::replaceOutlinedTree(VLJobDataStore::LoadOutcome outcome)
{
    // The outline shown was not what the file holds. Nothing could change it yet (all input waits for the file), so
    // the file's tree simply takes its place, as at a start without an outline.
    std::unique_ptr<VLJobGroup> root = std::move(outcome.root);
    if (!root) {
        root = std::make_unique<VLJobGroup>(-1);
        root->setLevel(-1);
    }
    putTreeInPlace(std::move(root), storedJobRow());
    m_snapshotWarmer.start();
    if (outcome.failed) {
        // Not inside whatever waited for the file: the alert runs an event loop of its own.
        QTimer::singleShot(0, this, &KRAppController::offerBackupAfterFailedLoad);
    }
}

int KRAppController::storedJobRow()
{
    return int(VLUserDefaults::standardUserDefaults()->integerForKey(VLSettingsKeys::jobRow));
}

void KRAppController::putTreeInPlace(std::unique_ptr<VLJobGroup> root, int row)
{
    // Before the window is wired up, nothing is being edited, and the list shows the tree in place by then.
    const bool shown = m_window && m_window->jobsOutlineView()->model() == m_jobs.get();
    if (shown) {
        m_window->tasksTable()->endAllEditing();
    }
    m_jobs->setRoot(std::move(root));
    if (shown) {
        VLJobOutlineView* outline = m_window->jobsOutlineView();
        m_jobs->updateJobOutlinveViewExpantion(*outline);
        outline->selectRow(row);
        outlineViewSelectionDidChange();
    }
}

void KRAppController::installJobTree(std::unique_ptr<VLJobGroup> root)
{
    if (!root || !m_jobDataLoaded || !finishLoadingTasks()) {
        return;
    }
    putTreeInPlace(std::move(root), 0);
    saveAllJobData();
}

void KRAppController::awakeFromNib(VLMainWindow* window)
{
    if (m_alreadyLaunched) {
        return;
    }
    m_alreadyLaunched = true;
    m_window = window;
    m_timingEngine->setIconWindow(window);

    loadJobData();
    // A timer that ran when an earlier process ended may have timed more than the file holds: its task is needed,
    // and the answer is on the disk before anything else happens.
    if (m_jobDataLoaded && QFileInfo::exists(m_timerJournal.path()) && !finishLoadingTasks()) {
        VLLog::write(QStringLiteral("The timer left by the last session is not offered: the tasks did not read"));
    } else if (m_jobDataLoaded && VLTimerRecovery::offerLeftTime(m_timerJournal, *m_jobs->root())) {
        saveAllJobDataAndWait();
    }

    window->titleView()->setJobs(m_jobs.get());
    VLBottomButton* timerButton = window->bottomBar()->timerButton();
    timerButton->setImageName(m_timingEngine->timerButtonImageName());
    timerButton->setDisabledImageName(QStringLiteral("goButton_disabled"));
    connect(timerButton, &QAbstractButton::clicked, m_timingEngine.get(), &VLTimingEngine::timerButtonAction);
    connect(window->bottomBar()->addTaskButton(), &QAbstractButton::clicked, m_tasksArrayController,
            &VLTaskArrayController::add);
    connect(window->bottomBar()->removeTaskButton(), &QAbstractButton::clicked, m_tasksArrayController,
            &VLTaskArrayController::remove);
    connect(window->bottomBar()->addJobButton(), &QAbstractButton::clicked, m_jobCommands.get(),
            &VLJobCommands::addJobAction);
    window->bottomBar()->addJobButton()->setEnabled(true);
    connect(window->bottomBar()->removeJobButton(), &QAbstractButton::clicked, m_jobCommands.get(),
            &VLJobCommands::removeJobAction);

    VLJobOutlineView* outline = window->jobsOutlineView();
    connectJobList(outline);
    window->tasksTable()->setArrayController(m_tasksArrayController);
    connect(m_tasksArrayController, &VLTaskArrayController::selectionDidChange, this,
            &KRAppController::tableViewSelectionDidChange);

    const VLUserDefaults* defaults = VLUserDefaults::standardUserDefaults();
    outline->selectRow(storedJobRow());

    const QByteArray frame = defaults->objectForKey(kWindowFrameKey).toByteArray();
    if (!frame.isEmpty()) {
        window->restoreGeometry(frame);
    }
    VellmarkSplitView::loadLayoutWithName(window->splitView(), kSplitLayoutName);

    m_windowOpeners->setInspectorWindow(window);
    m_mainMenu = new VLMainMenu(this, window, window);
    window->installEventFilter(this);
    m_windowOpeners->updateInspectorTab(outline);
    m_jobCommands->updateRemoveJobButton();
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
    if (m_jobDataLoader.hasPendingTasks()) {
        // Nothing the user does may meet a job whose tasks are still being read.
        m_jobDataLoader.holdInputUntilComplete(QCoreApplication::instance());
        // Once the window is up.
        QTimer::singleShot(0, &m_jobDataLoader, &VLJobDataLoader::decodeTasks);
    }
    m_saveTimer.start();
    m_jobCommands->updateRemoveJobButton();
    m_timingEngine->updateTimerButtonEnabled();
    m_jobCommands->applicationDidFinishLaunching();
}

bool KRAppController::finishLoadingTasks()
{
    return m_jobDataLoader.finish();
}

void KRAppController::jobTasksArrived(VLJob* job)
{
    if (m_window && job == m_jobs->currentJob()) {
        // The list shows them now: the job's own task is selected, as when the job was chosen.
        m_tasksArrayController->setSelectionIndex(m_tasksArrayController->rowOfContentIndex(job->selectedTask()));
    }
    redrawTitleView();
    m_timingEngine->updateTimerButtonEnabled();
    if (!m_jobDataLoader.hasPendingTasks()) {
        // The copies made at the load were of jobs still without their tasks.
        m_snapshotWarmer.start();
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
    if (VLInfoPanel* inspector = m_windowOpeners->madeInspector()) {
        inspector->commitEditing();
    }
}

void KRAppController::leaveJobTreeToProcessEnd()
{
#if !defined(__SANITIZE_ADDRESS__)
    m_jobs->leaveTreeAtDestruction();
#endif
}

void KRAppController::applicationWillTerminate()
{
    m_timingEngine->setTerminating();
    commitEditingInProgress();
    if (m_timingEngine->isTiming()) {
        m_timingEngine->timerButtonAction();
    }
    // The plain icon: the timer is stopped now.
    m_timingEngine->updateDockIcon();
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
    m_timingEngine->updateTimerButtonEnabled();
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
    if (VLInfoPanel* inspector = m_windowOpeners->madeInspector()) {
        inspector->setTask(selectedTask());
    }
    redrawTitleView();
    m_timingEngine->updateTimerButtonEnabled();
    m_timingEngine->updateDockIcon();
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

// MARK: the timer's views

bool KRAppController::hasSelectedTask() const
{
    return m_tasksArrayController->selectionIndex() != VLTaskArrayController::NoSelection;
}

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

void KRAppController::timerButtonImageChanged()
{
    if (m_window) {
        VLBottomButton* button = m_window->bottomBar()->timerButton();
        button->setImageName(m_timingEngine->timerButtonImageName());
        const bool timing = m_timingEngine->isTiming();
        const VLJob* job = m_jobs->activeJob();
        button->setAccessibleTexts(timing ? tr("Stop Timer") : tr("Start Timer"),
                                   timing && job ? job->displayName() : QString());
    }
}

void KRAppController::timerButtonEnabledChanged()
{
    if (!m_window) {
        return;
    }
    VLBottomBar* bar = m_window->bottomBar();
    bar->timerButton()->setEnabled(m_timingEngine->isTimerButtonEnabled());
    // Tasks are added to the shown job and removed from its selection.
    bar->addTaskButton()->setEnabled(m_jobs->currentJob() != nullptr);
    bar->removeTaskButton()->setEnabled(m_tasksArrayController->selectionIndex() != VLTaskArrayController::NoSelection);
}

void KRAppController::setTrayIcon(std::unique_ptr<VLTrayIcon> tray)
{
    VLTrayIcon* icon = tray.get();
    if (icon) {
        // The tray's menu may come over the bus, not as input to a window: a timer it starts waits for the tasks as
        // well. Connected first, so that it runs before the timing engine's.
        connect(icon, &VLTrayIcon::toggleTimerRequested, this, [this] { finishLoadingTasks(); });
    }
    m_timingEngine->setTrayIcon(std::move(tray));
    if (!icon) {
        return;
    }
    if (m_mainMenu) {
        m_mainMenu->addTrayItems(icon->menu());
    }
    connect(icon, &VLTrayIcon::showWindowRequested, this, [this] {
        if (m_window) {
            m_window->showNormal();
            m_window->raise();
            m_window->activateWindow();
        }
    });
}

// MARK: quit

VLMainMenu* KRAppController::mainMenu() const
{
    return m_mainMenu;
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
