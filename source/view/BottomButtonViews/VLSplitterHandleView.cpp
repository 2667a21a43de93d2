/*
 * Turns drags on a grip picture into divider moves of a split view held by a weak pointer. A press
 * records the global x; moves and the release then go through moveSplitterWithEvent, which reads
 * the split view's current width and limits and calls setPaneWidths. The drag flag, last x and
 * carry hold the state between events, and the flag also keeps the resize cursor on outside the
 * zone.
 */
#include "VLSplitterHandleView.h"

#include "VLImages.h"
#include "VLVerticleSplitView.h"

#include <QMouseEvent>
#include <QPainter>

VLSplitterHandleView::VLSplitterHandleView(QWidget* parent)
    : QWidget(parent)
{
    // Moves without a button pressed are needed to show the resize cursor over the zone only.
    setMouseTracking(true);
}

QRect VLSplitterHandleView::cursorZone() const
{
    // At width 100 the zone starts at x = 86; at width 10 it starts at 0 and is 10 wide, so it
    // never reaches outside the view.
    return {std::max(0, width() - cursorZoneWidth), 0, std::min(width(), cursorZoneWidth), height()};
}

void VLSplitterHandleView::resetCursorRects()
{
    setCursorForPosition(mapFromGlobal(QCursor::pos()));
}

void VLSplitterHandleView::setCursorForPosition(const QPoint& position)
{
    if (m_dragging || cursorZone().contains(position)) {
        setCursor(Qt::SplitHCursor);
    } else {
        unsetCursor();
    }
}

QSize VLSplitterHandleView::sizeHint() const
{
    const QSize picture = VLImages::naturalSize(QStringLiteral("SplitterHandle"));
    return picture.isValid() ? picture : QSize(cursorZoneWidth, 24);
}

void VLSplitterHandleView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    painter.drawImage(QRectF(rect()), VLImages::named(QStringLiteral("Spacer"), ratio));
    const QSize picture = VLImages::naturalSize(QStringLiteral("SplitterHandle"));
    // Bottom-right corner on the bounds' bottom-right corner.
    painter.drawImage(QPointF(width() - picture.width(), height() - picture.height()),
                      VLImages::named(QStringLiteral("SplitterHandle"), ratio));
}

void VLSplitterHandleView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_verticalSplitterView) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_carry = 0;
    m_lastX = event->globalPosition().x();
    setCursorForPosition(event->position().toPoint());
    event->accept();
}

void VLSplitterHandleView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        moveSplitterWithEvent(event);
    } else {
        setCursorForPosition(event->position().toPoint());
    }
}

void VLSplitterHandleView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        // The release may lie beyond the last move, so its distance is applied before the drag
        // ends.
        moveSplitterWithEvent(event);
        m_dragging = false;
        setCursorForPosition(event->position().toPoint());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void VLSplitterHandleView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize shifts the zone under a still pointer, and no mouse move would follow to correct
    // the cursor.
    if (underMouse()) {
        resetCursorRects();
    }
}

void VLSplitterHandleView::moveSplitterWithEvent(const QMouseEvent* event)
{
    VLVerticleSplitView* splitView = m_verticalSplitterView;
    // The weak pointer turns null if the split view is destroyed during a drag.
    if (!splitView) {
        return;
    }
    // Global positions: the grip itself moves and resizes as the divider follows the pointer.
    const qreal x = event->globalPosition().x();
    // With the left pane at 110 and a least width of 100, moving by -30 stops at 100 with a carry
    // of -20. Moving back by 15 gives d = -5, so the pane stays and the carry becomes -5; 10 more
    // gives d = 5 and a width of 105.
    const int d = int(x - m_lastX) + m_carry;
    // Keep the fraction that the whole points did not use, so slow drags add up.
    m_lastX += int(x - m_lastX);
    m_carry = 0;
    int left = splitView->leftWidth() + d;
    const int least = splitView->dragMinimum();
    const int greatest = splitView->dragMaximum();
    if (left < least) {
        m_carry = left - least;
        left = least;
    }
    if (left > greatest) {
        m_carry = left - greatest;
        left = greatest;
    }
    // Past a limit the width stays the same, and skipping the call avoids a needless splitterMoved
    // signal.
    if (left != splitView->leftWidth()) {
        splitView->setPaneWidths(left);
    }
}
