#pragma once

#include <QWidget>

class QPlainTextEdit;
class VLTask;
class VLTaskTable;

// The content of the note window: a rounded light background holding a plain-text editor at (10, 10), 280 x 100,
// that takes every key (Return and Tab included) as part of the note. The task and the table are only stored; the
// table stores the text into the task when the window closes.
class VLNoteEditView : public QWidget
{
    Q_OBJECT

public:
    explicit VLNoteEditView(QWidget* parent = nullptr);

    VLTask* task() const { return m_task; }
    void setReferencedTask(VLTask* task) { m_task = task; }
    VLTaskTable* taskTable() const { return m_taskTable; }
    void setTaskTable(VLTaskTable* table) { m_taskTable = table; }
    QPlainTextEdit* textView() const { return m_textView; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VLTask* m_task = nullptr;
    VLTaskTable* m_taskTable = nullptr;
    QPlainTextEdit* m_textView;
};
