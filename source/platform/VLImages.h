#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

#include <utility>

// The artwork, looked up by name without its extension ("goButton", "stop3", "badge"). Every picture the interface
// draws is ours, kept as an SVG resource under :/images (a PNG only where a bitmap is the point), and every view asks
// for it through this one function so that sizes and device pixel ratios are handled in one place.
//
// The natural size is the SVG's own width and height, in logical pixels. Rendered images are cached per name and
// pixel ratio; a missing name gives a null image and one log line.
namespace VLImages {
QImage named(const QString& name, qreal devicePixelRatio = 1.0);
QPixmap pixmap(const QString& name, qreal devicePixelRatio = 1.0);
QSize naturalSize(const QString& name);
bool exists(const QString& name);
// Starts drawing these pictures (name and pixel ratio) on a thread of its own, for a caller that will soon ask for
// them and has other work meanwhile; `named` then waits for them instead of drawing them again. For the thread that
// asks for pictures, like every function here.
void prefetch(const QList<std::pair<QString, qreal>>& pictures);
// Waits for the pictures of `prefetch` and keeps them; nothing when none are being drawn.
void takePrefetched();
} // namespace VLImages
