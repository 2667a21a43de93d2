/*
 * Fits the table columns into the page width by trying ever tighter settings until the description
 * has enough room. `fit` measures the widest texts through `widthOf` at one type size, then has
 * `columnsAt` place the columns for one frame scale after another. Nothing is kept between calls.
 */
#include "VLReportColumns.h"

#include <QFontMetricsF>

#include <cmath>

namespace {
int truncated(qreal value)
{
    return int(std::trunc(value));
}

// Rounds a measured width up to whole points but forgives an excess of up to 0.001: 73.2 gives 74,
// while 70.0004 stays 70.
int roundedUp(qreal value)
{
    return int(std::ceil(value - 0.001));
}

QFont atSize(QFont font, int size)
{
    font.setPixelSize(size);
    return font;
}

struct Widths
{
    qreal cost = 0, hours = 0, date = 0;
};

// The columns for the frame scaled by `k`, with figures of the measured widths.
VLReportColumns columnsAt(const VLReportColumns::Design& d, const Widths& w, qreal k, int size)
{
    VLReportColumns c;
    c.figureSize = size;
    c.X0 = truncated(k * d.X0);
    const int side = truncated(k * (d.X1 - d.X0));
    c.X1 = c.X0 + side;
    c.senderWidth = side - truncated(k * 20);
    c.XR = truncated(d.IW) - truncated(k * (d.IW - d.XR));
    c.gap = truncated(k * 10);
    c.costW = std::max(truncated(k * d.costW), roundedUp(w.cost + VLReportColumns::figureGap));
    c.hoursW = std::max(truncated(k * d.hoursW), roundedUp(w.hours + VLReportColumns::figureGap));
    // A date is left-aligned, and the hours' own gap follows it.
    c.dateW = d.dateW > 0 ? std::max(truncated(k * d.dateW), roundedUp(w.date)) : 0;
    // Columns are placed from the right end leftwards and the description gets the rest: X1 130,
    // XR 400, cost 70, hours 40, no date and gap 10 leave D = 290 - 130 - 10 = 150.
    c.costX = c.XR - c.costW;
    c.hoursX = c.costX - c.hoursW;
    c.dateX = c.hoursX - c.dateW;
    c.D = c.dateX - c.X1 - c.gap;
    c.fits = c.D >= VLReportColumns::minimumDescription;
    return c;
}
} // namespace

qreal VLReportColumns::widthOf(const Widest& widest, const Needs& needs, int size)
{
    qreal width = 0;
    if (!widest.body.isEmpty()) {
        width = QFontMetricsF(atSize(needs.body, size)).horizontalAdvance(widest.body);
    }
    if (!widest.bold.isEmpty()) {
        width = std::max(width, QFontMetricsF(atSize(needs.bold, size)).horizontalAdvance(widest.bold));
    }
    return width;
}

VLReportColumns VLReportColumns::fit(const Design& design, const Needs& needs)
{
    constexpr int steps = 10;
    VLReportColumns tightest;
    // A body size already below `minimumFigureSize` is tried at that size alone, so the loop runs
    // at least once and `tightest` is filled.
    for (int size = design.bodySize; size >= std::min(minimumFigureSize, design.bodySize); --size) {
        const Widths widths{widthOf(needs.cost, needs, size), widthOf(needs.hours, needs, size),
                            design.dateW > 0 ? widthOf(needs.date, needs, size) : 0};
        // At full size the frame shrinks first; a smaller type is tried with the widest frame that then fits.
        for (int step = 0; step <= steps; ++step) {
            const qreal k = 1 - (1 - minimumFrameScale) * step / steps;
            tightest = columnsAt(design, widths, k, size);
            if (tightest.fits) {
                return tightest;
            }
        }
    }
    return tightest;
}
