#pragma once

#include <QPainterPath>
#include <QRectF>

// The one constructor of rounded shapes: every view that draws a rounded box (the job list's drop highlight and drag
// image, the task rows' editor box and drag image, the calendar, the note editor) asks for its path here, so that
// all of them round their corners alike.
namespace KRBezierPathCategory {
// A closed path around `rect` whose corners are quarter circles of `radius`, clamped to half the shorter side (a
// radius that large gives a capsule with round ends; 0 gives the rectangle itself). A negative size or radius, or one
// that is not a number, gives an empty path.
QPainterPath bezierPathWithRoundRectInRect(const QRectF& rect, qreal radius);
} // namespace KRBezierPathCategory
