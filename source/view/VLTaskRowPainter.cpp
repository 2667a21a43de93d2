/*
 * Paints task rows purely from what is handed in (a task, its cell rectangles and a context of
 * font, colours, formatter and note image) and keeps nothing between calls. Rows on screen place
 * their texts from the cell tops, while the row picture counts from the bottom edge; both use the
 * same time text and the same fitting of the description. For a drag, the table has clearImage
 * make an empty image and drawPicture fill it, and dragPicture then lays that over a tinted box
 * and works out the hot spot.
 */
#include "VLTaskRowPainter.h"

#include "KRBezierPathCategory.h"
#include "KRUtility.h"
#include "VLCalendarFormatter.h"
#include "VLTask.h"
#include "VLTaskTimeEditor.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kSelectedActive = QColor::fromRgbF(0.2392f, 0.502f, 0.9137f);
const QColor kSelectedInactive = QColor::fromRgbF(0.7529f, 0.7529f, 0.7529f);
const QColor kStripe = QColor::fromRgbF(0.9294f, 0.9529f, 0.9961f);
const QColor kStripeGraphite = QColor::fromRgbF(0.9412f, 0.9412f, 0.9412f);
const QString kEllipsis = QStringLiteral("...");

int truncatedWidth(const QFont& font, const QString& text)
{
    // The fraction is dropped before widths are compared, so a text 96.9 pixels wide still counts
    // as fitting into 96.
    return int(QFontMetricsF(font).horizontalAdvance(text));
}

QFont withSpacing(QFont font, qreal spacing)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// Draws `text` with the top of its line box at `top`.
void drawTextAt(QPainter& painter, const QFont& font, qreal x, qreal top, const QString& text)
{
    // The painter places text by its baseline, so the ascent is added to turn the top of the line
    // into one.
    painter.setFont(font);
    painter.drawText(QPointF(x, top + QFontMetricsF(font).ascent()), text);
}

// Draws `text` with the bottom of its line box at `bottom`.
void drawTextAbove(QPainter& painter, const QFont& font, qreal x, qreal bottom, const QString& text)
{
    painter.setFont(font);
    painter.drawText(QPointF(x, bottom - QFontMetricsF(font).descent()), text);
}

QString timeText(const VLTask& task)
{
    // The rounded seconds, as the reports count them.
    return KRUtility::timeFromSeconds(KRUtility::wholeSeconds(task.seconds()));
}
} // namespace

QFont VLTaskRowPainter::rowFont(const QPaintDevice* device)
{
    // 11.5 pixels, whatever the device's logical resolution.
    QFont font = QApplication::font();
    // A point size is scaled by the device's resolution, so the size is chosen to cancel that: at
    // 96 dpi, 11.5 * 72 / 96 = 8.625 points, which come out as 11.5 pixels. 96 is assumed when
    // there is no device or it reports no resolution.
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    font.setPointSizeF(11.5 * 72.0 / dpi);
    return font;
}

VLTaskRowPainter::FittedText VLTaskRowPainter::fitDescription(const QString& description, const QFont& font,
                                                              int cellWidth)
{
    // drawRow starts the text 2 pixels into the cell, which leaves 2 free on the right.
    const int available = cellWidth - 4;
    if (truncatedWidth(font, description) <= available) {
        return {description, 0.0};
    }
    // The tightest spacing is tried first, so that a text too long even for that goes straight to
    // being cut. Spacing applies to each character: 40 characters measuring 105 pixels, with 100
    // available, shrink to 95 at -0.25 and pass here; the loop then stops at step 5, where -0.125
    // gives exactly 100.
    if (truncatedWidth(withSpacing(font, -0.25), description) <= available) {
        // Slightly too wide: tighten in small steps until it fits.
        for (int step = 1; step <= 10; ++step) {
            const qreal spacing = -0.025 * step;
            if (truncatedWidth(withSpacing(font, spacing), description) <= available) {
                return {description, spacing};
            }
        }
        return {description, -0.25};
    }
    const qreal ellipsis = QFontMetricsF(font).horizontalAdvance(kEllipsis);
    // From here on the dots leave some room, so a start of length 0 is sure to fit and the search
    // has a valid lower end.
    if (ellipsis >= available) {
        return {kEllipsis, 0.0};
    }
    // The longest start of the text that fits before "...": found by halving, which gives what removing one
    // character at a time gives, at a cost that does not grow with a long description's length.
    const QFontMetricsF metrics(font);
    auto fits = [&](qsizetype length) {
        return int(metrics.horizontalAdvance(description.left(length))) + ellipsis <= available;
    };
    // `low` is always a length that fits. `high` doubles until it is too long or reaches the end
    // of the text, so if 90 characters of 10,000 fit, only 64 and 128 are measured before the
    // halving starts between them.
    qsizetype low = 0;
    qsizetype high = 64;
    while (high < description.size() && fits(high)) {
        low = high;
        high *= 2;
    }
    // The whole text is known not to fit, so at most all but its last character can stay: for 50
    // characters `high` falls from 64 to 49.
    high = std::min(high, description.size() - 1);
    while (low < high) {
        // Rounding up keeps `middle` above `low`. With 4 and 5, rounding down would give 4 again
        // and the loop would never end.
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    // Never split a surrogate pair.
    if (low > 0 && description.at(low - 1).isHighSurrogate()) {
        --low;
    }
    return {QStringLiteral("%1%2").arg(description.left(low), kEllipsis), 0.0};
}

VLTaskRowPainter::Cells VLTaskRowPainter::Cells::translated(const QPoint& offset) const
{
    return {row.translated(offset), time.translated(offset), date.translated(offset), note.translated(offset),
            description.translated(offset)};
}

QColor VLTaskRowPainter::stripeColour(bool graphite)
{
    return graphite ? kStripeGraphite : kStripe;
}

QColor VLTaskRowPainter::segmentColour(const QColor& highlight)
{
    // One part highlight to two parts white: a channel of 60 becomes (60 + 510) / 3 = 190, and
    // none can fall below 170.
    return QColor((highlight.red() + 2 * 255) / 3, (highlight.green() + 2 * 255) / 3, (highlight.blue() + 2 * 255) / 3);
}

void VLTaskRowPainter::drawRow(QPainter& painter, const VLTask& task, int row, bool selected, const Cells& cells,
                               const Context& context, const VLTaskTimeEditor* timeEditor)
{
    const QRect& time = cells.time;
    const QRect& date = cells.date;
    const QRect& note = cells.note;
    const QRect& description = cells.description;

    if (selected) {
        painter.fillRect(cells.row, context.active ? kSelectedActive : kSelectedInactive);
    } else {
        painter.fillRect(cells.row, row % 2 == 0 ? QColor(Qt::white) : context.stripe);
    }
    // White text goes only with the active selection colour; on the grey of an inactive selection
    // it stays black.
    const QColor textColour = selected && context.active ? QColor(Qt::white) : QColor(Qt::black);
    painter.setPen(textColour);

    if (timeEditor) {
        timeEditor->drawCell(painter, time, context.font, timeText(task), context.segmentColor);
        // The texts below rely on this pen, whatever pen the time editor left in the painter.
        painter.setPen(textColour);
    } else {
        drawTextAt(painter, context.font, time.left() + 3, time.top() + 4, timeText(task));
    }
    if (context.dateShown && context.dateFormatter) {
        // The clip keeps a long date inside its cell, and restoring the painter lifts it again
        // before the description and note are drawn.
        painter.save();
        painter.setClipRect(date);
        drawTextAt(painter, context.font, date.left() + 2, date.top() + 4,
                   context.dateFormatter->stringFromDate(task.date()));
        painter.restore();
    }
    // The open editor lies over this cell and shows the text itself, so drawing it here too would
    // double it.
    if (row != context.descriptionEditorRow) {
        const FittedText fitted = fitDescription(task.VL_TASK_DESCRIPTION(), context.font, description.width());
        drawTextAt(painter, withSpacing(context.font, fitted.spacing), description.left() + 2, description.top() + 3,
                   fitted.text);
    }
    if (context.noteShown && !task.note().isEmpty() && !context.note.isNull()) {
        // The size in points, not in pixels, centres the symbol at any device ratio: one 16 wide
        // in a cell 40 wide starts 12 from the cell's left.
        const QSizeF size = context.note.deviceIndependentSize();
        painter.drawImage(QPointF(note.left() + note.width() / 2.0 - size.width() / 2.0, note.top() + 2), context.note);
    }
}

void VLTaskRowPainter::drawPicture(QPainter& painter, const VLTask& task, const Cells& cells, const Context& context,
                                   bool withDescription)
{
    // Heights are counted from the row's own top, so the cells must come in the row's coordinates,
    // as imageForRow passes them.
    const int H = cells.row.height();
    // The picture's texts sit on the cell bottoms, counted upwards: y = H - offset.
    const QRect& time = cells.time;
    const QRect& date = cells.date;
    const QRect& note = cells.note;
    const QRect& description = cells.description;
    painter.setPen(Qt::black);
    drawTextAbove(painter, context.font, time.left() + 4, H - 3, timeText(task));
    if (context.dateShown && context.dateFormatter) {
        drawTextAbove(painter, context.font, date.left() + 3, H - 3,
                      context.dateFormatter->stringFromDate(task.date()));
    }
    if (withDescription) {
        const FittedText fitted = fitDescription(task.VL_TASK_DESCRIPTION(), context.font, description.width());
        drawTextAbove(painter, withSpacing(context.font, fitted.spacing), description.left() + 3, H - 4, fitted.text);
    }
    if (context.noteShown && !task.note().isEmpty() && !context.note.isNull()) {
        const QSizeF size = context.note.deviceIndependentSize();
        painter.drawImage(QPointF(note.left() + note.width() / 2.0 - size.width() / 2.0 + 1, H - 3 - size.height()),
                          context.note);
    }
}

QImage VLTaskRowPainter::clearImage(const QSize& size, qreal ratio)
{
    // The image has `ratio` times as many pixels each way, but once the ratio is set painters work
    // in points: 300 by 20 at ratio 2 makes 600 by 40 pixels. A new image's contents are
    // undefined, hence the transparent fill.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

QImage VLTaskRowPainter::dragPicture(const QRect& rowArea, qreal ratio, const QImage& rowPicture, const QPoint& pointer,
                                     QPoint* hotSpot)
{
    const QSize rowSize = rowArea.size();
    QImage image = clearImage(QSize(rowSize.width() + 2, rowSize.height() + 2), ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset puts the middle of the 1-wide outline on pixel centres, so that its
    // straight sides stay sharp at ratio 1.
    const QPainterPath shape =
        KRBezierPathCategory::bezierPathWithRoundRectInRect(QRectF(0.5, 0.5, rowSize.width(), rowSize.height()), 20);
    QColor fill = kSelectedActive;
    fill.setAlphaF(0.15f);
    painter.fillPath(shape, fill);
    QColor stroke = kSelectedActive;
    stroke.setAlphaF(0.5f);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(shape);
    // Set after the box is drawn, so that it fades the row's picture alone.
    painter.setOpacity(0.6);
    // The row's picture sits at the bottom-left of the image.
    painter.drawImage(QPointF(0, 2), rowPicture);
    painter.end();
    if (hotSpot) {
        // The image is taken to be centred on the row. A row of 300 by 20 at (0, 40) has its
        // centre at (150, 50), and the image of 302 by 22 then starts at (-1, 39), so a pointer at
        // (10, 45) gives the hot spot (11, 6).
        const QPointF centre = QRectF(rowArea).center();
        const QPointF topLeft(centre.x() - (rowSize.width() + 2) / 2.0, centre.y() - (rowSize.height() + 2) / 2.0);
        *hotSpot = (QPointF(pointer) - topLeft).toPoint();
    }
    return image;
}

void VLTaskRowPainter::drawDropIndicator(QPainter& painter, int y, int width)
{
    // The painter keeps this pen, brush and smoothing afterwards, so anything drawn later with it
    // has to set its own.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kSelectedActive, 2));
    painter.setBrush(Qt::white);
    // The ring below reaches from x 2 to x 8, and the line starts where it ends.
    painter.drawLine(QPointF(8, y), QPointF(width, y));
    painter.drawEllipse(QPointF(5, y), 3, 3);
}
