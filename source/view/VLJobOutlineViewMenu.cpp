#include "VLJobOutlineView.h"

#include "VLJobs.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

// The job list's context menu, and what the list says while it is empty.

void VLJobOutlineView::setContextMenuActions(const QList<QAction*>& actions)
{
    m_contextMenuActions.clear();
    for (QAction* action : actions) {
        m_contextMenuActions.append(action);
    }
}

QList<QAction*> VLJobOutlineView::contextMenuActions() const
{
    QList<QAction*> actions;
    for (const QPointer<QAction>& action : m_contextMenuActions) {
        if (action) {
            actions.append(action);
        }
    }
    return actions;
}

QPoint VLJobOutlineView::keyboardContextMenuPosition()
{
    QModelIndex index = currentIndex();
    if (!selectionModel() || !selectionModel()->isSelected(index) || !hasRow(index)) {
        const VLJobViewItem* item = selectedItem();
        index = m_jobs && item ? m_jobs->indexForItem(item) : QModelIndex();
    }
    if (!index.isValid()) {
        return {4, 4};
    }
    scrollTo(index);
    const QRect cell = visualRect(index);
    // Below the name, where the title editor would open: the menu covers the rows under it, not the one it is for.
    return {cell.x() + 18 + 3 * levelOf(index), cell.bottom() + 1};
}

void VLJobOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    const QList<QAction*> actions = contextMenuActions();
    if (actions.isEmpty()) {
        event->ignore();
        return;
    }
    // The mouse's menu opens where it was clicked (the press has selected that row); the keyboard's at the row.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : viewport()->mapToGlobal(keyboardContextMenuPosition());
    QMenu menu(this);
    menu.addActions(actions);
    menu.exec(at);
    event->accept();
}

QString VLJobOutlineView::emptyListHint()
{
    return tr("No jobs yet — press Ctrl+N or + to add one");
}

void VLJobOutlineView::drawEmptyListHint(QPainter& painter) const
{
    // In the middle of what shows of the list, wrapped to its width.
    const QRect room = viewport()->rect().adjusted(12, 12, -12, -12);
    if (room.width() <= 0 || room.height() <= 0) {
        return;
    }
    painter.save();
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(font());
    painter.drawText(room, int(Qt::AlignCenter | Qt::TextWordWrap), emptyListHint());
    painter.restore();
}
