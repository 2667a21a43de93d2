#pragma once

#include <QWidget>

class QCheckBox;
class VLDateField;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class VLJob;
class VLJobGroup;
class VLJobViewItem;
class VLJobs;
class VLTask;

// The inspector: a tool window over the main window with three tabs, "job", "group" and "task", whose fields show
// the current job, the current group (both as `VLJobs` holds them) and the task given by `setTask`. Escape and Ctrl+W
// close it, leaving a field as it does (what was typed is kept).
//
// Fields follow every change of the model (property notices, task and node updates, the current job and group
// changing) and write back through the model's setters when an edit ends: Return or leaving a field, a tick of
// "Use current date", a date picked. An edit that changed something posts VLSaveJobDataNotification.
//
// References: the panel shows only what `VLJobs` holds as current, and a task of the current job; it lets go of a
// node when `VLJobs` does and of a task when the current job's task list no longer holds it. Before a command
// removes nodes, call `commitEditing` so that no half-typed text waits for a node that is about to go.
class VLInfoPanel : public QWidget
{
    Q_OBJECT

public:
    explicit VLInfoPanel(VLJobs* jobs, QWidget* parent = nullptr);
    // Typing not yet committed is dropped: call `commitEditing` at quit, before the save.
    ~VLInfoPanel() override;

    // Selects the tab "job", "group" or "task" and titles the panel "Job Info", "Job Group Info" or "Task Info".
    // Any other identifier changes nothing.
    void selectTab(const QString& identifier);
    QString selectedTabIdentifier() const;
    // Gives the keyboard to the first field of the shown tab that takes it (its name field), so that whoever
    // opens the panel from the keyboard types into it; nothing when no field takes it.
    void focusFirstField();
    static QString titleForTab(const QString& identifier);
    QTabWidget* inspectorTabView() const { return m_tabs; }

    // The task the task tab shows: a task of the current job, or nullptr. Any other task clears the tab. A change
    // of the current job shows that job's selected task.
    void setTask(VLTask* task);
    VLTask* task() const { return m_task; }
    VLJob* job() const { return m_job; }
    VLJobGroup* group() const { return m_group; }

    // Writes what the user typed and has not yet confirmed into the model, and posts the save when that changed
    // something.
    void commitEditing();

    // Shows the button that asks for the address book (the job settings sheet opens on this window).
    void setPeoplePickerEnabled(bool enabled);

Q_SIGNALS:
    void peoplePickerRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeJobTab();
    QWidget* makeGroupTab();
    QWidget* makeTaskTab();

    void currentJobChanged(VLJob* job);
    void currentJobGroupChanged(VLJobGroup* group);
    void propertyChanged(void* object, const char* key);
    void taskUpdated(VLTask* task);
    void nodeUpdated(VLJobViewItem* item);

    void showJob();
    void showJobField(const char* key);
    void showGroup();
    void scheduleGroupTotal();
    void showGroupTotal();
    void showTask();

    void commitJobFields();
    void commitGroupFields();
    void commitTaskFields();
    void discardTaskEdits();
    // An edit ended: posts the save when something was written since the last one.
    void endEdit();

    VLJobs* m_jobs;
    VLJob* m_job = nullptr;
    VLJobGroup* m_group = nullptr;
    VLTask* m_task = nullptr;
    bool m_updating = false;    // fields are being filled from the model: their signals are not edits
    bool m_pendingSave = false; // something was written since the last save was posted
    bool m_totalScheduled = false;

    QTabWidget* m_tabs = nullptr;
    QWidget* m_jobTab = nullptr;
    QWidget* m_groupTab = nullptr;
    QWidget* m_taskTab = nullptr;

    QLineEdit* m_jobName = nullptr;
    QDoubleSpinBox* m_hourlyRate = nullptr;
    QLineEdit* m_invoiceNumber = nullptr;
    VLDateField* m_invoiceDate = nullptr;
    QCheckBox* m_usesCurrentDate = nullptr;
    QPlainTextEdit* m_clientAddress = nullptr;
    QPushButton* m_peoplePicker = nullptr;

    QLineEdit* m_groupName = nullptr;
    QLabel* m_groupTotal = nullptr;

    QLineEdit* m_taskDescription = nullptr;
    VLDateField* m_taskDate = nullptr;
    QLineEdit* m_taskTime = nullptr;
    QPlainTextEdit* m_taskNote = nullptr;
};
