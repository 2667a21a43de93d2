/*
 * Runs the window that lists the job data backups, shows how the chosen one differs from the
 * current jobs and puts it back on request. reloadBackups fills m_listed and the view with the
 * same rows, and selectedBackup turns the view's row into an entry of that list. Each change of
 * selection reads the backup's tree from disk for the comparison. A restore first saves the
 * current jobs, then lets the backup store restore the file, and only then swaps the tree in the
 * application.
 */
#include "VLRestoreBackupWindowController.h"

#include "KRAppController.h"
#include "KRUtility.h"
#include "VLAlert.h"
#include "VLClock.h"
#include "VLJobTreeDifference.h"
#include "VLJobs.h"
#include "VLRestoreBackupView.h"
#include "VLTimingEngine.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

VLRestoreBackupWindowController::VLRestoreBackupWindowController(KRAppController* app, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_window(std::make_unique<QWidget>(nullptr, Qt::Window))
{
    m_window->setWindowTitle(tr("Restore from Backup"));
    m_window->setObjectName(QStringLiteral("RestoreBackupWindow"));
    // Closing it hides it; it never decides whether the application quits.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(m_window.get());
    // The view is a child of the window, which deletes it; m_view is only a borrowed pointer.
    m_view = new VLRestoreBackupView(m_window.get());
    layout->addWidget(m_view);
    m_window->resize(640, 520);
    connect(m_view, &VLRestoreBackupView::selectionChanged, this, &VLRestoreBackupWindowController::selectionChanged);
    connect(m_view, &VLRestoreBackupView::restoreRequested, this, &VLRestoreBackupWindowController::restoreAction);
    connect(m_view, &VLRestoreBackupView::closeRequested, m_window.get(), &QWidget::close);
}

VLRestoreBackupWindowController::~VLRestoreBackupWindowController() = default;

void VLRestoreBackupWindowController::showWindow()
{
    reloadBackups();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void VLRestoreBackupWindowController::reloadBackups()
{
    const VLJobDataBackups::Backup* selected = selectedBackup();
    // The path is copied because the pointer refers into m_listed, which is replaced below.
    const QString selectedPath = selected ? selected->path : QString();
    const std::optional<QString> folder = KRUtility::applicationSupportFolder();
    if (!folder) {
        m_backups.reset();
    } else if (!m_backups || m_backups->folder() != VLJobDataBackups(*folder).folder()) {
        m_backups = std::make_unique<VLJobDataBackups>(*folder);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Assigned before the view gets its rows, so a selection signal sent while they are being set
    // already finds the matching list.
    m_listed = m_backups ? m_backups->backups() : QList<VLJobDataBackups::Backup>();
    QApplication::restoreOverrideCursor();
    m_view->setBackups(m_listed, VLClock::now().toLocalTime().date());
    // The backup is found again by path, as its row may have moved: if a new one is listed above
    // it, row 0 becomes row 1. The row stays -1 when it is gone.
    int row = -1;
    for (qsizetype i = 0; i < m_listed.size(); ++i) {
        if (m_listed[i].path == selectedPath) {
            row = int(i);
        }
    }
    m_view->selectRow(row);
    // Called directly so that the message and the button follow the new list even if the selected
    // row number is the same as before.
    selectionChanged();
}

// The pointer is valid only until the next reloadBackups. Null means no row or one outside the
// list.
const VLJobDataBackups::Backup* VLRestoreBackupWindowController::selectedBackup() const
{
    const int row = m_view->selectedRow();
    return row >= 0 && row < m_listed.size() ? &m_listed[row] : nullptr;
}

void VLRestoreBackupWindowController::selectionChanged()
{
    const VLJobDataBackups::Backup* backup = selectedBackup();
    m_view->restoreButton()->setEnabled(backup && backup->readable);
    if (!backup) {
        m_view->showMessage(m_listed.isEmpty() ? tr("There are no backups yet. Tarnwick makes the first one before "
                                                    "it saves a change on a new day.")
                                               : tr("Choose a backup to see how it differs from your job data now."));
        return;
    }
    if (!backup->readable) {
        m_view->showMessage(tr("This backup does not read (%1), so it cannot be restored.").arg(backup->error));
        return;
    }
    QString error;
    const std::unique_ptr<VLJobGroup> root = VLJobDataBackups::readTree(backup->path, &error);
    if (!root) {
        // Changed on disk since it was listed.
        m_view->restoreButton()->setEnabled(false);
        m_view->showMessage(tr("This backup does not read (%1), so it cannot be restored.").arg(error));
        return;
    }
    m_view->showDifference(VLJobTreeDifference::between(*root, *m_app->jobs()->root()));
}

// Returns true only once the restored tree is installed. The order protects the current data: each
// step that fails returns before the tree is replaced.
bool VLRestoreBackupWindowController::restoreAction()
{
    const VLJobDataBackups::Backup* selected = selectedBackup();
    if (!selected || !selected->readable || !m_backups) {
        return false;
    }
    // A copy, because the alert runs an event loop in which the list could be reloaded and the
    // pointer left dangling.
    const VLJobDataBackups::Backup backup = *selected;
    const int answer = VLAlert::run(
        {VLAlert::Style::Warning,
         tr("Restore the Backup of %1?").arg(VLRestoreBackupView::dateText(backup.date)),
         tr("Your job data is replaced by this backup's %1, %2 in total. The job data you have now is kept as a "
            "backup first, so you can come back to it from this window.")
             .arg(VLRestoreBackupView::jobCountText(backup.jobCount),
                  VLRestoreBackupView::totalTimeText(backup.totalTime)),
         {tr("Restore"), tr("Cancel")}});
    if (answer != VLAlert::FirstButton) {
        return false;
    }
    // What the session timed and typed reaches the file before that file is kept; a tree whose tasks are not all
    // in is never saved.
    if (!m_app->finishLoadingTasks()) {
        return false;
    }
    // Must come before the save, so that the time of the running session is in the tree that gets
    // written.
    if (m_app->timingEngine().isTiming()) {
        m_app->timingEngine().timerButtonAction();
    }
    const VLJobDataStore::SaveOutcome saved =
        m_app->jobDataStore().save(*m_app->jobs()->root(), KRUtility::applicationSupportFolder());
    if (!saved) {
        VLAlert::run({VLAlert::Style::Critical,
                      tr("The Backup Was Not Restored"),
                      tr("Your job data could not be saved first (%1), so nothing was restored.").arg(saved.error),
                      {tr("OK")}});
        return false;
    }
    // A null root means failure, with the reason in outcome.error; the list is then read again,
    // since the files may no longer match it.
    VLJobDataBackups::RestoreOutcome outcome = m_backups->restore(backup.path, VLClock::now().toLocalTime());
    if (!outcome.root) {
        VLAlert::run({VLAlert::Style::Critical,
                      tr("The Backup Was Not Restored"),
                      tr("Nothing was changed: %1.").arg(outcome.error),
                      {tr("OK")}});
        reloadBackups();
        return false;
    }
    // Ownership of the tree passes to the application here. The reload after it also compares the
    // selected backup with the new tree instead of the replaced one.
    m_app->installJobTree(std::move(outcome.root));
    reloadBackups();
    return true;
}
