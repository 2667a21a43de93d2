#include "VLDockIconRenderer.h"

#include "KRUtility.h"
#include "VLImages.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

namespace {
// Fixed points of the icon, in its y-up space.
constexpr qreal kBadgeX = 76;
constexpr qreal kBadgeY = 70;
constexpr qreal kLozengeY = 21;
constexpr qreal kTextY = 25;
// The lozenge picture's three pieces, in its own y-up space.
constexpr qreal kCapWidth = 12;
constexpr qreal kLozengeHeight = 48;
constexpr qreal kLeftCapX = 0;
constexpr qreal kMiddleX = 15;
constexpr qreal kRightCapX = 23;
// The size of the layout that every icon size is drawn from.
constexpr qreal kLayoutSize = 128;

// One conversion from the icon's y-up points to Qt's y-down points.
QRectF fromYUp(qreal height, qreal x, qreal y, qreal w, qreal h)
{
    return QRectF(x, height - y - h, w, h);
}

// A rectangle of a picture in its own y-up points, as the device pixels that QPainter takes for a source rectangle.
QRectF sourcePixels(const QImage& image, qreal x, qreal y, qreal w, qreal h)
{
    const qreal ratio = image.devicePixelRatio();
    const QRectF points = fromYUp(image.deviceIndependentSize().height(), x, y, w, h);
    return QRectF(points.topLeft() * ratio, points.size() * ratio);
}
} // namespace

QString VLDockIconRenderer::badgeText(double seconds)
{
    QString text = KRUtility::timeFromSeconds(KRUtility::wholeSeconds(seconds));
    text.chop(3); // the seconds and their colon
    if (text.startsWith(QLatin1Char('0'))) {
        text.remove(0, 1);
    }
    return text;
}

QFont VLDockIconRenderer::badgeFont()
{
    // Looked up once: the font database does not change while the application runs.
    static const QFont font = [] {
        const QString arial = QStringLiteral("Arial");
        QFont f =
            QFontDatabase::hasFamily(arial) ? QFont(arial) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setBold(true);
        f.setPixelSize(34);
        return f;
    }();
    return font;
}

QFont VLDockIconRenderer::badgeFontFor(const QString& text, qreal iconWidth)
{
    QFont font = badgeFont();
    for (int size = font.pixelSize(); size > 1; --size) {
        font.setPixelSize(size);
        if (int(QFontMetricsF(font).horizontalAdvance(text)) + 2 * kCapWidth <= iconWidth) {
            break;
        }
    }
    return font;
}

QColor VLDockIconRenderer::badgeTextColor()
{
    return QColor::fromRgbF(0, 0, 0, 0.9f);
}

QImage VLDockIconRenderer::render(const Input& input)
{
    const qreal ratio = input.devicePixelRatio > 0 ? input.devicePixelRatio : 1.0;
    const QImage plain = VLImages::named(QStringLiteral("tarnwick"), ratio);
    if (!input.timing || (!input.showBadge && !input.showTimeStamp) || plain.isNull()) {
        return plain;
    }

    QImage icon = plain.convertToFormat(QImage::Format_ARGB32_Premultiplied); // a copy of our own to draw into
    icon.setDevicePixelRatio(ratio);
    const QSizeF size = icon.deviceIndependentSize();

    // QPainter takes a device ratio below 1 for 1: an icon smaller than its points is painted through a scale.
    const bool belowOne = ratio < 1.0;
    if (belowOne) {
        icon.setDevicePixelRatio(1.0);
    }
    QPainter painter(&icon);
    if (belowOne) {
        painter.scale(ratio, ratio);
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    if (input.showBadge) {
        const QImage badge = VLImages::named(QStringLiteral("badge"), ratio);
        const QSizeF badgeSize = badge.deviceIndependentSize();
        painter.drawImage(fromYUp(size.height(), kBadgeX, kBadgeY, badgeSize.width(), badgeSize.height()), badge);
    }

    if (input.showTimeStamp && input.seconds) {
        const QString text = badgeText(*input.seconds);
        const QFont font = badgeFontFor(text, size.width());
        const QFontMetricsF metrics(font);
        const int w = int(metrics.horizontalAdvance(text));
        const qreal x = (size.width() - w) / 2;

        const QImage lozenge = VLImages::named(QStringLiteral("timeBadgeBg"), ratio);
        painter.drawImage(fromYUp(size.height(), x - kCapWidth, kLozengeY, kCapWidth, kLozengeHeight), lozenge,
                          sourcePixels(lozenge, kLeftCapX, 0, kCapWidth, kLozengeHeight));
        painter.drawImage(fromYUp(size.height(), x + w, kLozengeY, kCapWidth, kLozengeHeight), lozenge,
                          sourcePixels(lozenge, kRightCapX, 0, kCapWidth, kLozengeHeight));
        painter.drawImage(fromYUp(size.height(), x, kLozengeY, w, kLozengeHeight), lozenge,
                          sourcePixels(lozenge, kMiddleX, 0, 1, kLozengeHeight));

        // The text's origin is the bottom left of its line box; QPainter places text by its baseline.
        const QRectF box = fromYUp(size.height(), x, kTextY, w, metrics.height());
        painter.setFont(font);
        painter.setPen(badgeTextColor());
        painter.drawText(QPointF(box.left(), box.top() + metrics.ascent()), text);
    }
    painter.end();
    icon.setDevicePixelRatio(ratio);
    return icon;
}

const QList<int>& VLDockIconRenderer::iconSizes()
{
    static const QList<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

QList<std::pair<QString, qreal>> VLDockIconRenderer::restingPictures()
{
    QList<std::pair<QString, qreal>> pictures{{QStringLiteral("tarnwick"), 1.0}};
    for (const int size : iconSizes()) {
        pictures.append({QStringLiteral("tarnwick"), qreal(size) / kLayoutSize});
    }
    return pictures;
}

QIcon VLDockIconRenderer::renderIcon(const Input& input)
{
    QIcon icon;
    for (const int size : iconSizes()) {
        // The 128-point layout at the ratio that makes it `size` pixels: every line and the time drawn at that size.
        Input atSize = input;
        atSize.devicePixelRatio = qreal(size) / kLayoutSize;
        QImage image = render(atSize);
        if (image.isNull()) {
            continue;
        }
        image.setDevicePixelRatio(1.0);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
