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
    connectJobList(outline);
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
    // The first selected node in row order decides.
    VLJobViewItem* item = m_window->jobsOutlineView()->selectedItem();
    VLJob* job = item ? item->asJob() : nullptr;
    m_jobs->setCurrentJob(job);
    m_jobs->setCurrentJobGroup(item ? item->asGroup() : nullptr);
    if (job && job->selectedTaskObject()) {
        m_tasksArrayController->setSelectionIndex(job->selectedTask());
    }
}
