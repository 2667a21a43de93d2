// The task table's keys and its context menu: the keyboard's way to every editor of a row.
#include "VLBuildFlavour.h"
#include "VLTaskTable.h"

#include "VLNotificationCenter.h"
#include "VLTaskTableModel.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

bool VLTaskTable::event(QEvent* event)
{
    // Tab and Backtab choose the time segment while a time is edited, instead of moving the focus.
    // The second build leaves them to the table's standard handling.
    if (event->type() == QEvent::KeyPress && editing() != NoSegment && !kSecondBuild) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            m_timeEditor.cycleSegment(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
            key->accept();
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride && editing() != NoSegment) {
        // Escape belongs to the time edit while one is open, whatever the window binds it to.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            key->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

void VLTaskTable::keyPressEvent(QKeyEvent* event)
{
    keyDown(event);
}

void VLTaskTable::keyDown(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Space) {
        // Consumed: the toolkit's own use of Space (selection toggling, type-ahead) would end a time edit.
        Q_EMIT VLNotificationCenter::defaultCenter()->VLToggleTimerNotification();
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (editing() != NoSegment) {
            m_timeEditor.end();
        } else if (editingDate()) {
            closeDateWindow();
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape && editing() != NoSegment) {
        m_timeEditor.cancel();
        event->accept();
        return;
    }
    if (key == Qt::Key_F2 && modifiers == Qt::NoModifier && !editingDate() && !editingNote()) {
        event->accept();
        editSelectedField(Field::Description);
        return;
    }
    if (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier && !editingDate() && !editingNote()) {
        // The context menu key itself arrives as a context menu event (contextMenuEvent).
        event->accept();
        m_menu.popUp(m_menu.keyboardPosition());
        return;
    }
    if (key == Qt::Key_Left && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        // Left goes back to the view before the table, as the key-view loop runs.
        event->accept();
        focusNextPrevChild(true);
        return;
    }
    if (editing() != NoSegment) {
        const QString text = event->text();
        if (text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')) {
            // Consumed: type-ahead would move the selection and end the edit.
            m_timeEditor.typeDigit(text.at(0).unicode() - '0');
            event->accept();
            return;
        }
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !kSecondBuild) {
            m_timeEditor.cycleSegment(key == Qt::Key_Backtab);
            event->accept();
            return;
        }
    }
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && m_arrayController && editing() == NoSegment) {
        event->accept();
        m_arrayController->remove();
        return;
    }
    QTableView::keyPressEvent(event);
}

void VLTaskTable::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (editingDate() || editingNote()) {
        return;
    }
    m_menu.popUp(event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : m_menu.keyboardPosition());
}

void VLTaskTable::editSelectedField(Field field)
{
    const int row = m_arrayController ? m_arrayController->selectionIndex() : -1;
    if (!taskAtRow(row)) {
        return;
    }
    // One editor at a time: whatever is open is kept first.
    endAllEditing();
    scrollTo(m_arrayController->index(row, columnOf(field)));
    switch (field) {
    case Field::Time:
        openTimeEditor(row);
        break;
    case Field::Date:
        if (m_isDateColumnVisible) {
            m_popUps.openDateWindow(row);
        }
        break;
    case Field::Note:
        if (m_isNoteColumnVisible) {
            m_popUps.openNoteWindow(row);
        }
        break;
    case Field::Description:
        startEditingDescriptionForRow(row);
        break;
    }
}
