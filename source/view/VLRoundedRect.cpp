#include "VLRoundedRect.h"

#include <algorithm>

QPainterPath VLRoundedRect::path(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    // A radius larger than half a side would make the corners overlap.
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    path.addRoundedRect(rect, r, r);
    return path;
}
