#pragma once

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QPainter;
class QPoint;
class VLTaskTable;

// Rows dragged within the task table. A drag of the selected rows starts with the picture of the first one and
// carries the controller's data; while rows of this table hover over it, a line shows where they would land (above
// the row under the pointer's upper half, below its lower half, at the end below the last row) and the table scrolls
// near its top and bottom edges; the drop goes to the controller. Data of any other kind is refused.
class VLTaskRowDrags
{
public:
    explicit VLTaskRowDrags(VLTaskTable& table);
    VLTaskRowDrags(const VLTaskRowDrags&) = delete;
    VLTaskRowDrags& operator=(const VLTaskRowDrags&) = delete;

    // The row a drop at `point` (viewport coordinates) lands above; the row count below the last row.
    int dropRowAt(const QPoint& point) const;
    // The row the drop line shows above; -1 while none shows.
    int dropIndicatorRow() const { return m_dropRow; }

    void startDrag();
    void dragEnter(QDragEnterEvent* event);
    void dragMove(QDragMoveEvent* event);
    void dragLeave(QDragLeaveEvent* event);
    void drop(QDropEvent* event);
    // Draws the drop line over the rows, while one shows.
    void drawDropIndicator(QPainter& painter) const;

private:
    VLTaskTable& m_table;
    int m_dropRow = -1;
};
