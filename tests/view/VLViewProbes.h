#pragma once

#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

// Probes for rendered views: a widget painted into an image, and the pixels of dark ink (text, glyphs) in it.
namespace VLViewProbes {
// The widget painted at a device pixel ratio of 1; also written to $TARNWICK_SCREENSHOTS/NAME.png when that folder
// is set, to be looked at.
QImage render(QWidget& widget, const QString& name = QString());
void save(const QImage& image, const QString& name);
// A pixel darker than the artwork's darkest line: the text colour and its antialiased body.
bool isInk(QRgb pixel);
// The bounding box of the ink inside `area`; null when there is none.
QRect inkBounds(const QImage& image, const QRect& area);
// Whether column x holds ink between rows top and bottom (inclusive).
bool columnHasInk(const QImage& image, int x, int top, int bottom);
} // namespace VLViewProbes
