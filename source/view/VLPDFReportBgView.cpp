/*
 * Places and paints the sheet behind the invoice page. All geometry comes from `placement`, which
 * `currentPlacement` feeds with the viewport size, the stored paper size and the shared page
 * setup. `setFrameSize` uses the result to move the page view and size the desk, and `sheetRect`
 * computes it again for painting. The paper size is stored while the printable area is read on
 * each call, so after a change of page setup `setPageSize` must run for the two to agree.
 */
#include "VLPDFReportBgView.h"

#include "VLPageSetup.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

VLPDFReportBgView::Placement VLPDFReportBgView::placement(QSizeF visible, QSizeF paper, QRectF imageable)
{
    const qreal pw = paper.width();
    const qreal ph = paper.height();
    Placement p;
    p.deskSize = QSize(int(std::trunc(visible.width() > pw + 20 ? visible.width() : pw + 20)),
                       int(std::trunc(visible.height() > ph + 20 ? visible.height() : ph + 20)));
    // Half the free space centres the sheet, but never less than 10. Visible 800 x 600 with paper
    // 595 x 842 gives x 102.5, while y would be -121 and becomes 10; the desk is 800 x 862.
    const qreal ox = (visible.width() - pw) / 2;
    const qreal oy = (visible.height() - ph) / 2;
    p.sheetOffset = QPointF(ox > 10 ? ox : 10, oy > 10 ? oy : 10);
    // The printable area measured from the sheet's top-left corner.
    const qreal top = ph - imageable.height() - imageable.y();
    // Whole coordinates keep the page view in step with `sheetRect`, which truncates the same
    // offset: a printable x of 18 and an offset of 102.5 give 120, 18 right of the sheet drawn at
    // 102.
    p.pageViewOrigin = QPoint(int(std::trunc(std::trunc(imageable.x()) + p.sheetOffset.x())),
                              int(std::trunc(std::trunc(top) + p.sheetOffset.y())));
    return p;
}

VLPDFReportBgView::VLPDFReportBgView(QScrollArea* scrollArea)
    : m_viewport(scrollArea->viewport())
{
    scrollArea->setWidget(this);
    // The desk's size is computed here, so the scroll area must not stretch it.
    scrollArea->setWidgetResizable(false);
    scrollArea->viewport()->installEventFilter(this);
}

void VLPDFReportBgView::setPageSize(QSizeF size)
{
    m_pageSize = size;
    setFrameSize();
    update();
}

VLPDFReportBgView::Placement VLPDFReportBgView::currentPlacement() const
{
    const QPageLayout layout = VLPageSetup::sharedPageLayout();
    const QRectF paper = layout.fullRectPoints();
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    // Bottom-up, as the paper's own coordinates have it.
    const QRectF imageable(paint.x(), paper.height() - paint.bottom(), paint.width(), paint.height());
    // Once the viewport is gone the empty size makes `placement` fall back to the paper plus 20
    // and the margin of 10.
    return placement(m_viewport ? QSizeF(m_viewport->size()) : QSizeF(), m_pageSize, imageable);
}

void VLPDFReportBgView::setFrameSize(QSizeF)
{
    const Placement p = currentPlacement();
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!children.isEmpty()) {
        children.first()->move(p.pageViewOrigin);
    }
    resize(p.deskSize);
    update();
}

QRectF VLPDFReportBgView::sheetRect() const
{
    const Placement p = currentPlacement();
    return QRectF(std::trunc(p.sheetOffset.x()), std::trunc(p.sheetOffset.y()), m_pageSize.width(),
                  m_pageSize.height());
}

bool VLPDFReportBgView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize) {
        setFrameSize();
    }
    return QWidget::eventFilter(watched, event);
}

void VLPDFReportBgView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.7f, 0.7f, 0.7f));
    const QRectF sheet = sheetRect();
    // A soft shadow one point below the sheet, fading out over 6 points.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF shadow = sheet.translated(0, 1);
    for (int i = 6; i >= 1; --i) {
        // The layers overlap, from alpha 9 at 6 points out to alpha 34 at 1 point, so the shadow
        // is darkest beside the sheet.
        painter.setBrush(QColor(0, 0, 0, 9 + (6 - i) * 5));
        painter.drawRoundedRect(shadow.adjusted(-i, -i, i, i), i, i);
    }
    painter.fillRect(sheet, Qt::white);
}
