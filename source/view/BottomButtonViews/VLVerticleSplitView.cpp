#include "VLVerticleSplitView.h"

#include "VLSplitDividerHandle.h"

#include <QChildEvent>
#include <QPainter>
#include <QResizeEvent>

VLVerticleSplitView::VLVerticleSplitView(QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
{
    setHandleWidth(dividerThickness());
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

QColor VLVerticleSplitView::dividerColor()
{
    return QColor::fromRgbF(0.6471f, 0.6471f, 0.6471f, 1.0f);
}

bool VLVerticleSplitView::canCollapseSubview(const QWidget* /*pane*/) const
{
    return false;
}

int VLVerticleSplitView::constrainMinCoordinate(int proposedMin, int /*dividerIndex*/) const
{
    return proposedMin + leftFrameMin;
}

int VLVerticleSplitView::constrainMaxCoordinate(int proposedMax, int /*dividerIndex*/) const
{
    return std::min(proposedMax - rightFrameMin, leftFrameMax);
}

int VLVerticleSplitView::leftWidth() const
{
    return count() > 0 ? sizes().value(0) : 0;
}

int VLVerticleSplitView::rightWidth() const
{
    return count() > 1 ? sizes().value(1) : 0;
}

int VLVerticleSplitView::dragMinimum() const
{
    return constrainMinCoordinate(0, 0);
}

int VLVerticleSplitView::dragMaximum() const
{
    // In a split view too narrow for both limits the left pane's least width wins; setPaneWidths still keeps both
    // panes at 0 or more.
    return std::max(dragMinimum(), constrainMaxCoordinate(contentsRect().width() - dividerThickness(), 0));
}

void VLVerticleSplitView::setPaneWidths(int leftWidth)
{
    if (count() < 2) {
        return;
    }
    const int room = std::max(0, contentsRect().width() - dividerThickness());
    const int left = std::clamp(leftWidth, 0, room);
    setSizes({left, room - left});
    Q_EMIT splitterMoved(left, 1);
}

void VLVerticleSplitView::resizeSubviewsWithOldSize(const QSize& oldSize)
{
    const int w = contentsRect().width();
    if (oldSize.width() == width() || count() < 2) {
        // A change of height alone: the splitter's own adjustment.
        refresh();
        return;
    }
    const int t = dividerThickness();
    const int cap = std::min(w - (rightFrameMin + t), leftFrameMax);
    // The left pane keeps its width until the right pane would fall below its 200. Below 201 points even a left
    // pane of 0 cannot leave the right one its 200: the left pane stays at 0 rather than going negative.
    int left = std::max(0, std::min(leftWidth(), cap));
    int right = w - (left + t);
    if (right < t) {
        left = std::max(0, w - t);
        right = 0;
    }
    setSizes({left, right});
}

QSize VLVerticleSplitView::minimumSizeHint() const
{
    QSize hint = QSplitter::minimumSizeHint();
    hint.setWidth(leftFrameMin + dividerThickness() + rightFrameMin + 2 * frameWidth());
    return hint;
}

QSplitterHandle* VLVerticleSplitView::createHandle()
{
    return new VLSplitDividerHandle(this);
}

void VLVerticleSplitView::resizeEvent(QResizeEvent* event)
{
    // The first resize (when shown) lays the panes out from their stored sizes; so does a change of height alone.
    if (!event->oldSize().isValid() || event->oldSize().width() == event->size().width()) {
        QSplitter::resizeEvent(event);
        return;
    }
    resizeSubviewsWithOldSize(event->oldSize());
    QFrame::resizeEvent(event);
}

void VLVerticleSplitView::childEvent(QChildEvent* event)
{
    QSplitter::childEvent(event);
    if ((event->added() || event->polished()) && event->child()->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(event->child());
        // A handle under construction is not yet in the splitter's list, so indexOf finds panes only.
        if (!qobject_cast<QSplitterHandle*>(widget) && indexOf(widget) >= 0) {
            adoptPane(widget);
        }
    }
}

void VLVerticleSplitView::adoptPane(QWidget* pane)
{
    const int index = indexOf(pane);
    if (index < 0 || index > 1) {
        return;
    }
    QSizePolicy policy = pane->sizePolicy();
    const int stretch = index == 0 ? 0 : 1;
    if (policy.horizontalPolicy() != QSizePolicy::Ignored || policy.horizontalStretch() != stretch) {
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        policy.setHorizontalStretch(stretch);
        pane->setSizePolicy(policy);
    }
    pane->removeEventFilter(this);
    pane->installEventFilter(this);
}

bool VLVerticleSplitView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched->isWidgetType() && indexOf(static_cast<QWidget*>(watched)) >= 0) {
        Q_EMIT paneWidthsChanged(leftWidth(), rightWidth());
    }
    return QSplitter::eventFilter(watched, event);
}

void VLVerticleSplitView::paintEvent(QPaintEvent* event)
{
    // The panes cover all but the divider; what shows between them is the divider colour.
    QPainter painter(this);
    painter.fillRect(event->rect(), dividerColor());
}
