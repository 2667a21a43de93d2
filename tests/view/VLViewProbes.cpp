/*
 * Paints widgets into images and finds the dark pixels in them: inkBounds() tests pixel by pixel
 * with isInk(), and columnHasInk() asks it about a strip one pixel wide.
 */
#include "VLViewProbes.h"

#include <QDir>
#include <QWidget>

QImage VLViewProbes::render(QWidget& widget, const QString& name)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, which could count as ink wherever the widget paints
    // nothing.
    image.fill(Qt::white);
    widget.render(&image);
    if (!name.isEmpty()) {
        save(image, name);
    }
    return image;
}

void VLViewProbes::save(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("TARNWICK_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}

bool VLViewProbes::isInk(QRgb pixel)
{
    return qRed(pixel) < 100 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
}

QRect VLViewProbes::inkBounds(const QImage& image, const QRect& area)
{
    QRect bounds;
    // Keeps pixel() inside the image; an area wholly outside leaves nothing to scan, so the result
    // stays null.
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (isInk(image.pixel(x, y))) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

bool VLViewProbes::columnHasInk(const QImage& image, int x, int top, int bottom)
{
    return !inkBounds(image, QRect(x, top, 1, bottom - top + 1)).isNull();
}
