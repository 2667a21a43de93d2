#pragma once

#include <QPlainTextEdit>

// Whoever lays an in-place editor over a row and must store its text when the editor loses the keyboard focus.
class VLFieldEditorClient
{
public:
    virtual ~VLFieldEditorClient() = default;
    // Stores the editor's text and removes the editor.
    virtual void endDescriptionEditing() = 0;
};

// The in-place text editor of the task table's descriptions and of the job list's titles: a one-line plain-text
// field editor. Return, Enter and Tab end the edit instead of entering text; pasted line breaks become spaces.
//
// Whenever it gives up the keyboard focus for a reason of the user's or of the window's (a click elsewhere, another
// widget taking the focus), it first calls `endDescriptionEditing` on the object to notify, when one is set. A focus
// loss because the whole window was deactivated or a pop-up menu opened is not the end of an edit.
class VLFieldEditorTextView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit VLFieldEditorTextView(QWidget* parent = nullptr);

    VLFieldEditorClient* notifyObject() const { return m_object; }
    // Non-owning; the client clears it (or destroys the editor) before it goes.
    void setNotifyObject(VLFieldEditorClient* object) { m_object = object; }

    QString text() const { return toPlainText(); }
    void setText(const QString& text);

Q_SIGNALS:
    // Return or Enter: the edit is to be committed.
    void returnPressed();
    // Tab or Backtab: commit and move on.
    void tabPressed(bool backwards);
    // Escape: the edit is to be abandoned.
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    VLFieldEditorClient* m_object = nullptr;
};
