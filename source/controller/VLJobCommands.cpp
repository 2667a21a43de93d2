#include "VLJobCommands.h"

#include "KRAppController.h"
#include "VLAlert.h"
#include "VLBottomBar.h"
#include "VLBottomButton.h"
#include "VLClock.h"
#include "VLDeletionSummary.h"
#include "VLInfoPanel.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLMainWindow.h"
#include "VLPanels.h"
#include "VLSettingsKeys.h"
#include "VLTask.h"
#include "VLTaskTable.h"
#include "VLTimingEngine.h"
#include "VLUndoHistory.h"
#include "VLUserDefaults.h"
#include "VLWindowOpeners.h"

#include <QApplication>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTimer>

#include <utility>

VLJobCommands::VLJobCommands(KRAppController& app, QObject* parent)
    : QObject(parent)
    , m_app(app)
{
    VLJobs* jobs = m_app.jobs();
    connect(jobs, &VLJobs::nodesAboutToBeRemoved, this, &VLJobCommands::nodesAboutToBeRemoved);
    connect(jobs, &QAbstractItemModel::rowsInserted, this, &VLJobCommands::updateRemoveJobButton);
    connect(jobs, &QAbstractItemModel::rowsRemoved, this, &VLJobCommands::updateRemoveJobButton);
    connect(jobs, &QAbstractItemModel::modelReset, this, &VLJobCommands::updateRemoveJobButton);
    // The selection names what the button deletes; the current job or group follows it.
    connect(jobs, &VLJobs::currentJobChanged, this, &VLJobCommands::updateRemoveJobButton);
    connect(jobs, &VLJobs::currentJobGroupChanged, this, &VLJobCommands::updateRemoveJobButton);
}

VLJobCommands::~VLJobCommands() = default;

void VLJobCommands::updateRemoveJobButton()
{
    if (VLMainWindow* window = m_app.window(); window && !m_addingJobGroup) {
        const VLJobs* jobs = m_app.jobs();
        window->bottomBar()->removeJobButton()->setEnabled(jobs->jobCount() > 0 &&
                                                           (jobs->currentJob() || jobs->currentJobGroup()));
    }
}

#if !TARNWICK_SECOND_BUILD
void VLJobCommands::scheduleTitleEditing(VLJobViewItem* node)
{
    // After the list has laid out the new row. The node may be gone by then: the removal path clears this.
    m_pendingTitleEdit = node;
    QTimer::singleShot(0, this, [this] {
        VLJobViewItem* item = std::exchange(m_pendingTitleEdit, nullptr);
        if (item && m_app.window()) {
            m_app.window()->jobsOutlineView()->startEditingTitleOfJobItem(item);
        }
    });
}
#endif

void VLJobCommands::addJobGroupAction()
{
    if (!m_app.window()) {
        return;
    }
#if TARNWICK_SECOND_BUILD
    // The second build opens no title editor, and leaves the delete button as it was.
    m_addingJobGroup = true;
    m_app.undoHistory().addJobItem(std::make_unique<VLJobGroup>(), tr("New Group"));
    m_addingJobGroup = false;
#else
    VLJobViewItem* group = m_app.undoHistory().addJobItem(std::make_unique<VLJobGroup>(), tr("New Group"));
    scheduleTitleEditing(group);
    updateRemoveJobButton();
#endif
    m_app.saveAllJobData();
}

void VLJobCommands::addJobAction()
{
    if (!m_app.window()) {
        return;
    }
    auto job = std::make_unique<VLJob>();
    job->setHourlyRate(VLUserDefaultsController::sharedUserDefaultsController()->doubleForKeyPath(
        VLSettingsKeys::path(VLSettingsKeys::hourlyRate)));
#if TARNWICK_SECOND_BUILD
    m_app.undoHistory().addJobItem(std::move(job), tr("New Job"));
#else
    VLJobViewItem* inserted = m_app.undoHistory().addJobItem(std::move(job), tr("New Job"));
    scheduleTitleEditing(inserted);
#endif
    updateRemoveJobButton();
    m_app.saveAllJobData();
}

void VLJobCommands::removeJobAction()
{
    VLMainWindow* window = m_app.window();
    if (!window) {
        return;
    }
    VLJobs* jobs = m_app.jobs();
    // Typing in the inspector belongs to the node it was typed for, which may be about to go.
    if (VLInfoPanel* inspector = m_app.windowOpeners().madeInspector()) {
        inspector->commitEditing();
    }
    const QList<VLJobViewItem*> nodes = jobs->selectedNodes();
    if (!nodes.isEmpty()) {
        const bool group = nodes.first()->isGroup();
        // The question names what goes, with everything in it.
        const QString summary = VLDeletionSummary::forNodes(nodes);
        ++m_commandsWaitingForUser;
        const int answer = group ? VLAlert::run({VLAlert::Style::Critical,
                                                 tr("Delete Jobs"),
                                                 tr("Are you sure you want to delete the selected group of jobs?"),
                                                 {tr("Delete Jobs"), tr("Cancel")},
                                                 {},
                                                 summary})
                                 : VLAlert::run({VLAlert::Style::Critical,
                                                 tr("Delete Job"),
                                                 tr("Are you sure you want to delete the selected job?"),
                                                 {tr("Delete Job"), tr("Cancel")},
                                                 {},
                                                 summary});
        --m_commandsWaitingForUser;
        if (answer == VLAlert::FirstButton) {
            // No timer runs on a deleted job.
            VLTimingEngine& timing = m_app.timingEngine();
            if (timing.isTiming() && jobs->activeJob() && jobs->activeJob()->isDescendantOfNodeInArray(nodes)) {
                timing.timerButtonAction();
            }
            window->tasksTable()->endAllEditing();
            jobs->setCurrentJob(nullptr);
            jobs->setCurrentJobGroup(nullptr);
            window->jobsOutlineView()->selectionModel()->clearSelection();
            // A group selected together with nodes inside it goes once, with them: the minimum cover is removed.
            // The removed subtrees are kept by the undo step.
            m_app.undoHistory().removeNodes(nodes, group ? tr("Delete Folder") : tr("Delete Job"));
            m_app.outlineViewSelectionDidChange();
            updateRemoveJobButton();
        }
    }
    // Also after Cancel and with nothing selected.
    m_app.saveAllJobData();
}

void VLJobCommands::duplicateJobItemAction()
{
    if (!m_app.window()) {
        return;
    }
    VLJobOutlineView* outline = m_app.window()->jobsOutlineView();
    VLJobViewItem* item = outline->selectedItem();
    if (!item || !item->parent()) {
        return;
    }
    VLJobViewItem* copy =
        m_app.undoHistory().insertNode(item->parent(), item->copy(), item->indexInParent() + 1,
                                       item->isGroup() ? tr("Duplicate Folder") : tr("Duplicate Job"));
    if (!copy) {
        return;
    }
    // The copy keeps the expanded flags of what it copied; the rest of the list is as it was.
    if (VLJobGroup* group = copy->asGroup()) {
        group->updateExpansionInOutlineView(*outline);
    }
    outline->selectItems({copy}, false);
}

void VLJobCommands::resetJobTasksTimesAction()
{
    VLMainWindow* window = m_app.window();
    if (!window) {
        return;
    }
    VLJobViewItem* item = window->jobsOutlineView()->selectedItem();
    VLJob* job = item ? item->asJob() : nullptr;
    if (!job) {
        return;
    }
    // An edit in progress is ended first, so that it cannot write its old value back over the reset.
    window->tasksTable()->endAllEditing();
    m_app.undoHistory().resetTimes(job);
    window->tasksTable()->viewport()->update();
}

void VLJobCommands::archiveSelectedJob()
{
    if (!m_app.window()) {
        return;
    }
    // Nothing selected, nothing to archive.
    if (VLJobViewItem* item = m_app.window()->jobsOutlineView()->selectedItem()) {
        archiveJobItem(item);
    }
}

void VLJobCommands::archiveAllJobs()
{
    archiveJobItem(m_app.jobs()->root());
}

void VLJobCommands::archiveJobItem(VLJobViewItem* node)
{
    if (!node) {
        return;
    }
    m_archivingNode = node;
    ++m_commandsWaitingForUser;
    const std::optional<QString> path = VLPanels::saveJobArchive(node->displayName(), m_app.window());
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

VLJobViewItem* VLJobCommands::importArchiveFile(const QString& path)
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
    VLJobs* jobs = m_app.jobs();
    VLJobGroup* root = jobs->root();
    VLJobViewItem* inserted =
        m_app.undoHistory().insertNode(root, std::move(node), root->numberOfChildren(), tr("Import"));
    if (inserted && m_app.window()) {
        VLJobOutlineView* outline = m_app.window()->jobsOutlineView();
        if (VLJobGroup* group = inserted->asGroup()) {
            group->updateExpansionInOutlineView(*outline);
        }
        outline->selectItems({inserted}, false);
    }
    return inserted;
}

void VLJobCommands::importJobArchive()
{
    ++m_commandsWaitingForUser;
    const QStringList paths = VLPanels::importJobArchives(m_app.window());
    --m_commandsWaitingForUser;
    for (const QString& path : paths) {
        importArchiveFile(path);
    }
}

bool VLJobCommands::openFile(const QString& path)
{
    if (!m_app.isJobDataLoaded()) {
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

void VLJobCommands::openFiles(const QStringList& paths)
{
    m_filesToOpen.append(paths);
    if (m_launched) {
        m_app.windowOpeners().showMainWindowAction();
        QTimer::singleShot(0, this, &VLJobCommands::openNextFile);
    }
}

void VLJobCommands::applicationDidFinishLaunching()
{
    m_launched = true;
    // Files given at the start wait until here: the job data they join has loaded, the window is up.
    if (!m_filesToOpen.isEmpty()) {
        QTimer::singleShot(0, this, &VLJobCommands::openNextFile);
    }
}

void VLJobCommands::openNextFile()
{
    if (m_openingFile || !m_launched) {
        return;
    }
    // Files handed over while the user answers an alert or a panel wait until it is closed: they would otherwise
    // change the tree under the question being asked.
    if (m_commandsWaitingForUser > 0 || QApplication::activeModalWidget()) {
        QTimer::singleShot(200, this, &VLJobCommands::openNextFile);
        return;
    }
    // Into the file's own tree: the one shown right after the start may still give way to it.
    m_app.finishLoadingTasks();
    m_openingFile = true;
    while (!m_filesToOpen.isEmpty()) {
        openFile(m_filesToOpen.takeFirst());
    }
    m_openingFile = false;
}

void VLJobCommands::nodesAboutToBeRemoved(const QList<VLJobViewItem*>& nodes)
{
    // Every reference into the nodes goes before they do.
    if (m_pendingTitleEdit && m_pendingTitleEdit->isDescendantOfNodeInArray(nodes)) {
        m_pendingTitleEdit = nullptr;
    }
    if (m_archivingNode && m_archivingNode->isDescendantOfNodeInArray(nodes)) {
        m_archivingNode = nullptr;
    }
}
