#include "KRBezierPathCategory.h"

#include <algorithm>
#include <cmath>

QPainterPath KRBezierPathCategory::bezierPathWithRoundRectInRect(const QRectF& rect, qreal radius)
{
    const qreal w = rect.width();
    const qreal h = rect.height();
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(w) || !std::isfinite(h) ||
        !std::isfinite(radius) || w < 0 || h < 0 || radius < 0) {
        return {};
    }
    const qreal r = std::min(radius, 0.5 * std::min(w, h));
    QPainterPath path;
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    const QRectF inner = rect.adjusted(r, r, -r, -r);
    const qreal d = 2 * r;
    // Qt's y axis points down and its angles grow counter-clockwise on screen: the corners are walked top-left,
    // top-right, bottom-right, bottom-left, each arc joined to the previous one by a straight side.
    path.arcMoveTo(QRectF(inner.left() - r, inner.top() - r, d, d), 180);
    path.arcTo(QRectF(inner.left() - r, inner.top() - r, d, d), 180, -90);
    path.arcTo(QRectF(inner.right() - r, inner.top() - r, d, d), 90, -90);
    path.arcTo(QRectF(inner.right() - r, inner.bottom() - r, d, d), 0, -90);
    path.arcTo(QRectF(inner.left() - r, inner.bottom() - r, d, d), 270, -90);
    path.closeSubpath();
    return path;
}
