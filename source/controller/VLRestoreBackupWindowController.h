#pragma once

#include "VLJobDataBackups.h"

#include <QObject>

#include <memory>

class KRAppController;
class QWidget;
class VLRestoreBackupView;

// The window "Restore from Backup": made on first use and kept, it lists the dated backups of the job data folder
// afresh each time it is shown, shows how the selected one differs from the job data now, and restores it after
// asking. Restoring stops the timer and saves the job data first; the present file then becomes a backup itself,
// and the backup's tree is installed as a load installs it. A backup that does not read is never restored.
class VLRestoreBackupWindowController : public QObject
{
    Q_OBJECT

public:
    // `app` outlives this object.
    explicit VLRestoreBackupWindowController(KRAppController* app, QObject* parent = nullptr);
    ~VLRestoreBackupWindowController() override;

    void showWindow();
    // Lists the backups again; the selection stays on the same file while it is there.
    void reloadBackups();
    // Asks, then restores the selected backup. Answers whether it was restored.
    bool restoreAction();

    QWidget* window() const { return m_window.get(); }
    VLRestoreBackupView* view() const { return m_view; }
    const QList<VLJobDataBackups::Backup>& listedBackups() const { return m_listed; }

private:
    void selectionChanged();
    const VLJobDataBackups::Backup* selectedBackup() const;

    KRAppController* m_app;
    std::unique_ptr<QWidget> m_window;
    VLRestoreBackupView* m_view = nullptr;
    std::unique_ptr<VLJobDataBackups> m_backups;
    QList<VLJobDataBackups::Backup> m_listed;
};
