#pragma once

#include <QFont>
#include <QString>

// The columns of an invoice page, fitted across the printable width.
//
// The design: the left column (X0 to X1) holds the sender's address, the body (X1 to XR) the table, whose figures
// stand at its right end (Date, Hours, Cost) 10 points after the description. Figures and dates are never cut: each
// figure column is at least as wide as the widest text it holds (a right-aligned figure keeps `figureGap` before
// it), and the description gives up the room.
//
// When that leaves the description less than `minimumDescription`, the paper is narrower than the design assumes:
// the left margin, the left column, the room right of the body, the gap and the columns' least widths shrink
// together, down to `minimumFrameScale`; then the figures' type steps down a pixel at a time to
// `minimumFigureSize`. When even that leaves less, `fits` is false and the columns are those of the tightest try.
struct VLReportColumns
{
    static constexpr int minimumDescription = 100;
    static constexpr int minimumFigureSize = 7;
    static constexpr qreal minimumFrameScale = 0.5;
    static constexpr qreal figureGap = 5;

    // The unfitted design, in points of the printable area (x from its left edge).
    struct Design
    {
        int X0 = 0;
        int X1 = 0;
        int XR = 0;   // the body's right end, at most the printable width
        qreal IW = 0; // the printable width
        int costW = 70;
        int hoursW = 40;
        int dateW = 0;     // 0: no date column
        int bodySize = 10; // the pixel size of the body and bold faces
    };

    // The widest text of one column in each face, at the body size (either may be empty).
    struct Widest
    {
        QString body;
        QString bold;
    };
    // What the columns must hold, and the faces that draw it.
    struct Needs
    {
        QFont body;
        QFont bold;
        Widest cost;
        Widest hours;
        Widest date;
    };

    int X0 = 0;
    int X1 = 0;
    int XR = 0;
    int senderWidth = 0; // the sender's address in the left column
    int gap = 10;        // between the description and the figures
    int costX = 0, costW = 0;
    int hoursX = 0, hoursW = 0;
    int dateX = 0, dateW = 0;
    int D = 0;           // the description's width, from X1
    int figureSize = 10; // the pixel size of the figures' type
    bool fits = true;

    static VLReportColumns fit(const Design& design, const Needs& needs);
    // The width of `widest` in the faces of `needs` at pixel size `size`.
    static qreal widthOf(const Widest& widest, const Needs& needs, int size);
};
