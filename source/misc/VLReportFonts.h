#pragma once

#include <QFont>

// The fonts of the invoice pages, with the body font's line height L: unhinted reference faces, so that a line
// measured once has the same length on every device. `current` takes the named families where they are installed,
// else the system font (32 points for the title, 10 for body and bold).
struct VLReportFonts
{
    QFont title;
    QFont body;
    QFont bold;
    // The faces of the table's figures: body and bold, at a smaller size where the paper is narrow.
    QFont figure;
    QFont boldFigure;
    qreal lineHeight = 0;

    static VLReportFonts current();
    // The fallbacks made from `system`: 32 points for the title, 10 for body and bold.
    static VLReportFonts fallback(const QFont& system);
    static VLReportFonts fromFamilies(const QFont& title, const QFont& body, const QFont& bold);
};
