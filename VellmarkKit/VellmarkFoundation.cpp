/*
 * Stateless helpers: one computes a fitted size, the other returns a vertically mirrored image.
 */
#include "VellmarkFoundation.h"

#include <algorithm>

QSizeF VellmarkFoundation::resizeMaintainingAspect(QSizeF size, QSizeF maxSize)
{
    if (size.width() <= 0 || size.height() <= 0 || maxSize.width() <= 0 || maxSize.height() <= 0) {
        return QSizeF(0, 0);
    }
    // The smaller ratio wins, so neither side overflows: 200 x 100 into 50 x 50 takes min(0.25,
    // 0.5) and gives 50 x 25.
    const double scale = std::min(maxSize.width() / size.width(), maxSize.height() / size.height());
    return QSizeF(size.width() * scale, size.height() * scale);
}

QImage VellmarkFoundation::flip(const QImage& image)
{
    return image.mirrored(false, true);
}
