/*
 * Turns a report into recorded page items and replays them on a painter, a paged device or a PDF
 * file. `layout` must come first: it runs the pass once to measure the figures, fits the columns,
 * adjusts the geometry and fonts, and runs the pass again for the real pages. The drawing methods
 * are const and only read that result, so a page can be drawn repeatedly. `writePdf` does the
 * whole sequence on a layout of its own.
 */
#include "VLReportPageLayout.h"

#include "VLReportLines.h"

#include "KRUtility.h"
#include "VLDateFormatTable.h"
#include "VLLog.h"
#include "VLSettingsKeys.h"
#include "VLUserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>

namespace {
int truncated(qreal value)
{
    return int(std::trunc(value));
}

} // namespace

// ---- Fonts -------------------------------------------------------------------------------------------------------

const QFont& VLReportPageLayout::fontFor(const Fonts& fonts, FontRole role)
{
    // The result refers into `fonts` and must not become a copy: `drawPage` compares its address
    // to tell whether the font has changed.
    switch (role) {
    case FontRole::Title:
        return fonts.title;
    case FontRole::Bold:
        return fonts.bold;
    case FontRole::Figure:
        return fonts.figure;
    case FontRole::BoldFigure:
        return fonts.boldFigure;
    case FontRole::Body:
        break;
    }
    return fonts.body;
}

// ---- Inputs ------------------------------------------------------------------------------------------------------

QImage VLReportPageLayout::loadLogo()
{
    const std::optional<QString> folder = KRUtility::applicationSupportFolder();
    if (!folder) {
        return QImage();
    }
    const QString path = QDir(*folder).filePath(QStringLiteral("logo.tiff"));
    // A missing logo is normal and goes unlogged; only a file that exists but cannot be read is
    // reported below. Either way the caller gets a null image.
    if (!QFileInfo::exists(path)) {
        return QImage();
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        VLLog::write(QStringLiteral("The invoice logo \"%1\" could not be read: %2").arg(path, reader.errorString()));
    }
    return image;
}

VLReportPageLayout::Inputs VLReportPageLayout::Inputs::current()
{
    Inputs inputs;
    inputs.settings = VLReportSettings::current();
    inputs.senderAddress = VLUserDefaults::standardUserDefaults()->stringForKey(VLSettingsKeys::invoiceAddress);
    inputs.logo = loadLogo();
    inputs.fonts = Fonts::current();
    return inputs;
}

// ---- Text measurement --------------------------------------------------------------------------------------------

QStringList VLReportPageLayout::wrappedLines(const QString& text, const QFont& font, qreal width)
{
    return VLReportLines::wrapped(text, font, width);
}

qreal VLReportPageLayout::heightOfText(const QString& text, const QFont& font, qreal lineHeight, qreal width)
{
    return qreal(wrappedLines(text, font, width).size()) * lineHeight;
}

void VLReportPageLayout::layout(const VLJobViewItem* item, const QPageLayout& page, const Inputs& inputs)
{
    m_geometry = Geometry::fromPageLayout(page);
    m_fonts = inputs.fonts;
    // Figures at the body's size until the columns are fitted.
    m_fonts.figure = inputs.fonts.body;
    m_fonts.boldFigure = inputs.fonts.bold;
    m_items.clear();
    m_pages.clear();
    m_logo = inputs.logo;

    const VLReportSettings& s = inputs.settings;
    VLReportColumns::Design design;
    design.X0 = m_geometry.X0;
    design.X1 = m_geometry.X1;
    design.XR = m_geometry.XR;
    design.IW = m_geometry.IW;
    design.hoursW = s.showSeconds ? 55 : 40;
    // A width of 0 turns the date column off. Otherwise the table's width is scaled down and
    // truncated, so 80 becomes 66.
    design.dateW = s.showDate ? truncated(VLDateFormatTable::width(s.dateFormat) / 1.2) : 0;
    // `pixelSize` is -1 for a font sized in points, hence the default of 10.
    design.bodySize = inputs.fonts.body.pixelSize() > 0 ? inputs.fonts.body.pixelSize() : 10;

    // The measuring run: the widest figures, whatever the columns.
    VLReportColumns::Needs needs{inputs.fonts.body, inputs.fonts.bold, {}, {}, {}};
    // `needs` still holds no texts here, so these provisional columns come from the design's least
    // widths alone. The run fills in the widest texts for the second fit.
    runPass(item, inputs, VLReportColumns::fit(design, needs), &needs);
    m_items.clear();
    m_pages.clear();

    m_columns = VLReportColumns::fit(design, needs);
    const qreal L = inputs.fonts.lineHeight;
    // A continued page holds at least three rows under its headings.
    const qreal neededHeight = m_geometry.T + 250 + 3 * L;
    // With `limit` at IH - 150 and `top` at T + 100, this is the same condition as IH >=
    // `neededHeight`. For T = 0 and L = 12, the printable height must be at least 286. Change the
    // two together with the geometry.
    const bool tallEnough = m_geometry.limit - m_geometry.top >= 3 * L;
    m_fits = m_columns.fits && tallEnough;
    // The missing width is what the tightest try lacks for the description: with D at 80, the
    // paper needs 20 points more.
    m_needed =
        QSizeF(m_columns.fits ? m_geometry.IW : m_geometry.IW + VLReportColumns::minimumDescription - m_columns.D,
               tallEnough ? m_geometry.IH : std::ceil(neededHeight));
    if (!m_fits) {
        // One empty range keeps the page count at 1, so callers still have a page to show, without
        // items or footer.
        m_pages.push_back({0, 0});
        return;
    }
    // The fitted frame replaces the paper's own, so `geometry()` agrees with the columns from here
    // on.
    m_geometry.X0 = m_columns.X0;
    m_geometry.X1 = m_columns.X1;
    m_geometry.XR = m_columns.XR;
    m_geometry.W = m_columns.XR - m_columns.X1;
    // The columns were measured at this type size; figures drawn any larger could outgrow them.
    m_fonts.figure.setPixelSize(m_columns.figureSize);
    m_fonts.boldFigure.setPixelSize(m_columns.figureSize);
    // The title stands in the left column beside the client's address: where that column has shrunk, so does the
    // title (down to 16 points), rather than run into the address.
    const qreal titleWidth = QFontMetricsF(m_fonts.title).horizontalAdvance(QStringLiteral("Invoice"));
    const qreal titleRoom = m_columns.X1 - m_columns.X0 - 10;
    // The size shrinks in proportion to the room: a title of 36 pixels that is 120 wide, with 90
    // available, becomes 27. A font without a pixel size is left alone, as there is nothing to
    // scale.
    if (m_columns.X1 < design.X1 && titleWidth > titleRoom && m_fonts.title.pixelSize() > 0) {
        m_fonts.title.setPixelSize(std::max(16, int(m_fonts.title.pixelSize() * titleRoom / titleWidth)));
    }
    runPass(item, inputs, m_columns);
}

// ---- Drawing -----------------------------------------------------------------------------------------------------

std::span<const VLReportPageLayout::Item> VLReportPageLayout::itemsOnPage(int page) const
{
    if (page < 1 || page > numberOfPages()) {
        return {};
    }
    const PageRange& range = m_pages[size_t(page - 1)];
    // The span points into `m_items`, so it is valid only until the next `layout` call or the end
    // of this object.
    return std::span<const Item>(m_items.data() + range.first, range.count);
}

QString VLReportPageLayout::footerText(int page) const
{
    if (numberOfPages() <= 1) {
        return QString();
    }
    return QStringLiteral("%1 of %2").arg(page).arg(numberOfPages());
}

void VLReportPageLayout::drawPage(QPainter& painter, int page) const
{
    painter.save();
    painter.fillRect(pageBounds(), Qt::white);
    painter.setPen(Qt::black);
    // Null forces the first text to set its font, since the painter's font on entry is unknown.
    const QFont* current = nullptr;
    for (const Item& item : itemsOnPage(page)) {
        switch (item.kind) {
        case Item::Kind::Rule:
            painter.fillRect(item.rect, Qt::black);
            break;
        case Item::Kind::Image:
            painter.drawImage(item.rect, m_logo);
            break;
        case Item::Kind::Text: {
            const QFont& font = fontFor(m_fonts, item.font);
            if (current != &font) {
                painter.setFont(font);
                current = &font;
            }
            if (item.clip) {
                // The clip must not reach the next item. As the font was set before this save, the
                // restore keeps it and `current` stays correct.
                painter.save();
                painter.setClipRect(item.rect);
                painter.drawText(item.baseline, item.text);
                painter.restore();
            } else {
                painter.drawText(item.baseline, item.text);
            }
            break;
        }
        }
    }
    const QString footer = footerText(page);
    if (!footer.isEmpty()) {
        painter.setFont(m_fonts.body);
        const QFontMetricsF metrics(m_fonts.body);
        // The footer is centred in the printable width, and its line box sits on the bottom edge:
        // with IH 770, a line height of 12 and an ascent of 9.5, the baseline is at 767.5.
        const qreal x = (m_geometry.IW - metrics.horizontalAdvance(footer)) / 2;
        painter.drawText(QPointF(x, m_geometry.IH - m_fonts.lineHeight + metrics.ascent()), footer);
    }
    painter.restore();
}

bool VLReportPageLayout::render(QPagedPaintDevice& device, int fromPage, int toPage, const Progress& progress) const
{
    if (!m_fits) {
        return false;
    }
    // Out-of-range requests are pulled into the report: of 5 pages, 2 to 9 draws 2 to 5, 4 to 2
    // draws page 4 alone, and a start at 7 draws page 5.
    const int first = fromPage > 0 ? std::min(fromPage, numberOfPages()) : 1;
    const int last = toPage > 0 ? std::clamp(toPage, first, numberOfPages()) : numberOfPages();
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    // The device's own units (1200 dpi for a PDF writer, the printer's resolution) become points.
    const qreal scale = qreal(device.logicalDpiX()) / 72.0;
    painter.scale(scale, qreal(device.logicalDpiY()) / 72.0);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int page = first; page <= last; ++page) {
        if (progress) {
            // Progress counts within the range, so pages 3 to 5 report 1, 2 and 3 of 3.
            progress(page - first + 1, last - first + 1);
        }
        // Beginning to paint already opens the device's first page; asking for a new one there
        // would leave a blank sheet in front.
        if (page > first && !device.newPage()) {
            painter.end();
            return false;
        }
        drawPage(painter, page);
    }
    // Ending the painter completes the output, so its failure counts as a failed render.
    return painter.end();
}

bool VLReportPageLayout::writePdf(const QString& path, const VLJobViewItem* item, const QPageLayout& page,
                                  const Inputs& inputs, const Progress& progress)
{
    VLReportPageLayout layout;
    layout.layout(item, page, inputs);
    if (!layout.fits()) {
        VLLog::write(QStringLiteral("The invoice \"%1\" was not written: it does not fit the paper").arg(path));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        VLLog::write(QStringLiteral("Unable to write the invoice \"%1\": %2").arg(path, file.errorString()));
        return false;
    }
    // The writer lives in its own block so that it is destroyed, and done with `file`, before the
    // commit.
    bool drawn = false;
    {
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("Invoice"));
        writer.setCreator(QStringLiteral("Tarnwick"));
        // This must be the same page layout the pass was made for, set before painting begins, or
        // the recorded coordinates would not match the sheet.
        writer.setPageLayout(page);
        drawn = layout.render(writer, 0, 0, progress);
    }
    // After a failed drawing the commit is skipped, and QSaveFile discards its temporary file on
    // destruction, leaving an existing target as it was.
    if (!drawn || !file.commit()) {
        VLLog::write(QStringLiteral("Unable to write the invoice \"%1\": %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}
