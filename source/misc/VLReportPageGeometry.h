#pragma once

#include <QPageLayout>

// The geometry of an invoice page, in points, from the paper of a page layout. The paper is PW × PH; the imageable
// rectangle IX, IY, IW, IH is in paper coordinates with the origin at the bottom-left of the sheet; the other values
// are in the printable area's own coordinates (x from its left edge, y down from its top). The body never reaches
// past the printable area.
struct VLReportPageGeometry
{
    qreal PW = 0, PH = 0, IX = 0, IY = 0, IW = 0, IH = 0;
    int T = 0;       // height of the unprintable band at the top
    int X0 = 0;      // left edge of the left column
    int X1 = 0;      // left edge of the body
    int R = 0;       // reserved width at the right
    int W = 0;       // body width
    int XR = 0;      // right edge of the body
    qreal limit = 0; // a page is full when the running y passes this
    int top = 0;     // where the running y restarts on a new page

    static VLReportPageGeometry fromPageLayout(const QPageLayout& layout);
};
