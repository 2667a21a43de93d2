#include "VLTableHeaderView.h"
#include "VLBuildFlavour.h"

#include "VLNotificationCenter.h"
#include "VLTaskTable.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

VLTableHeaderView::VLTableHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    setSectionsClickable(true);
    setSortIndicatorShown(true);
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

void VLTableHeaderView::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = menuForEvent(event->pos())) {
        event->accept();
        menu->popup(event->globalPos());
        return;
    }
    QHeaderView::contextMenuEvent(event);
}

void VLTableHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    QHeaderView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        if constexpr (!kSecondBuild) {
            Q_EMIT VLNotificationCenter::defaultCenter()->VLTableSortedNotification();
        }
    }
}
