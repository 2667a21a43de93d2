/*
 * Opens and raises the windows beside the main one, calling handed-in functions for those made
 * elsewhere. Commands that need the inspector get it from inspector(), which builds the panel on
 * first use; until then updateInspectorTab only stores the list, and the new panel starts from it.
 * m_jobSettingsJob is set while a job settings sheet is being shown, and cancelJobSettingsSheet
 * clears it when the tab is updated, the inspector is toggled away or the job is removed.
 */
#include "VLWindowOpeners.h"

#include "KRAppController.h"
#include "VLAboutWindowController.h"
#include "VLInfoPanel.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainMenu.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLRestoreBackupWindowController.h"
#include "VLTaskTable.h"

VLWindowOpeners::VLWindowOpeners(KRAppController& app, QObject* parent)
    : QObject(parent)
    , m_app(app)
{
    connect(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLUpdateInspectorPanelNotification, this,
            &VLWindowOpeners::updateInspectorTab);
    connect(m_app.jobs(), &VLJobs::nodesAboutToBeRemoved, this, &VLWindowOpeners::nodesAboutToBeRemoved);
}

// Defined here, where VLRestoreBackupWindowController is a complete type: the unique_ptr cannot
// delete the class the header only declares.
VLWindowOpeners::~VLWindowOpeners() = default;

void VLWindowOpeners::validateMenuItems()
{
    if (VLMainMenu* menu = m_app.mainMenu()) {
        menu->validateMenuItems();
    }
}

void VLWindowOpeners::setPreferencesWindow(std::function<void()> open)
{
    m_openPreferences = std::move(open);
    // Runs after the store, because the menu item is enabled by whether the function is set.
    validateMenuItems();
}

void VLWindowOpeners::setReportsWindow(std::function<void()> open)
{
    m_openReports = std::move(open);
    validateMenuItems();
}

void VLWindowOpeners::setJobSettingsSheet(std::function<void(VLJob*, QWidget*)> show, std::function<void()> cancel)
{
    m_showJobSettings = std::move(show);
    m_cancelJobSettings = std::move(cancel);
    // A panel made before the sheet was handed in still has its picker disabled; one made later
    // reads the same flag in inspector().
    if (m_inspector) {
        m_inspector->setPeoplePickerEnabled(hasJobSettingsSheet());
    }
    validateMenuItems();
}

void VLWindowOpeners::setInspectorWindow(VLMainWindow* window)
{
    m_inspectorWindow = window;
    // The job list is the starting value, so an inspector opened before any list was used shows
    // the job or group tab.
    m_inspectorTabList = window ? window->jobsOutlineView() : nullptr;
}

VLInfoPanel* VLWindowOpeners::madeInspector() const
{
    return m_inspector;
}

VLInfoPanel* VLWindowOpeners::inspector()
{
    // Both pointers are QPointers: once the main window is destroyed they read null and this
    // returns nullptr instead of building a panel without a parent.
    if (m_inspector || !m_inspectorWindow) {
        return m_inspector;
    }
    m_inspector = new VLInfoPanel(m_app.jobs(), m_inspectorWindow);
    m_inspector->setPeoplePickerEnabled(hasJobSettingsSheet());
    connect(m_inspector, &VLInfoPanel::peoplePickerRequested, this, &VLWindowOpeners::showPeoplePicker);
    m_inspector->setTask(m_app.selectedTask());
    // The same keys hide it again from inside it.
    if (VLMainMenu* menu = m_app.mainMenu()) {
        m_inspector->addAction(menu->inspectorAction());
    }
    // Must follow the assignment of m_inspector; with that still null, the call would only store
    // the list again and select no tab.
    updateInspectorTab(m_inspectorTabList);
    return m_inspector;
}

void VLWindowOpeners::showPeoplePicker()
{
    // inspector() is tested last, so a request without a job or a sheet does not build the panel.
    VLJob* job = m_app.jobs()->currentJob();
    // Without a job there is nothing to set.
    if (!job || !m_showJobSettings || !inspector()) {
        return;
    }
    m_jobSettingsJob = job;
    showInspectorAction();
    m_showJobSettings(job, m_inspector);
}

void VLWindowOpeners::cancelJobSettingsSheet()
{
    if (!m_jobSettingsJob) {
        return;
    }
    // Cleared before the callback, so a nested call made while the sheet closes returns at the
    // check above.
    m_jobSettingsJob = nullptr;
    if (m_cancelJobSettings) {
        m_cancelJobSettings();
    }
}

void VLWindowOpeners::nodesAboutToBeRemoved(const QList<VLJobViewItem*>& nodes)
{
    // The sheet must not write into a job that is gone.
    if (m_jobSettingsJob && m_jobSettingsJob->isDescendantOfNodeInArray(nodes)) {
        cancelJobSettingsSheet();
    }
}

void VLWindowOpeners::openPrefsWindowAction()
{
    if (m_openPreferences) {
        m_openPreferences();
    }
}

void VLWindowOpeners::openReportsWindowAction()
{
    if (m_openReports) {
        m_openReports();
    }
}

void VLWindowOpeners::openAboutWindowAction()
{
    VLAboutWindowController::sharedAboutController()->showAboutWindow();
}

void VLWindowOpeners::openRestoreBackupWindowAction()
{
    if (!m_restoreBackupWindow) {
        m_restoreBackupWindow = std::make_unique<VLRestoreBackupWindowController>(&m_app);
    }
    m_restoreBackupWindow->showWindow();
}

void VLWindowOpeners::showInspectorAction()
{
    if (!inspector()) {
        return;
    }
    m_inspector->show();
    m_inspector->raise();
    m_inspector->activateWindow();
    m_inspector->focusFirstField();
}

void VLWindowOpeners::toggleInspectorAction()
{
    // Reads the member and not inspector(): a panel that was never made counts as hidden, and
    // showInspectorAction then makes it.
    if (m_inspector && m_inspector->isVisible()) {
        // A sheet on it would stay up over nothing.
        cancelJobSettingsSheet();
        m_inspector->hide();
        return;
    }
    showInspectorAction();
}

void VLWindowOpeners::showMainWindowAction()
{
    VLMainWindow* window = m_app.window();
    if (!window) {
        return;
    }
    // show() alone leaves a minimized window minimized. showNormal() is kept to that case because
    // it would also undo a maximized or full-screen state.
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->show();
    }
    window->raise();
    window->activateWindow();
}

void VLWindowOpeners::updateInspectorTab(QObject* list)
{
    VLMainWindow* window = m_app.window();
    if (!window) {
        return;
    }
    if (!m_inspector) {
        m_inspectorTabList = list;
        return;
    }
    cancelJobSettingsSheet();
    // With no selected item the job tab is chosen. A list that is neither of these two leaves the
    // tab as it is.
    if (list == window->jobsOutlineView()) {
        const VLJobViewItem* item = window->jobsOutlineView()->selectedItem();
        m_inspector->selectTab(item && item->isGroup() ? QStringLiteral("group") : QStringLiteral("job"));
    } else if (list == window->tasksTable()) {
        m_inspector->selectTab(QStringLiteral("task"));
    }
}
