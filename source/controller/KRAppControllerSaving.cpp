#include "KRAppController.h"

#include "KRUtility.h"
#include "VLAlert.h"
#include "VLJobs.h"

// The application controller's saves: the periodic and the edits' saves go to the store's thread, while a few must
// be on the disk before the program goes on.

void KRAppController::saveTimerFired()
{
    saveAllJobData();
}

void KRAppController::saveAllJobData()
{
    if (!m_jobDataLoaded || !finishLoadingTasks()) {
        return;
    }
    // The window goes on at once: the files are written on the store's thread, a failure goes to the log, and the
    // timer journal learns on this thread, once it is known, whether the timed time reached the disk.
    const quint64 save = m_timerJournal.willSave();
    m_jobDataStore.saveInBackground(
        *m_jobs->root(), KRUtility::applicationSupportFolder(), this,
        [this, save](const VLJobDataStore::SaveOutcome& outcome) { m_timerJournal.didSave(save, outcome.saved); });
}

void KRAppController::saveAllJobDataAndWait()
{
    if (!m_jobDataLoaded || !finishLoadingTasks()) {
        return;
    }
    const quint64 save = m_timerJournal.willSave();
    m_timerJournal.didSave(save, m_jobDataStore.save(*m_jobs->root(), KRUtility::applicationSupportFolder()).saved);
}

void KRAppController::saveAllJobDataAtQuit()
{
    if (!m_jobDataLoaded || !finishLoadingTasks()) {
        return;
    }
    for (;;) {
        const quint64 save = m_timerJournal.willSave();
        const VLJobDataStore::SaveOutcome saved =
            m_jobDataStore.save(*m_jobs->root(), KRUtility::applicationSupportFolder());
        m_timerJournal.didSave(save, saved.saved);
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
