#pragma once

#include <QPointer>
#include <QWidget>

class VLVerticleSplitView;

// The grip in the bottom bar: the bar's ground with the grip picture at its right end. A press anywhere in it starts
// a drag of the split view's divider; the resize cursor shows only over its rightmost 14 points.
//
// While dragging, the left pane follows the pointer's horizontal movement within the split view's drag range
// (100 to 400 points, the right pane keeping 200). Movement past a limit is carried: the pointer has to come back by
// the distance it overshot before the divider moves again, so the divider stays under the point where it stopped.
class VLSplitterHandleView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int cursorZoneWidth = 14;

    explicit VLSplitterHandleView(QWidget* parent = nullptr);

    // Not owned.
    void setVerticalSplitterView(VLVerticleSplitView* splitView) { m_verticalSplitterView = splitView; }
    VLVerticleSplitView* verticalSplitterView() const { return m_verticalSplitterView; }

    // The rightmost 14 points, full height.
    QRect cursorZone() const;
    // Sets the cursor for where the pointer now is: the left-right resize cursor inside the zone or while dragging.
    void resetCursorRects();

    // One step of the drag: the event's horizontal movement since the previous one, plus the carried overshoot,
    // moves the divider within its limits.
    void moveSplitterWithEvent(const QMouseEvent* event);
    // The overshoot still to be made up, in points (negative past the least width, positive past the greatest).
    int carry() const { return m_carry; }
    bool isDragging() const { return m_dragging; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setCursorForPosition(const QPoint& position);

    QPointer<VLVerticleSplitView> m_verticalSplitterView;
    bool m_dragging = false;
    qreal m_lastX = 0;
    int m_carry = 0;
};
