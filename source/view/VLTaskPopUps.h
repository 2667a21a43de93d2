#pragma once

class QPlainTextEdit;
class VLDatePickerView;
class VLEditWindow;
class VLFieldEditorTextView;
class VLNoteEditView;
class VLTask;
class VLTaskTable;

// The task table's editors that open over or under a cell: the date and note pop-up windows and the one-line
// description editor laid over the cell, which hugs its text. Each is made on first use and kept; the table stays
// their delegate and the editor's object to notify, and passes their calls on to this. Closing a pop-up or ending the
// description edit stores what was edited (an emptied description keeps the old one; an emptied note is stored) and
// posts VLSaveJobDataNotification (in the first build).
class VLTaskPopUps
{
public:
    explicit VLTaskPopUps(VLTaskTable& table);
    // The pop-ups are the table's; they must not call back into a half-destroyed table when they go.
    ~VLTaskPopUps();
    VLTaskPopUps(const VLTaskPopUps&) = delete;
    VLTaskPopUps& operator=(const VLTaskPopUps&) = delete;

    bool editingDate() const { return m_editingDate; }
    bool editingNote() const { return m_editingNote; }
    bool editingDescription() const { return m_editingDescription; }
    // The task whose date, note or description is edited; nullptr while none is.
    VLTask* editingTask() const { return m_editingTask; }
    // Forgets, without closing anything, that an editor is open.
    void forgetEditing() { m_editingDate = m_editingNote = m_editingDescription = false; }

    VLFieldEditorTextView* descriptionEditor() const;
    VLEditWindow* dateWindow() const;
    VLEditWindow* noteWindow() const;
    VLDatePickerView* datePicker() const;
    VLNoteEditView* noteView() const;
    QPlainTextEdit* noteTextView() const;

    // Lays the description editor over the description cell of `row` with the text of `task`, and gives it the
    // keyboard. The table has ended the edit before and selected the row.
    void openDescriptionEditor(int row, VLTask* task);
    void endDescriptionEditing();
    // Takes the description editor away without storing its text (its focus loss stores it, when it had the focus).
    void removeDescriptionEditor();
    void cancelDescriptionEditing();
    // Keeps the description editor over its cell, as wide as its text.
    void hugDescriptionEditor();

    // The pop-ups hang under the cell of `row`, each with the task of that row.
    void openDateWindow(int row);
    void openNoteWindow(int row);
    void closeDateWindow();
    void closeNoteWindow();
    // The pop-up `window` lost the keyboard: it closes.
    void windowDidResignKey(VLEditWindow* window);

private:
    VLTaskTable& m_table;
    bool m_editingDate = false;
    bool m_editingNote = false;
    bool m_editingDescription = false;
    VLTask* m_editingTask = nullptr;
    mutable VLFieldEditorTextView* m_descriptionEditor = nullptr;
    mutable VLEditWindow* m_dateWindow = nullptr;
    mutable VLEditWindow* m_noteWindow = nullptr;
};
