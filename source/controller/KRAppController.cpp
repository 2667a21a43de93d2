#include "KRAppController.h"

#include "KRUtility.h"
#include "VLAlert.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLPrefsWindowController.h"
#include "VLSecondsToTimeCodeValueTransformer.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLUserDefaults.h"
#include "VellmarkSplitView.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QSplitter>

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
    connect(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLTableSortedNotification, this,
            &KRAppController::updateTaskArray);
}

KRAppController::~KRAppController() = default;

void KRAppController::loadJobData()
{
    VLJobDataStore::LoadOutcome outcome = m_jobDataStore.load(KRUtility::applicationSupportFolder());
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
    window->tasksTable()->setArrayController(m_tasksArrayController);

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

void KRAppController::applicationWillTerminate()
{
    if (m_window) {
        // Every edit in progress, pop-ups included, is kept in its task before the save.
        m_window->tasksTable()->endAllEditing();
        // Taking the focus ends an edit in progress and commits it before the save.
        m_window->setFocus();
    }
    saveAllJobData();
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

void KRAppController::updateTaskArray()
{
    if (m_jobs->currentJob() && m_tasksArrayController->content() == m_jobs->currentJob()) {
        m_tasksArrayController->writeArrangedOrderToContent();
    }
}
