#include "VLJobRowImage.h"

#include "VLImages.h"
#include "VLJob.h"
#include "VLJobOutline.h"

#include <QFontMetricsF>
#include <QList>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {
// Metrics and row images use a fixed 96 dpi, so that 11.5 points are 11.5 logical pixels on every screen.
constexpr int kDotsPerMeter = 3780;
const QPaintDevice* metricsDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(kDotsPerMeter);
        image.setDotsPerMeterY(kDotsPerMeter);
        return image;
    }();
    return &device;
}

qreal textWidth(const QString& text, const QFont& font)
{
    return QFontMetricsF(font, metricsDevice()).horizontalAdvance(text);
}
} // namespace

QFont VLJobRowImage::rowFont(bool bold)
{
    QFont font;
    // 11.5 points at the fixed 96 dpi of the metrics device and the row images: 11.5 logical pixels.
    font.setPointSizeF(11.5 * 72.0 / 96.0);
    font.setBold(bold);
    return font;
}

VLJobRowImage::FittedName VLJobRowImage::fitName(const QString& name, const QFont& font, qreal room)
{
    if (std::floor(textWidth(name, font)) <= room) {
        return {name, 0};
    }
    QFont tight = font;
    tight.setLetterSpacing(QFont::AbsoluteSpacing, -0.25);
    if (std::floor(textWidth(name, tight)) <= room) {
        // The least tightening that fits, in steps of 0.025.
        for (int step = 1; step <= 10; ++step) {
            const qreal kerning = -0.025 * step;
            tight.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
            if (std::floor(textWidth(name, tight)) <= room) {
                return {name, kerning};
            }
        }
        return {name, -0.25};
    }
    const QString ellipsis = QStringLiteral("...");
    const qreal e = textWidth(ellipsis, font);
    if (e >= room) {
        return {ellipsis, 0};
    }
    // The longest prefix that ends between two whole characters (never inside an emoji or an accented letter) and
    // fits with the ellipsis, found by halving.
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary()) {
        boundaries.append(b);
    }
    qsizetype low = -1;                 // the largest index known to fit, -1: the empty prefix
    qsizetype high = boundaries.size(); // the smallest index known not to fit
    while (high - low > 1) {
        const qsizetype mid = (low + high) / 2;
        if (textWidth(name.left(boundaries[mid]), font) + e <= room) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return {(low < 0 ? QString() : name.left(boundaries[low])) + ellipsis, 0};
}

QImage VLJobRowImage::imageForItem(const VLJobViewItem* item, bool selected, const VLJobOutline* outline,
                                   const VLJob* activeJob)
{
    if (!item) {
        return {};
    }
    const int level = std::max(0, item->level());
    const qreal indentation = outline ? outline->indentationPerLevel() : 14.0;
    const QSizeF row = outline ? outline->rowSizeForItem(item) : QSizeF(200, 20);
    const qreal rowHeight = std::max<qreal>(1, row.height());
    const qreal ratio = outline ? outline->devicePixelRatioForImages() : 1.0;

    const qreal iconX = 3.0 * level + 4;
    const QImage icon =
        VLImages::named(item->isGroup() ? QStringLiteral("jobGroupIcon") : QStringLiteral("jobIcon"), ratio);
    const QSizeF iconSize = icon.isNull() ? QSizeF(16, 16) : icon.deviceIndependentSize();
    // Deep in a narrow list the formula goes below zero; the image keeps at least a point, the text no room.
    const qreal width = std::max<qreal>(1, row.width() - 2 + iconX - (level + 1) * indentation);
    const qreal textX = std::floor(iconSize.width() + iconX + 3);
    qreal room = width - textX - iconX - 4;

    QImage image(QSize(int(std::ceil(width * ratio)), int(std::ceil(rowHeight * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The layout is given with the origin at the bottom left; this turns a box's bottom into Qt's top.
    const auto top = [rowHeight](qreal y, qreal h) {
        return rowHeight - y - h;
    };

    const bool running =
        activeJob &&
        (item == activeJob || (activeJob->isDescendantOfNode(item) && !(outline && outline->isItemExpanded(item))));
    if (running) {
        const QImage dot = VLImages::named(QStringLiteral("runningdot"), ratio);
        const QSizeF dotSize = dot.deviceIndependentSize();
        painter.drawImage(QPointF(std::max<qreal>(room + iconX + 4, 50), top(2, dotSize.height())), dot);
        room -= 20;
    }
    room = std::max<qreal>(0, room);

    QFont font = rowFont(selected);
    const FittedName fitted = fitName(item->displayName(), font, room);
    font.setLetterSpacing(QFont::AbsoluteSpacing, fitted.kerning);

    if (!icon.isNull()) {
        painter.drawImage(QPointF(iconX, top(1, iconSize.height())), icon);
    }

    const QFontMetricsF metrics(font, &image);
    const qreal baseline = top(2, metrics.height()) + metrics.ascent();
    painter.setFont(font);
    if (!selected) {
        painter.setPen(Qt::black);
        painter.drawText(QPointF(textX, baseline), fitted.text);
    } else {
        const bool editingThis = outline && outline->editingJobTitle() && outline->editingItem() == item;
        if (!editingThis) {
            painter.setPen(QColor(0, 0, 0, 77));
            painter.drawText(QPointF(textX + 1, baseline + 0.5), fitted.text);
            painter.setPen(Qt::white);
            painter.drawText(QPointF(textX, baseline), fitted.text);
        }
    }
    painter.end();
    return image;
}
