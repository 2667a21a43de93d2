#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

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
} // namespace VLImages
