#include "VLReportPageGeometry.h"

#include <QRectF>

#include <cmath>

namespace {
int truncated(qreal value)
{
    return int(std::trunc(value));
}
} // namespace

VLReportPageGeometry VLReportPageGeometry::fromPageLayout(const QPageLayout& layout)
{
    const QRectF paper = layout.fullRectPoints();
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    VLReportPageGeometry g;
    g.PW = paper.width();
    g.PH = paper.height();
    g.IX = paint.left();
    g.IW = paint.width();
    g.IH = paint.height();
    g.IY = g.PH - paint.bottom(); // bottom-up, as the paper's own coordinates have it
    g.T = truncated(g.PH - g.IH - g.IY);
    g.X0 = std::max(36 - truncated(g.IX), 0);
    g.X1 = g.X0 + 130;
    g.R = std::max(truncated(g.PW - g.IW - g.IX), 72);
    // The body ends where the paper's right margin asks, but never past the printable area.
    g.W = std::min(truncated(g.PW - g.R - g.X1), truncated(g.IW) - g.X1);
    g.XR = g.X1 + g.W;
    g.limit = g.IH - 150;
    g.top = g.T + 100;
    return g;
}
