#pragma once

#include <QColor>
#include <QSplitter>

// The main window's split between the job list (left pane) and the task list (right pane): a horizontal QSplitter
// with a 1-point divider, so that the kit's layout calls (loadLayoutWithName, storeLayoutWithName) still apply.
//
// The split view owns the pane widths. When it narrows, the left pane keeps its width and shrinks only when the
// right pane would fall below 200 points (and never beyond 400); when it widens, the right pane takes all the new
// room. Dragging the divider (or the bottom bar's grip) keeps the left pane between 100 and 400 points and the right
// pane at 200 or more. No pane ever gets a negative width, and the split view asks for the width that both limits
// need, so a window that lays it out cannot be made narrower than that.
//
// The panes are the first two widgets added; the split view makes their horizontal size policy Ignored (their own
// minimum size hints would otherwise overrule the limits above) and lets the right pane take the stretch.
class VLVerticleSplitView : public QSplitter
{
    Q_OBJECT

public:
    static constexpr int leftFrameMin = 100;  // least width of the left pane while dragging
    static constexpr int leftFrameMax = 400;  // greatest width of the left pane
    static constexpr int rightFrameMin = 200; // least room kept for the right pane

    explicit VLVerticleSplitView(QWidget* parent = nullptr);

    static int dividerThickness() { return 1; }
    static QColor dividerColor();

    // Neither pane collapses.
    bool canCollapseSubview(const QWidget* pane) const;
    // The limits of the divider's position while it is dragged: the proposed least position + 100, and the smaller of
    // the proposed greatest position − 200 and 400.
    int constrainMinCoordinate(int proposedMin, int dividerIndex) const;
    int constrainMaxCoordinate(int proposedMax, int dividerIndex) const;
    // The resize rule, run on every resize with the size the split view had before.
    void resizeSubviewsWithOldSize(const QSize& oldSize);

    int leftWidth() const;
    int rightWidth() const;
    // The left pane's range while dragging, for this width: [leftFrameMin, min(leftFrameMax, width − t − 200)], the
    // greatest never below the least.
    int dragMinimum() const;
    int dragMaximum() const;
    // Gives the left pane `width` (clamped to 0 … width − t) and the right pane the rest, and tells
    // splitterMoved. The limits are the caller's (the divider and the grip apply the drag range).
    void setPaneWidths(int leftWidth);

    // Room for the least left pane, the divider and the right pane's 200.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Whenever a pane's width changes, for whatever reason (a resize, a drag, a restored layout).
    void paneWidthsChanged(int leftWidth, int rightWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void adoptPane(QWidget* pane);
};
