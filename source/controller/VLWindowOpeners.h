#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class KRAppController;
class QWidget;
class VLInfoPanel;
class VLJob;
class VLJobViewItem;
class VLMainWindow;
class VLRestoreBackupWindowController;

// The windows the menus open beside the main window: the preferences, the reports, the about box, the inspector
// with its job settings sheet, the restore-from-backup window, and the main window itself, brought back.
//
// The preferences, the reports and the job settings sheet are made elsewhere and handed in; until one is, its menu
// item is disabled and its command does nothing. The job settings sheet gets the job and the window it is a sheet
// on; `cancel` closes it without keeping its edits, which happens when the inspector changes tab and when its job is
// deleted.
class VLWindowOpeners : public QObject
{
    Q_OBJECT

public:
    // `app` outlives the openers.
    explicit VLWindowOpeners(KRAppController& app, QObject* parent = nullptr);
    ~VLWindowOpeners() override;

    void setPreferencesWindow(std::function<void()> open);
    void setReportsWindow(std::function<void()> open);
    void setJobSettingsSheet(std::function<void(VLJob* job, QWidget* sheetParent)> show, std::function<void()> cancel);
    bool hasPreferencesWindow() const { return bool(m_openPreferences); }
    bool hasReportsWindow() const { return bool(m_openReports); }
    bool hasJobSettingsSheet() const { return bool(m_showJobSettings); }
    // The job the open job settings sheet edits, or nullptr.
    VLJob* jobSettingsJob() const { return m_jobSettingsJob; }

    void openPrefsWindowAction();
    void openReportsWindowAction();
    void openAboutWindowAction();
    // The window that lists the dated backups and restores one; made on first use and kept.
    void openRestoreBackupWindowAction();
    VLRestoreBackupWindowController* restoreBackupWindow() const { return m_restoreBackupWindow.get(); }
    // The job settings sheet on the current job, over the inspector.
    void showPeoplePicker();
    void showInspectorAction();
    // Shows the inspector, or hides it while it is shown.
    void toggleInspectorAction();
    void showMainWindowAction();

    // The main window the inspector panel belongs to. The panel is made when it is first asked for (`inspector`),
    // showing the selected task and the tab of the list last used: the window maps without it.
    void setInspectorWindow(VLMainWindow* window);
    // The inspector panel, made on first use; nullptr before `setInspectorWindow` and once the window is gone.
    VLInfoPanel* inspector();
    // The inspector panel if it has been made, or nullptr: for what only keeps a panel that exists up to date.
    VLInfoPanel* madeInspector() const;
    // The inspector's tab follows the list that has the user's attention.
    void updateInspectorTab(QObject* list);

private:
    void cancelJobSettingsSheet();
    void nodesAboutToBeRemoved(const QList<VLJobViewItem*>& nodes);
    void validateMenuItems();

    KRAppController& m_app;
    // Belongs to the main window and goes with it.
    QPointer<VLInfoPanel> m_inspector;
    QPointer<VLMainWindow> m_inspectorWindow;
    // The list whose tab the inspector shows once it is made.
    QPointer<QObject> m_inspectorTabList;
    std::function<void()> m_openPreferences;
    std::function<void()> m_openReports;
    std::function<void(VLJob*, QWidget*)> m_showJobSettings;
    std::function<void()> m_cancelJobSettings;
    VLJob* m_jobSettingsJob = nullptr;
    std::unique_ptr<VLRestoreBackupWindowController> m_restoreBackupWindow;
};
