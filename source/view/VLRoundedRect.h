#pragma once

#include <QPainterPath>
#include <QRectF>

// A rounded rectangle as a path, for the task table's pop-ups and drag image. Stands in until the shared rounded-
// rectangle constructor of the misc folder is available on this branch; callers switch to it then.
namespace VLRoundedRect {
QPainterPath path(const QRectF& rect, qreal radius);
} // namespace VLRoundedRect
