#pragma once

#include <QImage>
#include <QSizeF>

// The kit's drawing helpers.
class VellmarkFoundation
{
public:
    VellmarkFoundation() = delete;

    // The largest size with the aspect ratio of `size` that fits inside `maxSize`; a smaller image is enlarged to
    // fill it. An empty size answers an empty size.
    static QSizeF resizeMaintainingAspect(QSizeF size, QSizeF maxSize);

    // The image turned upside down, for drawing pictures made bottom-up into top-down coordinates.
    static QImage flip(const QImage& image);
};
