/*
 * Turns the task table's drag events into calls on that table and keeps one piece of state between
 * them, the row the drop line stands above. A move works that row out and asks for a repaint when
 * it changes, a leave or a drop sets it back to -1, and the table's paintEvent has the line drawn
 * from it. The table passes on its controller's answers about which data is accepted and what a
 * drop does.
 */
#include "VLTaskRowDrags.h"

#include "VLTaskRowPainter.h"
#include "VLTaskTable.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QPainter>

VLTaskRowDrags::VLTaskRowDrags(VLTaskTable& table)
    : m_table(table)
{}

void VLTaskRowDrags::startDrag()
{
    const std::vector<int> rows = m_table.selectedTaskRows();
    if (rows.empty()) {
        return;
    }
    QMimeData* data = m_table.dragDataForRows(rows);
    if (!data) {
        return;
    }
    QPoint hotSpot;
    const QImage image = m_table.dragImageForRows(rows, m_table.mouseDownPoint().toPoint(), &hotSpot);
    auto* drag = new QDrag(&m_table);
    drag->setMimeData(data);
    drag->setPixmap(QPixmap::fromImage(image));
    drag->setHotSpot(hotSpot);
    // The rows only move inside this table; the toolkit must not remove anything when the drag ends.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

int VLTaskRowDrags::dropRowAt(const QPoint& point) const
{
    const int count = m_table.taskRowCount();
    const int row = m_table.rowAt(point.y());
    // No row lies at this height, so the sign of y tells above the rows from below them.
    if (row < 0) {
        return point.y() < 0 ? 0 : count;
    }
    // For a row 20 pixels high at y 40 the middle is 50: a pointer at 49 gives this row, one at 50
    // the next.
    return point.y() >= m_table.rowViewportPosition(row) + m_table.rowHeight(row) / 2 ? row + 1 : row;
}

void VLTaskRowDrags::dragEnter(QDragEnterEvent* event)
{
    if (m_table.carriesOwnRows(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void VLTaskRowDrags::dragMove(QDragMoveEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!m_table.carriesOwnRows(event->mimeData())) {
        m_dropRow = -1;
        event->ignore();
        return;
    }
    const int row = dropRowAt(point);
    if (row != m_dropRow) {
        m_dropRow = row;
        m_table.viewport()->update();
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const int margin = m_table.autoScrollMargin();
    if (point.y() < margin || point.y() > m_table.viewport()->height() - margin) {
        m_table.startAutoScroll();
    }
}

void VLTaskRowDrags::dragLeave(QDragLeaveEvent* event)
{
    m_table.stopAutoScroll();
    m_dropRow = -1;
    m_table.viewport()->update();
    event->accept();
}

void VLTaskRowDrags::drop(QDropEvent* event)
{
    m_table.stopAutoScroll();
    const int row = dropRowAt(event->position().toPoint());
    m_dropRow = -1;
    m_table.viewport()->update();
    if (m_table.dropRows(event->mimeData(), row)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void VLTaskRowDrags::drawDropIndicator(QPainter& painter) const
{
    if (m_dropRow < 0) {
        return;
    }
    // A drop at the end has no row top to use, so the line takes the last pixel of the last row:
    // with 3 rows of 20 from y 0, row 3 gives 40 + 20 - 1 = 59.
    const int y = m_dropRow < m_table.taskRowCount()
                      ? m_table.rowViewportPosition(m_dropRow)
                      : m_table.rowViewportPosition(m_dropRow - 1) + m_table.rowHeight(m_dropRow - 1) - 1;
    VLTaskRowPainter::drawDropIndicator(painter, y, m_table.viewport()->width());
}
