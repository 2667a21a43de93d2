#include "VLFieldEditorTextView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>

VLFieldEditorTextView::VLFieldEditorTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    document()->setDocumentMargin(1);
}

void VLFieldEditorTextView::setText(const QString& text)
{
    setPlainText(text);
    selectAll();
}

void VLFieldEditorTextView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        Q_EMIT returnPressed();
        return;
    case Qt::Key_Tab:
        event->accept();
        Q_EMIT tabPressed(false);
        return;
    case Qt::Key_Backtab:
        event->accept();
        Q_EMIT tabPressed(true);
        return;
    case Qt::Key_Escape:
        event->accept();
        Q_EMIT cancelled();
        return;
    default:
        QPlainTextEdit::keyPressEvent(event);
    }
}

void VLFieldEditorTextView::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Qt takes the focus away when the window is deactivated or a menu pops up; the edit goes on then.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        return;
    }
    if (m_object) {
        m_object->endDescriptionEditing();
    }
}

void VLFieldEditorTextView::insertFromMimeData(const QMimeData* source)
{
    // A field holds one line: pasted line breaks become spaces rather than being lost or splitting the text.
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QChar::LineSeparator, QLatin1Char(' '));
    text.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    insertPlainText(text);
}
