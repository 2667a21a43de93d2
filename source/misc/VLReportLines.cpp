/*
 * Breaks plain text into lines and places the parts of a line between its tabs, using Qt's text
 * layout as the measure. `wrapped` asks `advance` whether the text fits on one line before it lays
 * out a paragraph, and `advance` turns to `pieces` only for a line with tabs. Both layouts take
 * their options from one helper, so tab stops fall alike in measuring and wrapping.
 */
#include "VLReportLines.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace {
bool hasLineBreak(const QString& text)
{
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            return true;
        }
    }
    return false;
}

QTextOption plainTextOption(QTextOption::WrapMode wrap)
{
    QTextOption option;
    option.setWrapMode(wrap);
    option.setUseDesignMetrics(true);
    option.setTabStopDistance(VLReportLines::tabStop);
    return option;
}
} // namespace

std::vector<VLReportLines::Piece> VLReportLines::pieces(const QString& line, const QFont& font, qreal* width)
{
    QTextLayout layout(line, font);
    layout.setTextOption(plainTextOption(QTextOption::NoWrap));
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    std::vector<Piece> found;
    if (textLine.isValid()) {
        textLine.setLineWidth(1e6);
        qsizetype start = 0;
        // The `<=` lets a line that ends in a tab finish normally: `start` then equals the size,
        // no piece is added and the next step ends the loop. For "a", tab, "b" with a narrow "a",
        // the pieces lie at 0 and 36.
        while (start <= line.size()) {
            qsizetype end = line.indexOf(u'\t', start);
            if (end < 0) {
                end = line.size();
            }
            if (end > start) {
                found.push_back({textLine.cursorToX(int(start)), line.mid(start, end - start)});
            }
            start = end + 1;
        }
        if (width) {
            *width = textLine.naturalTextWidth();
        }
    }
    layout.endLayout();
    return found;
}

qreal VLReportLines::advance(const QString& line, const QFont& font)
{
    if (!line.contains(u'\t')) {
        return QFontMetricsF(font).horizontalAdvance(line);
    }
    qreal width = 0;
    pieces(line, font, &width);
    return width;
}

QStringList VLReportLines::wrapped(const QString& text, const QFont& font, qreal width)
{
    width = std::max<qreal>(width, 1);
    if (text.isEmpty()) {
        return {QString()};
    }
    // This shortcut returns the text unchanged, trailing spaces included, while the lines of the
    // full layout below are trimmed.
    if (!hasLineBreak(text) && advance(text, font) <= width) {
        return {text};
    }
    // Plain text: every line break of the text ends a line, as in a text view.
    QString prepared = text;
    // Pairs are joined first; otherwise "\r\n" would become two separators and add an empty line.
    prepared.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : prepared) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
            c = QChar::LineSeparator;
        }
    }
    QTextLayout layout(prepared, font);
    layout.setTextOption(plainTextOption(QTextOption::WrapAtWordBoundaryOrAnywhere));
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The line's range can include its separator and the spaces it broke at, which are trimmed
        // off; a blank line thus becomes an empty string and still counts.
        QString part = prepared.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace())) {
            part.chop(1);
        }
        lines.append(part);
    }
    layout.endLayout();
    if (lines.isEmpty()) {
        lines.append(QString());
    }
    return lines;
}
