#pragma once

#include <QHeaderView>

class QMenu;

// The header of every table: the toolkit's header (sorting by a click, moving and resizing columns), plus the
// "Columns" menu on a right click (or the context menu key) when it heads the task table, and
// VLTableSortedNotification after every click, so that the order the click made becomes the stored order. The sort
// indicator shows the sort column and direction; a click on another column sorts it ascending, a second click on
// the same one reverses the order.
class VLTableHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit VLTableHeaderView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    // The menu a right click at `position` shows: the task table's column menu, nothing for any other table.
    QMenu* menuForEvent(const QPoint& position) const;
    // Where the keyboard opens the menu (global): under the sort column's section, else the first section shown.
    QPoint keyboardMenuPosition() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
