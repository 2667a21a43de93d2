#include "VLSplitDividerHandle.h"

#include "VLVerticleSplitView.h"

#include <QMouseEvent>
#include <QPainter>

VLSplitDividerHandle::VLSplitDividerHandle(VLVerticleSplitView* splitView)
    : QSplitterHandle(Qt::Horizontal, splitView)
    , m_splitView(splitView)
{}

QSize VLSplitDividerHandle::sizeHint() const
{
    // The splitter lays the handle out at this width (plus the grab margins around it): the divider's thickness,
    // whatever the style would add.
    return {VLVerticleSplitView::dividerThickness(), VLVerticleSplitView::dividerThickness()};
}

void VLSplitDividerHandle::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(contentsRect(), VLVerticleSplitView::dividerColor());
}

void VLSplitDividerHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Where in the divider the press fell, so that the divider does not jump under the pointer.
        m_pressOffset = int(event->position().x()) - contentsRect().left();
    }
    QSplitterHandle::mousePressEvent(event);
}

void VLSplitDividerHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const int position = int(m_splitView->mapFromGlobal(event->globalPosition()).x()) - m_pressOffset;
    m_splitView->setPaneWidths(std::clamp(position, m_splitView->dragMinimum(), m_splitView->dragMaximum()));
}

void VLSplitDividerHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
    }
    QSplitterHandle::mouseReleaseEvent(event);
}
