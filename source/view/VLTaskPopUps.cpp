/*
 * Runs the task table's in-place editors: a text field over the description cell and pop-up
 * windows for the date and the note. All three share m_editingTask, and each has its own flag
 * saying that it is open. Every way of ending an edit clears its flag before it moves the focus or
 * hides anything, because those steps can lead back into the same methods, which then return at
 * once. After that the task's row is refreshed and, except after a cancel, a save of the job data
 * is requested where the build flavour allows it.
 */
#include "VLTaskPopUps.h"
#include "VLBuildFlavour.h"

#include "VLDatePickerView.h"
#include "VLEditWindow.h"
#include "VLFieldEditorTextView.h"
#include "VLNoteEditView.h"
#include "VLNotificationCenter.h"
#include "VLTask.h"
#include "VLTaskRowPainter.h"
#include "VLTaskTable.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>

#include <cmath>

namespace {
using Field = VLTaskTable::Field;
} // namespace

VLTaskPopUps::VLTaskPopUps(VLTaskTable& table)
    : m_table(table)
{}

// The windows and the editor are not deleted here and may still exist for a while, so they are cut
// off from the table, which would otherwise go on receiving their calls.
VLTaskPopUps::~VLTaskPopUps()
{
    for (VLEditWindow* window : {m_dateWindow, m_noteWindow}) {
        if (window) {
            window->setDelegate(nullptr);
        }
    }
    if (m_descriptionEditor) {
        m_descriptionEditor->setNotifyObject(nullptr);
    }
}

// ---- the editors, made on first use ---------------------------------------------------------------------------

VLFieldEditorTextView* VLTaskPopUps::descriptionEditor() const
{
    if (!m_descriptionEditor) {
        // The editor is made on demand from a const accessor, but its signals have to reach
        // methods that change the state, hence the cast. The connections use the table as context
        // while the lambdas hold this object, so the two have to live equally long.
        auto* self = const_cast<VLTaskPopUps*>(this);
        VLTaskTable* table = &m_table;
        m_descriptionEditor = new VLFieldEditorTextView(table->viewport());
        m_descriptionEditor->setObjectName(QStringLiteral("descriptionEditor"));
        m_descriptionEditor->setFont(VLTaskRowPainter::rowFont(table->viewport()));
        m_descriptionEditor->setNotifyObject(table);
        m_descriptionEditor->hide();
        QObject::connect(m_descriptionEditor, &VLFieldEditorTextView::textChanged, table,
                         [self] { self->hugDescriptionEditor(); });
        // Return or Tab: the table takes the focus back, which ends the edit through the focus loss.
        QObject::connect(m_descriptionEditor, &VLFieldEditorTextView::returnPressed, table,
                         [table] { table->setFocus(Qt::OtherFocusReason); });
        QObject::connect(m_descriptionEditor, &VLFieldEditorTextView::tabPressed, table,
                         [table](bool) { table->setFocus(Qt::OtherFocusReason); });
        QObject::connect(m_descriptionEditor, &VLFieldEditorTextView::cancelled, table,
                         [self] { self->cancelDescriptionEditing(); });
    }
    return m_descriptionEditor;
}

VLEditWindow* VLTaskPopUps::dateWindow() const
{
    if (!m_dateWindow) {
        VLTaskTable* table = &m_table;
        m_dateWindow = new VLEditWindow(table);
        m_dateWindow->setObjectName(QStringLiteral("dateWindow"));
        // openDateWindow counts on this width of 150 when it centres the window under the cell;
        // change both together.
        m_dateWindow->resize(150, 150);
        auto* picker = new VLDatePickerView(m_dateWindow);
        picker->setTaskTable(table);
        m_dateWindow->setContentView(picker);
        m_dateWindow->setDelegate(table);
    }
    return m_dateWindow;
}

VLEditWindow* VLTaskPopUps::noteWindow() const
{
    if (!m_noteWindow) {
        VLTaskTable* table = &m_table;
        m_noteWindow = new VLEditWindow(table);
        m_noteWindow->setObjectName(QStringLiteral("noteWindow"));
        m_noteWindow->resize(300, 120);
        auto* view = new VLNoteEditView(m_noteWindow);
        view->setTaskTable(table);
        m_noteWindow->setContentView(view);
        m_noteWindow->setDelegate(table);
    }
    return m_noteWindow;
}

VLDatePickerView* VLTaskPopUps::datePicker() const
{
    // The cast holds because dateWindow sets a VLDatePickerView as the content when it makes the
    // window. Calling this makes the window if there is none yet.
    return static_cast<VLDatePickerView*>(dateWindow()->contentView());
}

VLNoteEditView* VLTaskPopUps::noteView() const
{
    return static_cast<VLNoteEditView*>(noteWindow()->contentView());
}

QPlainTextEdit* VLTaskPopUps::noteTextView() const
{
    return noteView()->textView();
}

// ---- description editing --------------------------------------------------------------------------------------

void VLTaskPopUps::openDescriptionEditor(int row, VLTask* task)
{
    VLFieldEditorTextView* editor = descriptionEditor();
    // Task and flag are set before the text, since setText can trigger textChanged and with it
    // hugDescriptionEditor, which does nothing without the flag and needs the task to find the
    // row.
    m_editingTask = task;
    m_editingDescription = true;
    editor->setGeometry(m_table.fieldCell(row, Field::Description).translated(-2, 0));
    editor->setText(task->VL_TASK_DESCRIPTION());
    hugDescriptionEditor();
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
}

void VLTaskPopUps::hugDescriptionEditor()
{
    if (!m_editingDescription || !m_descriptionEditor) {
        return;
    }
    const int row = m_table.rowOfTask(m_editingTask);
    // The task is no longer among the table's rows, so there is no cell to follow and the editor
    // stays as it is.
    if (row < 0) {
        return;
    }
    const QRect cell = m_table.fieldCell(row, Field::Description);
    const QString text = m_descriptionEditor->toPlainText();
    // Measuring stops mattering once the text is wider than the cell.
    const int width = text.size() > cell.width()
                          ? cell.width()
                          : int(QFontMetricsF(m_descriptionEditor->font()).horizontalAdvance(text));
    // The field is 9 pixels wider than its text but never wider than the cell: in a cell of 200, a
    // text of 50 gives 59, and a text of 195 gives 200 instead of 204. The 2 pixels to the left
    // match the position openDescriptionEditor starts with.
    m_descriptionEditor->setGeometry(cell.left() - 2, cell.top(), std::min(width + 9, cell.width()), cell.height());
}

void VLTaskPopUps::endDescriptionEditing()
{
    if (!m_editingDescription) {
        return;
    }
    // Cleared first because setFocus and hide below can take the focus from the editor, and a
    // focus loss ends the edit through this method again. The second call then returns above
    // instead of storing and notifying twice.
    m_editingDescription = false;
    VLTask* task = m_editingTask;
    m_editingTask = nullptr;
    const QString text = m_descriptionEditor->toPlainText();
    // An emptied field keeps the old description.
    if (task && !text.isEmpty()) {
        task->VL_SET_TASK_DESCRIPTION(text);
    }
    // Looked up after the description is stored, so that the refresh goes to the row the task has
    // now.
    const int row = m_table.rowOfTask(task);
    if (m_descriptionEditor->hasFocus()) {
        m_table.setFocus(Qt::OtherFocusReason);
    }
    m_descriptionEditor->hide();
    m_table.updateRow(row);
    if constexpr (!kSecondBuild) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    }
}

void VLTaskPopUps::removeDescriptionEditor()
{
    // If the editor has the focus, hiding it causes the focus loss that ends the edit in the
    // normal way and stores the text. That is why the flag is checked only afterwards.
    m_descriptionEditor->hide();
    if (m_editingDescription) {
        // No focus loss ended the edit (the editor did not have the focus): nothing reaches the task.
        cancelDescriptionEditing();
    }
}

void VLTaskPopUps::cancelDescriptionEditing()
{
    if (!m_editingDescription) {
        return;
    }
    // Has to come before setFocus: with the flag still set, the focus loss would run
    // endDescriptionEditing and store the very text the user wants to drop.
    m_editingDescription = false;
    const int row = m_table.rowOfTask(m_editingTask);
    m_editingTask = nullptr;
    m_table.setFocus(Qt::OtherFocusReason);
    m_descriptionEditor->hide();
    m_table.updateRow(row);
}

// ---- pop-ups --------------------------------------------------------------------------------------------------

void VLTaskPopUps::openDateWindow(int row)
{
    VLTask* task = m_table.taskAtRow(row);
    if (!task) {
        return;
    }
    VLEditWindow* window = dateWindow();
    const QRect cell = m_table.fieldCell(row, Field::Date);
    const QPoint corner = m_table.viewport()->mapToGlobal(cell.topLeft());
    // Centres the window of 150 under a narrower cell: for a cell of 70 it starts (150 - 70) / 2 =
    // 40 pixels to the left of it.
    const int inset = std::abs(150 - cell.width()) / 2;
    // The state is complete before the window shows, so a close that follows at once finds the
    // task and the flag.
    m_editingTask = task;
    m_editingDate = true;
    datePicker()->setReferencedTask(task);
    window->popUp(QPoint(corner.x() - inset, corner.y() + cell.height()));
    datePicker()->setFocus(Qt::PopupFocusReason);
    m_table.viewport()->update();
}

void VLTaskPopUps::openNoteWindow(int row)
{
    VLTask* task = m_table.taskAtRow(row);
    if (!task) {
        return;
    }
    VLEditWindow* window = noteWindow();
    const QRect cell = m_table.fieldCell(row, Field::Note);
    const QPoint corner = m_table.viewport()->mapToGlobal(cell.topLeft());
    // closeNoteWindow takes the task to write to from this view, not from m_editingTask, so the
    // reference has to be set for the note to be stored.
    noteView()->setReferencedTask(task);
    QPlainTextEdit* text = noteTextView();
    text->setPlainText(task->note());
    // With everything selected, typing replaces the old note, while a cursor key keeps it for
    // editing.
    text->selectAll();
    m_editingTask = task;
    m_editingNote = true;
    window->popUp(QPoint(corner.x() - 40, corner.y() + cell.height()));
    text->setFocus(Qt::PopupFocusReason);
    m_table.viewport()->update();
}

void VLTaskPopUps::closeDateWindow()
{
    if (!m_editingDate) {
        return;
    }
    // Hiding the window below can make it resign key, and windowDidResignKey would then call this
    // method again; the cleared flag stops that second run.
    m_editingDate = false;
    // The row has to be found while m_editingTask is still set.
    const int row = m_table.rowOfTask(m_editingTask);
    m_editingTask = nullptr;
    // The picker stays alive with its hidden window, so it must not keep a pointer to a task that
    // may be deleted before the next opening. No date is written in this method; it only releases
    // the task, refreshes the row and requests the save.
    datePicker()->setReferencedTask(nullptr);
    m_dateWindow->hide();
    m_table.updateRow(row);
    m_table.viewport()->update();
    if constexpr (!kSecondBuild) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    }
}

void VLTaskPopUps::closeNoteWindow()
{
    if (!m_editingNote) {
        return;
    }
    m_editingNote = false;
    VLNoteEditView* view = noteView();
    // Fetched before setReferencedTask(nullptr) below, which makes the view let go of the task.
    VLTask* task = view->task();
    // An emptied note is stored too: the user cleared it.
    if (task) {
        task->setNote(view->textView()->toPlainText());
    }
    const int row = m_table.rowOfTask(m_editingTask);
    view->setReferencedTask(nullptr);
    m_editingTask = nullptr;
    m_noteWindow->hide();
    m_table.updateRow(row);
    m_table.viewport()->update();
    if constexpr (!kSecondBuild) {
        Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    }
}

void VLTaskPopUps::windowDidResignKey(VLEditWindow* window)
{
    // Losing key status is what closes a pop-up, so a click elsewhere ends the edit and, for the
    // note, stores it. Both close methods do nothing if their window was not being used for an
    // edit.
    if (window == m_dateWindow) {
        closeDateWindow();
    } else if (window == m_noteWindow) {
        closeNoteWindow();
    }
}
