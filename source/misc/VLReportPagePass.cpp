#include "VLReportPageLayout.h"

#include "VLReportLines.h"

#include "KRUtility.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLTask.h"
#include "VellmarkFoundation.h"

#include <QFontMetricsF>
#include <QHash>

#include <array>
#include <cmath>
#include <deque>

// The one pass over a report that fills a page layout's page table: the header and addresses, the task rows under
// their jobs, the subtotals and the totals, with the page breaks between them. With a `needs` it is the measuring run,
// which only collects the widest figures.

namespace {
int truncated(qreal value)
{
    return int(std::trunc(value));
}

} // namespace

class VLReportPageLayout::Pass
{
public:
    // A pass with the columns `columns`; with `needs`, a measuring run that only collects the widest figures
    // (no text is wrapped or placed).
    Pass(VLReportPageLayout& out, const Inputs& inputs, const VLReportColumns& columns,
         VLReportColumns::Needs* needs = nullptr)
        : m_out(out)
        , m_in(inputs)
        , m_s(inputs.settings)
        , m_g(out.m_geometry)
        , m_c(columns)
        , m_needs(needs)
        , m_metrics{QFontMetricsF(out.m_fonts.title), QFontMetricsF(out.m_fonts.body), QFontMetricsF(out.m_fonts.bold),
                    QFontMetricsF(out.m_fonts.figure), QFontMetricsF(out.m_fonts.boldFigure)}
        , L(inputs.fonts.lineHeight)
    {
        for (size_t r = 0; r < m_ascents.size(); ++r) {
            m_ascents[r] = m_metrics[r].ascent();
        }
        m_ascents[size_t(FontRole::Figure)] = m_ascents[size_t(FontRole::Body)];
        m_ascents[size_t(FontRole::BoldFigure)] = m_ascents[size_t(FontRole::Bold)];
        costW = columns.costW;
        costX = columns.costX;
        hoursW = columns.hoursW;
        hoursX = columns.hoursX;
        dateW = m_s.showDate ? columns.dateW : 0;
        dateX = columns.dateX;
        D = columns.D;
        // Nothing goes into the footer line, whether or not the report turns out to need one.
        bottom = m_g.IH - L;
    }

    void run(const VLJobViewItem* item);

private:
    enum class Align
    {
        Left,
        Right,
    };

    enum class Figure
    {
        Cost,
        Hours,
        Date,
    };

    const QFont& fontOf(FontRole role) const { return fontFor(m_out.m_fonts, role); }

    // The lines of `text` at `width`; one line, unwrapped, in a measuring run.
    QStringList wrap(const QString& text, const QFont& font, qreal width) const
    {
        return m_needs ? QStringList{text} : wrappedLines(text, font, width);
    }

    void startPage() { m_out.m_pages.push_back({m_out.m_items.size(), 0}); }
    void push(Item item)
    {
        m_out.m_items.push_back(std::move(item));
        ++m_out.m_pages.back().count;
    }

    // The advance of a line without tabs; figures repeat, and are measured once each per pass.
    qreal advanceOf(FontRole role, const QString& text)
    {
        const size_t r = size_t(role);
        if (role != FontRole::Figure && role != FontRole::BoldFigure) {
            return m_metrics[r].horizontalAdvance(text);
        }
        QHash<QString, qreal>& cache = m_figureAdvances[role == FontRole::Figure ? 0 : 1];
        const auto found = cache.constFind(text);
        if (found != cache.cend()) {
            return *found;
        }
        const qreal advance = m_metrics[r].horizontalAdvance(text);
        cache.insert(text, advance);
        return advance;
    }

    // One line of text in the box (x, y, w, L), aligned in it; a line with tabs becomes one item per piece.
    void addLine(const QString& text, FontRole role, Align align, qreal x, qreal y, qreal w)
    {
        if (m_needs) {
            return;
        }
        const QFontMetricsF& metrics = m_metrics[size_t(role)];
        w = std::max<qreal>(w, 0);
        const qreal height = role == FontRole::Title ? metrics.lineSpacing() : L;
        qreal advance = 0;
        std::vector<VLReportLines::Piece> pieces;
        const bool tabbed = text.contains(u'\t');
        if (tabbed) {
            pieces = VLReportLines::pieces(text, fontOf(role), &advance);
        } else {
            advance = advanceOf(role, text);
            pieces.push_back({0, text});
        }
        const bool tooWide = advance > w + 0.01;
        const qreal left = align == Align::Right && !tooWide ? x + w - advance : x;
        for (size_t i = 0; i < pieces.size(); ++i) {
            VLReportLines::Piece& piece = pieces[i];
            const qreal start = left + piece.x;
            if (i > 0 && start >= x + w) {
                break; // past the box: nothing of it would show
            }
            Item item;
            item.kind = Item::Kind::Text;
            item.font = role;
            // The first piece has the whole box; a piece after a tab the rest of it.
            const qreal boxLeft = i == 0 ? x : start;
            item.rect = QRectF(boxLeft, y, x + w - boxLeft, height);
            const qreal end = tabbed ? start + metrics.horizontalAdvance(piece.text) : left + advance;
            item.clip = end > x + w + 0.01;
            item.baseline = QPointF(start, y + m_ascents[size_t(role)]);
            item.text = std::move(piece.text);
            push(std::move(item));
        }
    }

    // A wrapped text in the box (x, y, w, ...), lines that would pass `maxBottom` left out.
    void addLines(const QStringList& lines, FontRole role, qreal x, qreal y, qreal w, qreal maxBottom)
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const qreal lineTop = y + qreal(i) * L;
            if (lineTop + L > maxBottom + 0.01) {
                break;
            }
            if (!lines.at(i).isEmpty()) {
                addLine(lines.at(i), role, Align::Left, x, lineTop, w);
            }
        }
    }

    void addRule(qreal x, qreal y, qreal w, qreal h)
    {
        Item item;
        item.kind = Item::Kind::Rule;
        item.rect = QRectF(x, y, std::max<qreal>(w, 0), h);
        push(std::move(item));
    }

    // A figure in its column: a date left-aligned, a time or cost right-aligned. A measuring run keeps the widest.
    void addFigure(Figure column, const QString& text, bool bold, qreal y)
    {
        if (m_needs) {
            const size_t index = size_t(column) * 2 + (bold ? 1 : 0);
            const qreal width = advanceOf(bold ? FontRole::BoldFigure : FontRole::Figure, text);
            if (width > m_widest[index]) {
                m_widest[index] = width;
                VLReportColumns::Widest& widest = column == Figure::Cost    ? m_needs->cost
                                                  : column == Figure::Hours ? m_needs->hours
                                                                            : m_needs->date;
                (bold ? widest.bold : widest.body) = text;
            }
            return;
        }
        const FontRole role = bold ? FontRole::BoldFigure : FontRole::Figure;
        switch (column) {
        case Figure::Cost:
            addLine(text, role, Align::Right, costX, y, costW);
            break;
        case Figure::Hours:
            addLine(text, role, Align::Right, hoursX, y, hoursW);
            break;
        case Figure::Date:
            addLine(text, role, Align::Left, dateX, y, dateW);
            break;
        }
    }

    void addHeadings(qreal y)
    {
        if (m_s.showDate) {
            addFigure(Figure::Date, QStringLiteral("Date"), true, y);
        }
        addFigure(Figure::Hours, QStringLiteral("Hours"), true, y);
        addFigure(Figure::Cost, QStringLiteral("Cost"), true, y);
    }

    // A new page under the repeated headings and their rule.
    void newPage()
    {
        ++C;
        startPage();
        const int yh = truncated((m_g.top) - (4 + L));
        addHeadings(yh);
        addRule(m_g.X1, yh + L + 2, m_g.W, 1);
        y = m_g.top;
    }

    // Moves to a new page when something `height` tall would reach into the footer line, unless the page is still
    // empty (at its top), where moving would not help.
    void ensureFits(qreal height)
    {
        if (y + height > bottom + 0.01 && y > m_g.top) {
            newPage();
        }
    }

    QString timeText(double seconds) const
    {
        return KRUtility::fullTimeFromSeconds(KRUtility::wholeSeconds(KRUtility::roundToWholeSecond(seconds)),
                                              m_s.showSeconds);
    }

    // A sum of printed costs, in minor units, as money text.
    QString moneyText(qint64 units) const
    {
        const VLMoneyFormatter& money = m_s.pageMoneyFormatter();
        return money.stringFromNumber(money.amountOfMinorUnits(units));
    }

    void header(const VLJobViewItem* item);
    // Adds the row's cost, as printed, to the sums: in the money text's minor units.
    void taskRow(const VLJob& job, const VLTask& task, qint64& subtotal, qint64& total);

    VLReportPageLayout& m_out;
    const Inputs& m_in;
    const VLReportSettings& m_s;
    const Geometry& m_g;
    const VLReportColumns& m_c;
    VLReportColumns::Needs* m_needs;
    // By font role: the metrics, and the ascent a text stands on (figures set smaller than the body stand on the
    // body's baseline).
    std::array<QFontMetricsF, 5> m_metrics;
    std::array<qreal, 5> m_ascents{};
    std::array<QHash<QString, qreal>, 2> m_figureAdvances;
    // A measuring run's widest texts so far, by column, body then bold.
    std::array<qreal, 6> m_widest{};
    const qreal L;
    int costW = 70, hoursW = 40, costX = 0, hoursX = 0, dateW = 0, dateX = 0, D = 0;
    qreal bottom = 0;
    int C = 1;
    qreal y = 0;
};

void VLReportPageLayout::Pass::header(const VLJobViewItem* item)
{
    const int T = m_g.T;
    addLine(QStringLiteral("Invoice"), FontRole::Title, Align::Left, m_g.X0, T + 100,
            QFontMetricsF(m_in.fonts.title).horizontalAdvance(QStringLiteral("Invoice")));
    if (!m_in.logo.isNull()) {
        // At most as wide as the body, so that on a narrow paper it keeps clear of the title.
        const qreal box = std::clamp<qreal>(m_g.W, 1, 200);
        const QSizeF fitted = VellmarkFoundation::resizeMaintainingAspect(QSizeF(m_in.logo.size()), QSizeF(box, box));
        if (!fitted.isEmpty()) {
            Item logo;
            logo.kind = Item::Kind::Image;
            logo.rect = QRectF(m_g.XR - fitted.width(), std::max(T, 36), fitted.width(), fitted.height());
            push(std::move(logo));
        }
    }

    y = T + 123;
    bool numberShown = false;
    const VLJob* job = item ? const_cast<VLJobViewItem*>(item)->firstJobInJobItem() : nullptr;
    if (job) {
        bool any = false;
        const QString& address = job->clientAddress();
        if (!address.isEmpty()) {
            const QStringList lines = wrap(address, m_in.fonts.body, m_g.W);
            addLines(lines, FontRole::Body, m_g.X1, y, m_g.W, std::min<qreal>(m_g.IH, bottom));
            y = truncated(y + qreal(lines.size()) * L + L);
            any = true;
        }
        const QString date = m_s.dateFormatter().stringFromDate(job->invoiceDate());
        if (!date.isEmpty()) {
            if (y + L <= bottom) {
                addLine(date, FontRole::Bold, Align::Left, m_g.X1, y, m_g.W);
            }
            y = truncated(y + 2 * L);
            any = true;
        }
        if (!job->invoiceNumber().isEmpty()) {
            if (y + L <= bottom) {
                const QString label = QStringLiteral("INVOICE NUMBER: ");
                addLine(label, FontRole::Body, Align::Left, m_g.X1, y, m_g.W);
                // 90 points hold the label in the named face; a wider fallback face pushes the number along
                // rather than draw it over the label.
                const int offset =
                    std::max(90, int(std::ceil(QFontMetricsF(m_in.fonts.body).horizontalAdvance(label))));
                addLine(job->invoiceNumber(), FontRole::Body, Align::Left, m_g.X1 + offset, y, m_g.W - offset);
            }
            y = truncated(y + 2 * L);
            any = true;
            numberShown = true;
        }
        y = any ? truncated(y + L) : truncated(y + 3 * L);
    }

    if (!m_in.senderAddress.isEmpty()) {
        const int upper = numberShown ? truncated(T + 243 - L) : T + 243;
        const qreal fromY = std::max<qreal>(std::min<qreal>(y, upper), T + 153);
        const qreal width = m_c.senderWidth;
        const qreal boxBottom = std::min(fromY + (m_g.IH - y - 120), bottom);
        addLines(wrap(m_in.senderAddress, m_in.fonts.body, width), FontRole::Body, m_g.X0, fromY, width, boxBottom);
    }

    // The page-1 headings share the line of the first job's name.
    if (y + L <= bottom) {
        addHeadings(y);
    }
}

void VLReportPageLayout::Pass::taskRow(const VLJob& job, const VLTask& task, qint64& subtotal, qint64& total)
{
    const QStringList description = wrap(task.VL_TASK_DESCRIPTION(), m_in.fonts.body, D);
    QStringList note;
    if (m_s.showNote && !task.note().isEmpty()) {
        note = wrap(task.note(), m_in.fonts.body, D - 30);
    }
    const qreal rowHeight = qreal(description.size() + note.size()) * L;
    ensureFits(rowHeight);

    const double s = KRUtility::roundSeconds(task.seconds(), m_s.roundReportTimes, m_s.roundAmount);
    const double cost = s / 60.0 / 60.0 * job.hourlyRate();
    // The sums are of the amounts as the rows show them, so that the rows add up to them to the cent.
    const qint64 printed = m_s.pageMoneyFormatter().minorUnits(cost);
    subtotal = VLMoneyFormatter::addMinorUnits(subtotal, printed);
    total = VLMoneyFormatter::addMinorUnits(total, printed);

    // The first line carries the cost, time and date; a row taller than the page continues on the next ones.
    addFigure(Figure::Cost, m_s.pageMoneyFormatter().stringFromNumber(cost), false, y);
    addFigure(Figure::Hours, timeText(s), false, y);
    if (m_s.showDate) {
        addFigure(Figure::Date, m_s.dateFormatter().stringFromDate(task.date()), false, y);
    }
    // Line by line, so that a row taller than a page continues on the next one; y ends at the truncated bottom of
    // each part, as the row's own heights give it when the row stays on one page.
    qreal lineY = y;
    const auto place = [&](const QString& text, qreal x, qreal w) {
        if (lineY + L > bottom + 0.01 && lineY > m_g.top) {
            newPage();
            lineY = m_g.top;
        }
        const qreal at = lineY;
        if (!text.isEmpty()) {
            addLine(text, FontRole::Body, Align::Left, x, at, w);
        }
        lineY += L;
        return at;
    };
    for (const QString& line : description) {
        place(line, m_g.X1, D);
    }
    y = truncated(lineY);
    if (!note.isEmpty()) {
        lineY = y;
        for (qsizetype i = 0; i < note.size(); ++i) {
            const qreal at = place(note.at(i), m_g.X1 + 30, D - 30);
            if (i == 0) {
                addLine(QStringLiteral("Note:"), FontRole::Body, Align::Left, m_g.X1, at, 30);
            }
        }
        y = truncated(lineY);
    }
    y = y + 2;
    addRule(m_g.X1, y, m_g.W, 0.4);
    y = y + 2;
}

void VLReportPageLayout::Pass::run(const VLJobViewItem* item)
{
    startPage();
    header(item);
    if (!item) {
        return;
    }

    // The jobs: the item itself, or breadth-first below the group.
    std::vector<const VLJob*> jobs;
    if (const VLJob* job = item->asJob()) {
        jobs.push_back(job);
    } else {
        std::deque<const VLJobGroup*> queue{item->asGroup()};
        while (!queue.empty()) {
            const VLJobGroup* group = queue.front();
            queue.pop_front();
            for (const auto& child : group->childItems()) {
                if (const VLJob* job = child->asJob()) {
                    jobs.push_back(job);
                } else {
                    queue.push_back(child->asGroup());
                }
            }
        }
    }
    const bool several = jobs.size() > 1;
    y = y - 5;
    qint64 total = 0;
    qint64 subtotal = 0;

    for (size_t j = 0; j < jobs.size(); ++j) {
        const VLJob& job = *jobs[j];
        y = y + 5;
        const QStringList name = wrap(job.displayName(), m_in.fonts.bold, D);
        ensureFits(qreal(name.size()) * L + 3);
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (!name.at(i).isEmpty()) {
                addLine(name.at(i), FontRole::Bold, Align::Left, m_g.X1, y + qreal(i) * L, D);
            }
        }
        y = truncated(y + qreal(name.size()) * L + 2);
        addRule(m_g.X1, y, m_g.W, 1);
        y = y + 2;

        bool deferredBreak = false;
        const auto& tasks = job.tasks();
        for (size_t t = 0; t < tasks.size(); ++t) {
            taskRow(job, *tasks[t], subtotal, total);
            deferredBreak = false;
            if (y > m_g.limit) {
                if (t + 1 == tasks.size()) {
                    deferredBreak = true;
                } else {
                    newPage();
                }
            }
        }

        if (several) {
            ensureFits(L);
            addLine(QStringLiteral("Sub Total"), FontRole::Bold, Align::Left, m_g.X1, y, D);
            addFigure(Figure::Cost, moneyText(subtotal), true, y);
            addFigure(Figure::Hours, timeText(job.totalTime(m_s.roundReportTimes)), true, y);
            subtotal = 0;
            y = truncated(y + L + 2) + 2;
            if (deferredBreak && j + 1 < jobs.size()) {
                newPage();
            }
        } else {
            // One job: the rule just drawn (under its last task, or under its name) goes.
            auto& page = m_out.m_pages.back();
            if (page.count > 0 && m_out.m_items.back().kind == Item::Kind::Rule) {
                m_out.m_items.pop_back();
                --page.count;
            }
        }
    }

    // The totals, always after the last row.
    const qreal ruleY = several ? truncated(y + L + 2) : y + 2;
    if (ruleY + 3 + L > bottom + 0.01 && y > m_g.top) {
        newPage();
        y = m_g.top;
    } else {
        y = ruleY;
    }
    addRule(m_g.X1, y, m_g.W, 1);
    y = y + 2;
    const QString label =
        m_s.currencyCode.isEmpty() ? QStringLiteral("Total") : QStringLiteral("Total (%1)").arg(m_s.currencyCode);
    addLine(label, FontRole::Bold, Align::Left, m_g.X1, y, D);
    addFigure(Figure::Cost, moneyText(total), true, y);
    addFigure(Figure::Hours, timeText(item->totalTime(m_s.roundReportTimes)), true, y);
}

void VLReportPageLayout::runPass(const VLJobViewItem* item, const Inputs& inputs, const VLReportColumns& columns,
                                 VLReportColumns::Needs* needs)
{
    Pass(*this, inputs, columns, needs).run(item);
}
