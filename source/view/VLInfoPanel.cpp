/*
 * Shows the current job, the current group and the selected task on tabbed pages and writes the
 * user's edits back to them. Changes come in through the notification centre and the tree model's
 * signals and end in the show methods. Edits go out through the commit methods, which set values
 * on the objects and raise m_pendingSave; endEdit turns that flag into one save notification.
 * m_updating marks the spans in which code fills the fields, so that the fields' own signals are
 * not taken for edits. Typed text has to be committed before the pointer to a shown object is
 * replaced, because the commit methods write to whatever that pointer names.
 */
#include "VLInfoPanel.h"
#include "VLBuildFlavour.h"
#include "VLCloseKeys.h"
#include "VLDateField.h"
#include "VLInfoFields.h"

#include "KRUtility.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLJobs.h"
#include "VLNotificationCenter.h"
#include "VLSecondsToTimeCodeValueTransformer.h"
#include "VLTask.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString jobTab = QStringLiteral("job");
const QString groupTab = QStringLiteral("group");
const QString taskTab = QStringLiteral("task");
const char* identifierProperty = "identifier";
} // namespace

using namespace VLInfoFields;

VLInfoPanel::VLInfoPanel(VLJobs* jobs, QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , m_jobs(jobs)
{
    setObjectName(QStringLiteral("InfoPanel"));
    setWindowTitle(titleForTab(jobTab));
    // Escape and Ctrl+W close it, as the other windows of the application's own: the keyboard's way back.
    VLCloseKeys::install(this);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgbF(0.93f, 0.93f, 0.93f, 1.0f));
    setPalette(background);
    setAutoFillBackground(true);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("inspectorTabView"));
    m_jobTab = makeJobTab();
    m_groupTab = makeGroupTab();
    m_taskTab = makeTaskTab();
    // selectTab finds a page by this property, so neither the order of the tabs nor their
    // translated titles matter to callers.
    m_jobTab->setProperty(identifierProperty, jobTab);
    m_groupTab->setProperty(identifierProperty, groupTab);
    m_taskTab->setProperty(identifierProperty, taskTab);
    m_tabs->addTab(m_jobTab, tr("Job"));
    m_tabs->addTab(m_groupTab, tr("Group"));
    m_tabs->addTab(m_taskTab, tr("Task"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_tabs);
    resize(320, 360);

    VLNotificationCenter* center = VLNotificationCenter::defaultCenter();
    connect(center, &VLNotificationCenter::propertyChanged, this, &VLInfoPanel::propertyChanged);
    connect(center, &VLNotificationCenter::VLTaskUpdatedNotification, this, &VLInfoPanel::taskUpdated);
    connect(center, &VLNotificationCenter::VLJobViewItemUpdatedNotification, this, &VLInfoPanel::nodeUpdated);
    // Without a tree the panel still works: the three pointers stay null and the pages come up
    // blank and disabled.
    if (m_jobs) {
        connect(m_jobs, &VLJobs::currentJobChanged, this, &VLInfoPanel::currentJobChanged);
        connect(m_jobs, &VLJobs::currentJobGroupChanged, this, &VLInfoPanel::currentJobGroupChanged);
        // Nodes added to or taken from the tree change a group's total.
        connect(m_jobs, &QAbstractItemModel::rowsInserted, this, &VLInfoPanel::scheduleGroupTotal);
        connect(m_jobs, &QAbstractItemModel::rowsRemoved, this, &VLInfoPanel::scheduleGroupTotal);
        connect(m_jobs, &QAbstractItemModel::rowsMoved, this, &VLInfoPanel::scheduleGroupTotal);
        connect(m_jobs, &QAbstractItemModel::modelReset, this, &VLInfoPanel::scheduleGroupTotal);
        m_job = m_jobs->currentJob();
        m_group = m_jobs->currentJobGroup();
        m_task = m_job ? m_job->selectedTaskObject() : nullptr;
    }
    showJob();
    showGroup();
    showTask();
}

VLInfoPanel::~VLInfoPanel()
{
    // The fields outlive this part of the panel by a moment: the focus leaving one as it goes would end an edit
    // into a panel that is no longer there.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->disconnect(this);
        child->removeEventFilter(this);
    }
    // QObject drops its connections as well, but only in its own destructor, after this class's
    // part is gone; a notification in between would reach a half-destroyed panel.
    VLNotificationCenter::defaultCenter()->disconnect(this);
    if (m_jobs) {
        m_jobs->disconnect(this);
    }
}

QWidget* VLInfoPanel::makeJobTab()
{
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    m_jobName = makeLineField(QStringLiteral("jobName"));
    m_hourlyRate = new QDoubleSpinBox;
    m_hourlyRate->setObjectName(QStringLiteral("hourlyRate"));
    m_hourlyRate->setDecimals(2);
    m_hourlyRate->setRange(0.0, 1.0e9);
    m_hourlyRate->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // While digits are being typed, value() keeps the last finished number; commitJobFields calls
    // interpretText to take in what stands in the field.
    m_hourlyRate->setKeyboardTracking(false);
    m_hourlyRate->setGroupSeparatorShown(true);
    m_invoiceNumber = makeLineField(QStringLiteral("invoiceNumber"));
    m_invoiceDate = new VLDateField(QStringLiteral("invoiceDate"));
    m_usesCurrentDate = new QCheckBox(tr("Use current date"));
    m_usesCurrentDate->setObjectName(QStringLiteral("invoiceUsesCurrentDate"));
    m_clientAddress = makeTextField(QStringLiteral("clientAddress"));
    m_peoplePicker = new QPushButton(tr("Choose from Address Book…"));
    m_peoplePicker->setObjectName(QStringLiteral("peoplePicker"));
    m_peoplePicker->setVisible(false);

    form->addRow(tr("Name:"), m_jobName);
    form->addRow(tr("Hourly rate:"), m_hourlyRate);
    form->addRow(tr("Invoice number:"), m_invoiceNumber);
    form->addRow(tr("Invoice date:"), m_invoiceDate);
    form->addRow(QString(), m_usesCurrentDate);
    form->addRow(tr("Client address:"), m_clientAddress);
    form->addRow(QString(), m_peoplePicker);

    // editingFinished comes on Return and again when the focus leaves. The second time finds the
    // field unmodified and m_pendingSave down, so nothing is written or saved twice.
    connect(m_jobName, &QLineEdit::editingFinished, this, [this] {
        commitJobFields();
        endEdit();
    });
    connect(m_invoiceNumber, &QLineEdit::editingFinished, this, [this] {
        commitJobFields();
        endEdit();
    });
    connect(m_hourlyRate, &QDoubleSpinBox::editingFinished, this, [this] {
        commitJobFields();
        endEdit();
    });
    // Also fires when code sets the date, which m_updating screens out. Nothing is stored while
    // the job uses the current date, as the day shown is then not the stored one. With a stored
    // local time of 15:30 on the 10th, picking the 12th stores 15:30 on the 12th; with no stored
    // date it becomes noon. While the field has the focus only m_pendingSave is raised, and the
    // save waits for editingFinished.
    connect(m_invoiceDate, &QDateEdit::dateChanged, this, [this](QDate day) {
        if (m_updating || !m_job || m_job->invoiceUsesCurrentDate() || m_invoiceDate->isNoDate(day)) {
            return;
        }
        if (m_job->storedInvoiceDate().toLocalTime().date() != day) {
            m_job->setInvoiceDate(withLocalDate(m_job->storedInvoiceDate(), day));
            m_pendingSave = true;
        }
        if (!m_invoiceDate->hasFocus()) {
            endEdit(); // picked from the calendar: no editing to wait for
        }
    });
    connect(m_invoiceDate, &QDateEdit::editingFinished, this, &VLInfoPanel::endEdit);
    // showJobField sets the box too; m_updating and the comparison with the job keep that from
    // counting as a click.
    connect(m_usesCurrentDate, &QCheckBox::toggled, this, [this](bool checked) {
        if (m_updating || !m_job || m_job->invoiceUsesCurrentDate() == checked) {
            return;
        }
        m_job->setInvoiceUsesCurrentDate(checked);
        m_pendingSave = true;
        endEdit();
    });
    // A QPlainTextEdit has no editingFinished signal, so eventFilter watches for its loss of focus
    // instead.
    m_clientAddress->installEventFilter(this);
    connect(m_peoplePicker, &QPushButton::clicked, this, [this] {
        // Done before the signal, so that whoever answers it finds the typed address in the job
        // and not only in the field.
        commitEditing();
        Q_EMIT peoplePickerRequested();
    });
    return tab;
}

QWidget* VLInfoPanel::makeGroupTab()
{
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    m_groupName = makeLineField(QStringLiteral("groupName"));
    m_groupTotal = new QLabel;
    m_groupTotal->setObjectName(QStringLiteral("groupTotal"));
    m_groupTotal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("Name:"), m_groupName);
    form->addRow(tr("Total time:"), m_groupTotal);
    connect(m_groupName, &QLineEdit::editingFinished, this, [this] {
        commitGroupFields();
        endEdit();
    });
    return tab;
}

QWidget* VLInfoPanel::makeTaskTab()
{
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    m_taskDescription = makeLineField(QStringLiteral("taskDescription"));
    m_taskDate = new VLDateField(QStringLiteral("taskDate"));
    m_taskTime = makeLineField(QStringLiteral("taskTime"));
    m_taskNote = makeTextField(QStringLiteral("taskNote"));
    form->addRow(tr("Description:"), m_taskDescription);
    form->addRow(tr("Date:"), m_taskDate);
    form->addRow(tr("Time:"), m_taskTime);
    form->addRow(tr("Note:"), m_taskNote);
    connect(m_taskDescription, &QLineEdit::editingFinished, this, [this] {
        commitTaskFields();
        endEdit();
    });
    // commitTaskFields has cleared the modified flag by the time showTask runs. That lets showText
    // replace the typed text even when Return leaves the focus in the field.
    connect(m_taskTime, &QLineEdit::editingFinished, this, [this] {
        commitTaskFields();
        endEdit();
        // What was typed shows as the time code it was read as ("90" as 00:01:30).
        showTask();
    });
    // Works as the invoice date does: the task's local time of day is kept, a change made by code
    // is ignored, and a save during typing waits for the end of the edit.
    connect(m_taskDate, &QDateEdit::dateChanged, this, [this](QDate day) {
        if (m_updating || !m_task || m_taskDate->isNoDate(day)) {
            return;
        }
        if (m_task->date().toLocalTime().date() != day) {
            m_task->setDate(withLocalDate(m_task->date(), day));
            m_pendingSave = true;
        }
        if (!m_taskDate->hasFocus()) {
            endEdit();
        }
    });
    connect(m_taskDate, &QDateEdit::editingFinished, this, &VLInfoPanel::endEdit);
    m_taskNote->installEventFilter(this);
    return tab;
}

// An identifier that is neither the group's nor the task's gets the job's title.
QString VLInfoPanel::titleForTab(const QString& identifier)
{
    if (identifier == groupTab) {
        return tr("Job Group Info");
    }
    if (identifier == taskTab) {
        return tr("Task Info");
    }
    return tr("Job Info");
}

// An identifier that no page carries leaves both the tab and the window title as they are.
void VLInfoPanel::selectTab(const QString& identifier)
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->widget(i)->property(identifierProperty).toString() == identifier) {
            m_tabs->setCurrentIndex(i);
            setWindowTitle(titleForTab(identifier));
            return;
        }
    }
}

// The focus chain is a ring through the whole window, so the walk starts at the page, passes over
// widgets outside it and ends on coming back to it. isVisibleTo asks whether a field would show
// with its page, which also holds before the panel itself is on the screen. If every field is
// disabled, the focus stays where it is.
void VLInfoPanel::focusFirstField()
{
    QWidget* page = m_tabs->currentWidget();
    if (!page) {
        return;
    }
    for (QWidget* field = page->nextInFocusChain(); field && field != page; field = field->nextInFocusChain()) {
        if (!page->isAncestorOf(field)) {
            continue;
        }
        if ((field->focusPolicy() & Qt::TabFocus) && field->isEnabled() && field->isVisibleTo(page)) {
            field->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

QString VLInfoPanel::selectedTabIdentifier() const
{
    const QWidget* current = m_tabs->currentWidget();
    return current ? current->property(identifierProperty).toString() : QString();
}

void VLInfoPanel::setTask(VLTask* task)
{
    // A task that is not in the shown job counts as no task, so the task page cannot show one
    // job's task beside another job's fields.
    if (task && (!m_job || m_job->indexOfTask(task) < 0)) {
        task = nullptr;
    }
    if (task == m_task) {
        return;
    }
    // Must come before the assignment below: the commit writes to m_task, and the other way round
    // the old task's text would land in the new one.
    commitTaskFields();
    endEdit();
    m_task = task;
    showTask();
}

void VLInfoPanel::setPeoplePickerEnabled(bool enabled)
{
    m_peoplePicker->setVisible(enabled);
}

// For callers that need the objects up to date while a field may still have the focus. The single
// endEdit at the end makes one save of whatever the three commits changed.
void VLInfoPanel::commitEditing()
{
    commitJobFields();
    commitGroupFields();
    commitTaskFields();
    endEdit();
}

// Commits on a loss of focus for whatever reason, a pop-up menu included. The event is passed on,
// so the field still handles it itself.
bool VLInfoPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_clientAddress) {
            commitJobFields();
            endEdit();
        } else if (watched == m_taskNote) {
            commitTaskFields();
            endEdit();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Writes the fields that differ from the job and raises m_pendingSave; announcing the save is left
// to the caller, which may have more to commit. Text fields are looked at only when the user
// modified them, and text typed and then put back causes no save.
void VLInfoPanel::commitJobFields()
{
    if (!m_job || m_updating) {
        return;
    }
    VLJob* job = m_job;
    if (m_jobName->isModified()) {
        // Lowered before the setter runs: showText leaves a focused, modified field alone, so with
        // the flag still up a notification from the setter could not refresh this field.
        m_jobName->setModified(false);
        if (m_jobName->text() != job->displayName()) {
            job->setDisplayName(m_jobName->text());
            m_pendingSave = true;
        }
    }
    if (m_invoiceNumber->isModified()) {
        m_invoiceNumber->setModified(false);
        if (m_invoiceNumber->text() != job->invoiceNumber()) {
            job->setInvoiceNumber(m_invoiceNumber->text());
            m_pendingSave = true;
        }
    }
    // The field shows cents: a stored rate with finer digits stays as it is unless the user changed the field.
    m_hourlyRate->interpretText();
    // A stored rate of 33.333 shows as 33.33. Compared with the unrounded rate, that would look
    // like an edit, and leaving any field of the page would cut the stored rate to 33.33.
    if (m_hourlyRate->value() != roundedRate(job->hourlyRate())) {
        job->setHourlyRate(m_hourlyRate->value());
        m_pendingSave = true;
    }
    if (m_clientAddress->document()->isModified()) {
        m_clientAddress->document()->setModified(false);
        const QString address = m_clientAddress->toPlainText();
        if (address != job->clientAddress()) {
            job->setClientAddress(address);
            m_pendingSave = true;
        }
    }
}

void VLInfoPanel::commitGroupFields()
{
    if (!m_group || m_updating || !m_groupName->isModified()) {
        return;
    }
    m_groupName->setModified(false);
    if (m_groupName->text() != m_group->displayName()) {
        m_group->setDisplayName(m_groupName->text());
        m_pendingSave = true;
    }
}

void VLInfoPanel::commitTaskFields()
{
    if (!m_task || m_updating) {
        return;
    }
    VLTask* task = m_task;
    if (m_taskDescription->isModified()) {
        m_taskDescription->setModified(false);
        if (m_taskDescription->text() != task->VL_TASK_DESCRIPTION()) {
            task->VL_SET_TASK_DESCRIPTION(m_taskDescription->text());
            m_pendingSave = true;
        }
    }
    // An untouched field is not read back, so the stored seconds do not depend on surviving the
    // way to a time code and back.
    if (m_taskTime->isModified()) {
        m_taskTime->setModified(false);
        const double seconds = VLSecondsToTimeCodeValueTransformer::secondsFromTimeCode(m_taskTime->text());
        if (seconds != task->seconds()) {
            task->setSeconds(seconds);
            m_pendingSave = true;
        }
    }
    if (m_taskNote->document()->isModified()) {
        m_taskNote->document()->setModified(false);
        if (m_taskNote->toPlainText() != task->note()) {
            task->setNote(m_taskNote->toPlainText());
            m_pendingSave = true;
        }
    }
}

// With the flags down, commitTaskFields passes these fields by and showText may overwrite them,
// even the one that has the focus.
void VLInfoPanel::discardTaskEdits()
{
    m_taskDescription->setModified(false);
    m_taskTime->setModified(false);
    m_taskNote->document()->setModified(false);
}

void VLInfoPanel::endEdit()
{
    if (!m_pendingSave) {
        return;
    }
    // Lowered before the signal goes out, so a listener that makes the panel end an edit again
    // does not set off a second save. With kSecondBuild set the flag is lowered all the same, but
    // nothing is sent.
    m_pendingSave = false;
    if constexpr (!kSecondBuild) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    }
}

void VLInfoPanel::currentJobChanged(VLJob* job)
{
    if (job == m_job) {
        return;
    }
    // What was typed belongs to the job shown until now, which is still alive: the tree lets go of a node's
    // references before the node goes.
    commitJobFields();
    // The shown task belongs to the old job, so its fields are committed before m_job and m_task
    // move on. Group edits are left to currentJobGroupChanged.
    commitTaskFields();
    m_job = job;
    m_task = job ? job->selectedTaskObject() : nullptr;
    showJob();
    showTask();
    // Posted once the change is complete, not in the middle of it.
    if (m_pendingSave) {
        // Lowered now rather than in the timer, so an endEdit that comes first does not announce
        // the same change too. With the panel as the timer's context, the call is dropped if the
        // panel goes before it fires.
        m_pendingSave = false;
        if constexpr (!kSecondBuild) {
            QTimer::singleShot(0, this,
                               [] { Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification(); });
        }
    }
}

void VLInfoPanel::currentJobGroupChanged(VLJobGroup* group)
{
    if (group == m_group) {
        return;
    }
    // Only the group's name can have been edited here. The save is put off as in
    // currentJobChanged, until the selection has settled.
    commitGroupFields();
    m_group = group;
    showGroup();
    if (m_pendingSave) {
        m_pendingSave = false;
        if constexpr (!kSecondBuild) {
            QTimer::singleShot(0, this,
                               [] { Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification(); });
        }
    }
}

// The sender is only compared by address, never used through the void pointer, so notifications
// about objects of other types can arrive here without harm. Keys are compared by content, because
// equal string literals need not share an address.
void VLInfoPanel::propertyChanged(void* object, const char* key)
{
    if (!m_job || object != static_cast<void*>(m_job)) {
        return;
    }
    if (qstrcmp(key, "tasks") == 0 || qstrcmp(key, "selectedTaskObject") == 0) {
        if (m_task && m_job->indexOfTask(m_task) < 0) {
            // The task is gone from its job (and may be destroyed): nothing typed can be written to it.
            discardTaskEdits();
            m_task = nullptr;
        }
        if (qstrcmp(key, "selectedTaskObject") == 0) {
            // Here the old task is either still in its job, and setTask commits what was typed to
            // it, or it was dropped above.
            setTask(m_job->selectedTaskObject());
        }
        // Needed although setTask shows the task as well: it returns early when the task is the
        // same, and a change of "tasks" does not go through it.
        showTask();
        return;
    }
    showJobField(key);
}

void VLInfoPanel::taskUpdated(VLTask* task)
{
    if (task && task == m_task) {
        showTask();
    }
    // Does not check whether the task lies in the shown group; recounting is put off and bundled,
    // so a needless request costs at most one walk.
    if (m_group) {
        scheduleGroupTotal();
    }
}

void VLInfoPanel::nodeUpdated(VLJobViewItem* item)
{
    // The cast to the base type lets the compiler adjust the address, so both sides name the same
    // subobject. The test of item keeps a null item from matching when no job is shown.
    if (item && item == static_cast<VLJobViewItem*>(m_job)) {
        showJobField("displayName");
    }
    if (item && item == static_cast<VLJobViewItem*>(m_group)) {
        m_updating = true;
        showText(m_groupName, m_group->displayName());
        m_updating = false;
    }
}

void VLInfoPanel::showJob()
{
    // Raised before the fields are disabled: a field that is disabled while it has the focus loses
    // it and ends its edit, and the commit methods then have to do nothing.
    m_updating = true;
    const bool shown = m_job != nullptr;
    for (QWidget* field : std::initializer_list<QWidget*>{m_jobName, m_hourlyRate, m_invoiceNumber, m_invoiceDate,
                                                          m_usesCurrentDate, m_clientAddress, m_peoplePicker}) {
        field->setEnabled(shown);
    }
    if (!shown) {
        m_jobName->clear();
        m_hourlyRate->setValue(0.0);
        // setValue alone would leave a zero amount on show; clearing afterwards leaves the field
        // blank, with no job to read it back into.
        m_hourlyRate->clear();
        m_invoiceNumber->clear();
        m_usesCurrentDate->setChecked(false);
        m_invoiceDate->setDate(QDate::currentDate());
        m_clientAddress->clear();
        m_updating = false;
        return;
    }
    // The flag is a plain bool that does not nest: showJobField raises and lowers it for itself
    // and would leave it down for the rest of this method anyway.
    m_updating = false;
    // "invoiceUsesCurrentDate" brings the date along, so "invoiceDate" needs no turn of its own.
    // It has to follow the enabling above, as it disables the date field again for a job that uses
    // the current date.
    for (const char* key : {"displayName", "hourlyRate", "invoiceNumber", "invoiceUsesCurrentDate", "clientAddress"}) {
        showJobField(key);
    }
}

// Refreshes the one field that a changed property feeds; a key that matches none of the names
// leaves the page alone.
void VLInfoPanel::showJobField(const char* key)
{
    if (!m_job) {
        return;
    }
    m_updating = true;
    if (qstrcmp(key, "displayName") == 0) {
        showText(m_jobName, m_job->displayName());
    } else if (qstrcmp(key, "hourlyRate") == 0) {
        // There is no modified flag to ask here as showText does, so the focus alone protects a
        // number being typed.
        if (!m_hourlyRate->hasFocus()) {
            m_hourlyRate->setValue(roundedRate(m_job->hourlyRate()));
        }
    } else if (qstrcmp(key, "invoiceNumber") == 0) {
        showText(m_invoiceNumber, m_job->invoiceNumber());
    } else if (qstrcmp(key, "invoiceUsesCurrentDate") == 0 || qstrcmp(key, "invoiceDate") == 0) {
        m_usesCurrentDate->setChecked(m_job->invoiceUsesCurrentDate());
        m_invoiceDate->setEnabled(!m_job->invoiceUsesCurrentDate());
        m_invoiceDate->showDate(m_job->invoiceDate());
    } else if (qstrcmp(key, "clientAddress") == 0) {
        showText(m_clientAddress, m_job->clientAddress());
    }
    m_updating = false;
}

void VLInfoPanel::showGroup()
{
    m_updating = true;
    m_groupName->setEnabled(m_group != nullptr);
    if (m_group) {
        showText(m_groupName, m_group->displayName());
    } else {
        m_groupName->clear();
    }
    m_updating = false;
    // Called directly and not scheduled, so the old group's total does not stand beside the new
    // group's name.
    showGroupTotal();
}

void VLInfoPanel::scheduleGroupTotal()
{
    // A total is a walk over the group's subtree: one per turn of the event loop, however many tasks changed.
    if (m_totalScheduled) {
        return;
    }
    m_totalScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered before the walk, so a change reported during it schedules another one instead of
        // being lost.
        m_totalScheduled = false;
        showGroupTotal();
    });
}

// Reads m_group at the time it runs: a total scheduled for one group shows the new group's if the
// selection has changed since. With no group the label is blank.
void VLInfoPanel::showGroupTotal()
{
    if (!m_group) {
        m_groupTotal->clear();
        return;
    }
    const double total = KRUtility::roundToWholeSecond(m_group->totalTime());
    m_groupTotal->setText(KRUtility::fullTimeFromSeconds(KRUtility::wholeSeconds(total), true));
}

// Can run while the user is typing, as each update of the task ends here; showText keeps a field
// being edited and refreshes the others. m_updating goes up first for the same reason as in
// showJob.
void VLInfoPanel::showTask()
{
    m_updating = true;
    const bool shown = m_task != nullptr;
    for (QWidget* field : std::initializer_list<QWidget*>{m_taskDescription, m_taskDate, m_taskTime, m_taskNote}) {
        field->setEnabled(shown);
    }
    if (shown) {
        showText(m_taskDescription, m_task->VL_TASK_DESCRIPTION());
        m_taskDate->showDate(m_task->date());
        showText(m_taskTime, VLSecondsToTimeCodeValueTransformer::timeCodeFromValue(m_task->seconds()));
        showText(m_taskNote, m_task->note());
    } else {
        m_taskDescription->clear();
        m_taskTime->clear();
        m_taskNote->clear();
        // Only fills the disabled field; with m_task null and m_updating up, the dateChanged it
        // causes stores nothing.
        m_taskDate->setDate(QDate::currentDate());
    }
    m_updating = false;
}
