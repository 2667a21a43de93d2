#include "KRAppController.h"

#include "KRUtility.h"
#include "VLAlert.h"
#include "VLDataFolderLock.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLPrefsWindowController.h"
#include "VLSecondsToTimeCodeValueTransformer.h"
#include "VLTaskArrayController.h"
#include "VLUserDefaults.h"
#include "VellmarkSplitView.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QTableView>

namespace {
constexpr int kSaveIntervalMs = 300 * 1000;
const QString kJobRowKey = QStringLiteral("jobRow");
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
    m_saveTimer.setInterval(kSaveIntervalMs);
    m_saveTimer.setSingleShot(false);
    connect(&m_saveTimer, &QTimer::timeout, this, &KRAppController::saveTimerFired);
    connect(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLSaveJobDataNotification, this,
            &KRAppController::saveAllJobData);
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
    m_startFolder = KRUtility::applicationSupportFolder();
    const std::optional<QString>& folder = m_startFolder;
    if (!folder) {
        // Nothing can be read or written without a folder: nothing to guard either.
        m_dataFolderChecked = true;
        return true;
    }
    auto lock = std::make_unique<VLDataFolderLock>(*folder);
    if (!lock->tryLock()) {
        m_dataFolderRefused = true;
        VLLog::write(
            QStringLiteral("Unable to lock the job data folder \"%1\": %2").arg(*folder, lock->failureReason()));
        VLAlert::run({VLAlert::Style::Warning,
                      tr("Tarnwick Is Already Running"),
                      tr("Tarnwick is already running with the job data in \"%1\" (%2). This copy quits without "
                         "saving anything, so that neither overwrites the other's work.")
                          .arg(*folder, lock->failureReason()),
                      {tr("Quit")}});
        return false;
    }
    m_dataFolderLock = std::move(lock);
    m_dataFolderChecked = true;
    return true;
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
        VLAlert::run({VLAlert::Style::Critical,
                      tr("Error Reading Job Data"),
                      tr("There was an error reading your job data. Please restore from a backup."),
                      {tr("OK")}});
    }
}

void KRAppController::awakeFromNib(VLMainWindow* window)
{
    if (m_alreadyLaunched) {
        return;
    }
    m_alreadyLaunched = true;
    m_window = window;

    loadJobData();

    VLJobOutlineView* outline = window->jobsOutlineView();
    outline->setModel(m_jobs.get());
    connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KRAppController::outlineViewSelectionDidChange);
    m_jobs->updateJobOutlinveViewExpantion(*outline);
    QTableView* tasksTable = window->tasksTable();
    tasksTable->setModel(m_tasksArrayController);
    // The table and the controller share one selection, so that the controller answers for what the user sees.
    QItemSelectionModel* ownSelection = tasksTable->selectionModel();
    tasksTable->setSelectionModel(m_tasksArrayController->selectionModel());
    delete ownSelection;
    tasksTable->horizontalHeader()->setSectionResizeMode(VLTaskArrayController::DescriptionColumn,
                                                         QHeaderView::Stretch);
    tasksTable->horizontalHeader()->setSectionResizeMode(VLTaskArrayController::DateColumn,
                                                         QHeaderView::ResizeToContents);
    tasksTable->horizontalHeader()->setSectionResizeMode(VLTaskArrayController::TimeColumn,
                                                         QHeaderView::ResizeToContents);

    const VLUserDefaults* defaults = VLUserDefaults::standardUserDefaults();
    outline->selectRow(int(defaults->integerForKey(kJobRowKey)));

    const QByteArray frame = defaults->objectForKey(kWindowFrameKey).toByteArray();
    if (!frame.isEmpty()) {
        window->restoreGeometry(frame);
    }
    VellmarkSplitView::loadLayoutWithName(window->splitView(), kSplitLayoutName);
}

void KRAppController::applicationDidFinishLaunching()
{
    m_saveTimer.start();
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
    m_jobDataStore.save(*m_jobs->root(), KRUtility::applicationSupportFolder());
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
        const int answer = VLAlert::run(
            {VLAlert::Style::Critical,
             tr("Your Job Data Could Not Be Saved"),
             tr("Tarnwick could not save your job data: %1.\n\nIf you quit anyway, the changes since the last save are "
                "lost.")
                 .arg(saved.error),
             {tr("Try Again"), tr("Quit Anyway")}});
        if (answer != VLAlert::FirstButton) {
            return;
        }
    }
}

void KRAppController::applicationWillTerminate()
{
    if (m_window) {
        // Taking the focus ends an edit in progress and commits it before the save.
        m_window->setFocus();
    }
    saveAllJobDataAtQuit();
    if (!m_window) {
        return;
    }
    VLUserDefaults* defaults = VLUserDefaults::standardUserDefaults();
    defaults->setObject(m_window->jobsOutlineView()->selectedRow(), kJobRowKey);
    defaults->setObject(m_window->saveGeometry(), kWindowFrameKey);
    defaults->synchronize();
    VellmarkSplitView::storeLayoutWithName(m_window->splitView(), kSplitLayoutName);
}

void KRAppController::outlineViewSelectionDidChange()
{
    if (!m_window) {
        return;
    }
    const QModelIndexList selected = m_window->jobsOutlineView()->selectionModel()->selectedRows();
    VLJobViewItem* item = selected.isEmpty() ? nullptr : VLJobs::itemForIndex(selected.first());
    VLJob* job = item ? item->asJob() : nullptr;
    m_jobs->setCurrentJob(job);
    m_jobs->setCurrentJobGroup(item ? item->asGroup() : nullptr);
    if (job && job->selectedTaskObject()) {
        m_tasksArrayController->setSelectionIndex(job->selectedTask());
    }
}
