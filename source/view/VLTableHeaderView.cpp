/*
 * Adds a context menu and a notification after left clicks to the standard header. The menu itself
 * belongs to the table; this class only decides whether there is one and where it opens, at the
 * pointer for the mouse and under a section for the keyboard.
 */
#include "VLTableHeaderView.h"
#include "VLBuildFlavour.h"

#include "VLNotificationCenter.h"
#include "VLTaskTable.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

VLTableHeaderView::VLTableHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    // Section -1 means that no column is marked as sorted at first.
    setSortIndicator(-1, Qt::AscendingOrder);
    setHighlightSections(false);
}

QMenu* VLTableHeaderView::menuForEvent(const QPoint&) const
{
    // Exactly the task table, not a table made from it.
    const QWidget* table = parentWidget();
    if (table && table->metaObject() == &VLTaskTable::staticMetaObject) {
        return static_cast<const VLTaskTable*>(table)->columnMenu();
    }
    return nullptr;
}

QPoint VLTableHeaderView::keyboardMenuPosition() const
{
    // Under the section the rows are sorted by, else under the first one shown.
    int section = sortIndicatorSection();
    if (section < 0 || section >= count() || isSectionHidden(section)) {
        section = logicalIndexAt(0);
    }
    // A section scrolled out to the left has a negative position; the menu then opens at the left
    // edge, 4 pixels in.
    const int x = section >= 0 ? sectionViewportPosition(section) : 0;
    return viewport()->mapToGlobal(QPoint(std::max(0, x) + 4, viewport()->height()));
}

void VLTableHeaderView::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = menuForEvent(event->pos())) {
        event->accept();
        menu->popup(event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : keyboardMenuPosition());
        return;
    }
    QHeaderView::contextMenuEvent(event);
}

void VLTableHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class handles the click first, so receivers of the notification find the new sort
    // order in place.
    QHeaderView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        if constexpr (!kSecondBuild) {
            Q_EMIT VLNotificationCenter::defaultCenter()->VLTableSortedNotification();
        }
    }
}
