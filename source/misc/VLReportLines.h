#pragma once

#include <QFont>
#include <QStringList>

#include <vector>

// Plain text as the invoice pages set it: wrapped to a width and with its tabs resolved, measured with the
// unhinted design metrics of the pages' reference fonts, so that every device gets the same lines.
//
// Tab stops lie every `tabStop` points from the left edge of a text's box. Tabs are resolved here into pieces
// with their own positions, because paint engines disagree about them (the PDF writer drops what follows a tab).
namespace VLReportLines {
inline constexpr qreal tabStop = 36;

struct Piece
{
    qreal x = 0; // from the left edge of the line
    QString text;
};

// The pieces of one line between its tabs, where the line's layout puts them (empty pieces left out); `width`,
// when given, receives the line's whole advance.
std::vector<Piece> pieces(const QString& line, const QFont& font, qreal* width = nullptr);
// The advance of one line, its tabs counted as `pieces` places them.
qreal advance(const QString& line, const QFont& font);
// The lines of a wrapped plain text at `width` (line breaks in the text start new lines; a word too long for the
// width is broken anywhere); one empty line for an empty text.
QStringList wrapped(const QString& text, const QFont& font, qreal width);
} // namespace VLReportLines
