#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

// The PDF files the application writes, read back with poppler-utils (pdfinfo, pdftotext, pdftoppm) as any other
// program would read them.
namespace VLPdfTools {
struct Word
{
    int page = 0;                                  // from 1
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points, from the top-left of the sheet
    QString text;
};

// The page count from pdfinfo; -1 when pdfinfo refuses the file.
int pageCount(const QString& path);
// The page size in points of the first page, from pdfinfo.
QSizeF pageSize(const QString& path);
// The text of the pages first to last (0: to the end) from pdftotext, in reading order.
QString text(const QString& path, int first = 1, int last = 0);
// Every word with its box, from pdftotext -bbox.
QList<Word> words(const QString& path);
// Renders page `page` at `dpi` to "<prefix>-<page>.png" with pdftoppm; answers the PNG's path (empty on failure).
QString renderPage(const QString& path, int page, const QString& prefix, int dpi = 72);
} // namespace VLPdfTools
