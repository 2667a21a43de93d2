#pragma once

#include <QSplitterHandle>

class VLVerticleSplitView;

// The split view's divider: one point of the divider colour, with the splitter's usual few points of grab area around
// it. Dragging it keeps the left pane within the split view's drag range.
class VLSplitDividerHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    explicit VLSplitDividerHandle(VLVerticleSplitView* splitView);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VLVerticleSplitView* m_splitView;
    int m_pressOffset = 0;
    bool m_dragging = false;
};
