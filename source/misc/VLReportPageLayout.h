#pragma once

#include "VLReportColumns.h"
#include "VLReportFonts.h"
#include "VLReportPageGeometry.h"
#include "VLReportSettings.h"

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <functional>
#include <span>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class VLJobViewItem;

// The invoice of a job or group, laid out as pages the size of the printable area of the paper.
//
// `layout` runs one pass over the whole report and records what each page draws (a page table of text lines, rules
// and the logo); `drawPage` then draws one page's slice. The pass works on a 72-dpi reference in points, with
// unhinted design metrics and its own line breaks, so the screen, a printer and a PDF writer all get the same lines
// on the same pages. Coordinates are points with y growing downwards from the top-left corner of the printable area.
//
// Page rules: the running y restarts at `top` under the repeated column headings; after each task row a page is full
// once y passes `limit`, except that the break after a job's last task waits for its "Sub Total" line and is not
// taken after the last job. A row, a subtotal or the totals that would reach into the footer line move to the next
// page first, and a row taller than a page is split between its lines, so nothing is drawn below the printable area
// (always at least one line per page, so even a tiny paper finishes).
//
// Columns: a first, measuring run over the report collects the widest cost, time and date texts; the columns are
// then fitted to the printable width so that no figure is cut (VLReportColumns), and the second run lays out the
// pages. The body never reaches past the printable area.
//
// The pass keeps copies of the texts it draws and no reference into the job tree.
class VLReportPageLayout
{
public:
    enum class FontRole : quint8
    {
        Title,
        Body,
        Bold,
        Figure,     // a cost, time or date in a table row: the body face at the fitted figure size
        BoldFigure, // a heading, subtotal or total figure: the bold face at the fitted figure size
    };

    // What a page draws: one line of text at its baseline, a black rule, or the logo.
    struct Item
    {
        enum class Kind : quint8
        {
            Text,
            Rule,
            Image,
        };
        Kind kind = Kind::Text;
        FontRole font = FontRole::Body;
        bool clip = false; // the text is wider than its rectangle and is clipped by it
        QRectF rect;       // the text's line box, the rule or the image
        QPointF baseline;  // where the text starts, on its baseline
        QString text;
    };

    // The page geometry of the paper, and the fonts of the pages.
    using Geometry = VLReportPageGeometry;
    using Fonts = VLReportFonts;

    // Everything a pass reads besides the report item and the paper, snapshotted once per pass.
    struct Inputs
    {
        VLReportSettings settings;
        QString senderAddress; // "invoiceAddress"
        QImage logo;           // "logo.tiff" in the application folder; null when missing or unreadable
        Fonts fonts;

        // The user's settings, the logo file and the fonts, now.
        static Inputs current();
    };

    // "logo.tiff" in the application folder, or a null image.
    static QImage loadLogo();

    // Lays out `item` (a job or a group; nullptr gives the bare page-1 header) on paper of `page`.
    void layout(const VLJobViewItem* item, const QPageLayout& page, const Inputs& inputs);

    int numberOfPages() const { return int(m_pages.size()); }
    // The geometry as laid out: the paper's, with the frame of the fitted columns.
    const Geometry& geometry() const { return m_geometry; }
    const VLReportColumns& columns() const { return m_columns; }
    const Fonts& fonts() const { return m_fonts; }
    // False when the printable area is too small for the invoice: too narrow for its columns at their least (see
    // VLReportColumns) or too short for three rows under the headings of a page. Such a pass lays out one empty
    // page, and neither `render` nor `writePdf` writes it.
    bool fits() const { return m_fits; }
    // The least printable size, in points, on which this report would fit; the printable size when it fits.
    QSizeF neededPrintableSize() const { return m_needed; }
    qreal lineHeight() const { return m_fonts.lineHeight; }
    // The printable area, (0, 0, IW, IH).
    QRectF pageBounds() const { return QRectF(0, 0, m_geometry.IW, m_geometry.IH); }
    // What page `page` (from 1) draws, without its footer; empty outside the range.
    std::span<const Item> itemsOnPage(int page) const;
    // The footer "%d of %d" of page `page`, or an empty string on a one-page report.
    QString footerText(int page) const;

    // Fills the printable area white and draws page `page` (from 1) with its footer. The painter works in points
    // with its origin at the top-left corner of the printable area.
    void drawPage(QPainter& painter, int page) const;

    // Draws the pages `fromPage` to `toPage` (0 for 0: every page) on a printer or PDF writer whose page layout
    // this pass was made for, one device page each; false when the device cannot be painted on or refuses a page,
    // and when the report does not fit (nothing drawn).
    // Called before each page is drawn, with the page (from 1) and the number of pages drawn.
    using Progress = std::function<void(int page, int count)>;
    bool render(QPagedPaintDevice& device, int fromPage = 0, int toPage = 0, const Progress& progress = {}) const;

    // Lays out `item` for `page` and writes it as one PDF file at `path`, through a temporary file that replaces the
    // target; false (and nothing replaced) when any write fails or the report does not fit the page.
    static bool writePdf(const QString& path, const VLJobViewItem* item, const QPageLayout& page, const Inputs& inputs,
                         const Progress& progress = {});

    // The height of a wrapped plain text: its number of lines at `width` times `lineHeight`. An empty text counts
    // one line, so that a row without a description keeps its height.
    static qreal heightOfText(const QString& text, const QFont& font, qreal lineHeight, qreal width);
    // The lines of a wrapped plain text at `width` (line breaks in the text start new lines; a word too long for
    // the width is broken anywhere); one empty line for an empty text.
    static QStringList wrappedLines(const QString& text, const QFont& font, qreal width);

private:
    class Pass;
    friend class Pass;

    // The font a text of `role` is set in.
    static const QFont& fontFor(const Fonts& fonts, FontRole role);
    // One run of the pass over `item` with `columns`; with `needs`, the measuring run.
    void runPass(const VLJobViewItem* item, const Inputs& inputs, const VLReportColumns& columns,
                 VLReportColumns::Needs* needs = nullptr);

    Geometry m_geometry;
    VLReportColumns m_columns;
    Fonts m_fonts;
    bool m_fits = true;
    QSizeF m_needed;
    QImage m_logo;
    std::vector<Item> m_items;
    struct PageRange
    {
        size_t first = 0;
        size_t count = 0;
    };
    std::vector<PageRange> m_pages;
};
