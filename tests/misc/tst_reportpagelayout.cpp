/*
 * Lays out invoices from small job trees and checks them twice: on the table of items that
 * VLReportPageLayout keeps for each page, and on PDF files written from the same jobs and read
 * back with VLPdfTools. A test changes the settings in its environment first, because the inputs
 * are read from them at the moment of layout. Exact positions rest on one fixed font; the tests
 * that use the machine's own faces check only that things fit and arrive whole. Across the page,
 * items are measured from the left edge of the printable area, PDF words from the edge of the
 * paper.
 */
#include "KRUtility.h"
#include "VLDateFormatTable.h"
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLPdfTools.h"
#include "VLReportPageLayout.h"
#include "VLTask.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using Item = VLReportPageLayout::Item;

namespace {
// US Letter with the printable rectangle (18, 18, 576, 756).
QPageLayout letter()
{
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                       QPageLayout::Point);
}

// Reads the settings anew at each call, so a test has to change them before calling this. Tests
// that call it once for the layout and again for a font or a formatter count on nothing being set
// in between.
VLReportPageLayout::Inputs inputs()
{
    VLReportPageLayout::Inputs in = VLReportPageLayout::Inputs::current();
    // A fixed font, so that line heights and breaks are the same on every machine.
    in.fonts = VLReportPageLayout::Fonts::fallback(QFont(QStringLiteral("DejaVu Sans")));
    return in;
}

// A job without invoice date, number or client address, at `rate`, with `count` one-line tasks of an hour.
std::unique_ptr<VLJob> plainJob(const QString& name, int count, double rate = 40)
{
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(name);
    job->setHourlyRate(rate);
    // With neither the current date nor one of its own, the job gets no date line, which keeps the
    // header's height fixed and the result independent of the day.
    job->setInvoiceUsesCurrentDate(false);
    job->setInvoiceDate(QDateTime());
    for (int i = 0; i < count; ++i) {
        VLTestTrees::addTask(*job, 3600, name + QStringLiteral(" task ") + QString::number(i + 1));
    }
    return job;
}

// The pointers lead into the layout's own items, so they are good only until the layout is filled
// again or goes away. The text must match whole: "Acme" does not find the item "Acme task 1".
std::vector<const Item*> textsOn(const VLReportPageLayout& layout, int page, const QString& text)
{
    std::vector<const Item*> found;
    for (const Item& item : layout.itemsOnPage(page)) {
        if (item.kind == Item::Kind::Text && item.text == text) {
            found.push_back(&item);
        }
    }
    return found;
}

// Gives the first match in the order of the page's items, or null. Callers that follow the pointer
// at once count on the text being there.
const Item* textOn(const VLReportPageLayout& layout, int page, const QString& text)
{
    const auto found = textsOn(layout, page, text);
    return found.empty() ? nullptr : found.front();
}

// Rules are told apart by their thickness alone: 1 point for the full ones, 0.4 for the thin ones
// that follow a task.
int rulesOn(const VLReportPageLayout& layout, int page, qreal height)
{
    int n = 0;
    for (const Item& item : layout.itemsOnPage(page)) {
        n += item.kind == Item::Kind::Rule && qFuzzyCompare(item.rect.height(), height) ? 1 : 0;
    }
    return n;
}

int count(const QString& haystack, const QString& needle)
{
    return int(haystack.count(needle));
}

// Money texts may hold no-break spaces, which pdftotext writes as plain ones.
QString plainSpaces(QString text)
{
    for (QChar& c : text) {
        // isSpace holds for tabs and line breaks as well, so a text of several lines comes out as
        // one long line.
        if (c.isSpace()) {
            c = u' ';
        }
    }
    return text;
}
} // namespace

// The invoice pages: geometry, columns, the page-1 header, pagination and totals, checked on the page table and on
// the PDF files written from it (pdfinfo, pdftotext).
class TestReportPageLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { m_env.reset(); }

    void geometry_data();
    void geometry();
    void columns_data();
    void columns();
    void heightOfText_data();
    void heightOfText();
    void oneJobFirstPage();
    void senderAddressStart_data();
    void senderAddressStart();
    void groupsBreadthFirst();
    void pagination_data();
    void pagination();
    void deferredBreak_data();
    void deferredBreak();
    void totals_data();
    void totals();
    void tallRowsStayOnThePaper_data();
    void tallRowsStayOnThePaper();
    void figuresAreNeverCut_data();
    void figuresAreNeverCut();
    void paperSizes_data();
    void paperSizes();
    void logo_data();
    void logo();
    void noItem();
    void tabsReachThePdf();
    void unwritablePath();
    void renderedPages_data();
    void renderedPages();

private:
    QString pdf(const VLJobViewItem* item, const QPageLayout& page = letter(), const QString& name = {});

    std::unique_ptr<VLTestEnvironment> m_env;
    // One folder for the whole run, removed with the test object. Files of different tests lie
    // side by side in it, so each needs a name of its own.
    QTemporaryDir m_dir;
};

// Runs before each data row, so settings made by one row do not reach the next. Dates are off and
// seconds on unless a test says otherwise, and the positions expected below count on that.
void TestReportPageLayout::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_env->set(QStringLiteral("reportsShowDate"), false);
    m_env->set(QStringLiteral("reportsShowSeconds"), true);
}

// An empty path stands for a failed write, which the test of the paper sizes expects for papers
// that are too small. Without a name the file is called after the data row; tests without rows
// have no tag and pass a name. The inputs are read here, at the call, and not taken from a layout
// the test has made itself.
QString TestReportPageLayout::pdf(const VLJobViewItem* item, const QPageLayout& page, const QString& name)
{
    const QString path =
        m_dir.filePath((name.isEmpty() ? QString::fromLatin1(QTest::currentDataTag()) : name) + QStringLiteral(".pdf"));
    if (!VLReportPageLayout::writePdf(path, item, page, inputs())) {
        return QString();
    }
    return path;
}

void TestReportPageLayout::geometry_data()
{
    QTest::addColumn<QPageLayout>("page");
    QTest::addColumn<QList<int>>("expected"); // T X0 X1 R W XR limit top

    // In each row X1 is X0 + 130, XR is X1 + W, top is T + 100, and the limit is the printable
    // height less 150. For letter that is 18 + 130 = 148, 148 + 392 = 540, 18 + 100 = 118 and 756
    // - 150 = 606.
    QTest::newRow("letter") << letter() << QList<int>{18, 18, 148, 72, 392, 540, 606, 118};
    // A wide left margin puts the left column at the paper's edge; a wide right margin is kept whole, and the body
    // ends at the printable area's right edge (455), not 50 points past it.
    QTest::newRow("a4 wide margins") << QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                    QMarginsF(50, 30, 90, 40), QPageLayout::Point)
                                     << QList<int>{30, 0, 130, 90, 325, 455, 622, 130};
    // Turned, the printable area is 756 by 576. The limit falls to 426, and the 180 points gained
    // across all go to W: 392 + 180 = 572.
    QTest::newRow("letter landscape") << QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                                     QMarginsF(18, 18, 18, 18), QPageLayout::Point)
                                      << QList<int>{18, 18, 148, 72, 572, 720, 576 - 150, 118};
}

void TestReportPageLayout::geometry()
{
    QFETCH(QPageLayout, page);
    QFETCH(QList<int>, expected);
    const auto g = VLReportPageLayout::Geometry::fromPageLayout(page);
    // Compared as whole numbers, so a fraction in the limit would be cut off.
    const QList<int> actual{g.T, g.X0, g.X1, g.R, g.W, g.XR, int(g.limit), g.top};
    QCOMPARE(actual, expected);
}

void TestReportPageLayout::columns_data()
{
    QTest::addColumn<bool>("showSeconds");
    QTest::addColumn<int>("dateFormat"); // -1: no date column
    QTest::addColumn<int>("hoursX");
    QTest::addColumn<int>("dateW");

    QTest::newRow("hh:mm") << false << -1 << 430 << 0;
    QTest::newRow("hh:mm:ss") << true << -1 << 415 << 0;
    // One width per date format, indexed by the setting's number. The hours stay at 415 for all of
    // them, so a wider date column takes its room from the description.
    const int dateWidths[] = {50, 50, 100, 96, 68, 65};
    for (int format = 0; format < 6; ++format) {
        QTest::addRow("date format %d", format) << true << format << 415 << dateWidths[format];
    }
}

void TestReportPageLayout::columns()
{
    QFETCH(bool, showSeconds);
    QFETCH(int, dateFormat);
    QFETCH(int, hoursX);
    QFETCH(int, dateW);
    m_env->set(QStringLiteral("reportsShowSeconds"), showSeconds);
    m_env->set(QStringLiteral("reportsShowDate"), dateFormat >= 0);
    // Keeps the setting a valid index when the row has no date column.
    m_env->set(QStringLiteral("dateFormat"), std::max(dateFormat, 0));

    auto job = plainJob(QStringLiteral("Acme"), 1);
    VLReportPageLayout layout;
    layout.layout(job.get(), letter(), inputs());
    const Item* hours = textOn(layout, 1, QStringLiteral("Hours"));
    const Item* cost = textOn(layout, 1, QStringLiteral("Cost"));
    const Item* name = textOn(layout, 1, QStringLiteral("Acme"));
    QVERIFY(hours && cost && name);
    // The Cost column is the fixed end: 470 + 70 is XR, 540. The others are placed to the left of
    // it, and the hours start 15 points earlier when seconds are shown.
    QCOMPARE(cost->rect.left(), 470.0);
    QCOMPARE(cost->rect.width(), 70.0);
    QCOMPARE(hours->rect.left(), qreal(hoursX));
    // The description column ends 10 points before the hours, less the date column.
    QCOMPARE(name->rect.width(), qreal(hoursX - 148 - 10 - dateW));
    const Item* date = textOn(layout, 1, QStringLiteral("Date"));
    QCOMPARE(date != nullptr, dateFormat >= 0);
    if (date) {
        // The date column ends where the hours begin. With format 2 it starts at 415 - 100 = 315,
        // and the description keeps 415 - 148 - 10 - 100 = 157 points.
        QCOMPARE(date->rect.left(), qreal(hoursX - dateW));
        QCOMPARE(date->rect.width(), qreal(dateW));
    }
}

void TestReportPageLayout::heightOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("lines");

    QTest::newRow("empty counts one line") << QString() << 100.0 << 1;
    QTest::newRow("one word") << QStringLiteral("Planning") << 100.0 << 1;
    // "\r\n" counts as one break, so this makes three lines and not four.
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree") << 300.0 << 3;
    QTest::newRow("words wrap") << QStringLiteral("alpha beta gamma delta epsilon zeta") << 60.0 << 5;
    QTest::newRow("a long word breaks anywhere") << QString(60, QLatin1Char('W')) << 100.0 << 6;
    // A line takes at least one character even when none fits, or the wrapping would make no
    // progress. "abc" therefore gives three lines.
    QTest::newRow("no width still ends") << QStringLiteral("abc") << 0.0 << 3;
}

void TestReportPageLayout::heightOfText()
{
    QFETCH(QString, text);
    QFETCH(qreal, width);
    QFETCH(int, lines);
    const QFont body = inputs().fonts.body;
    const QStringList wrapped = VLReportPageLayout::wrappedLines(text, body, width);
    QCOMPARE(wrapped.size(), lines);
    // The height is the number of wrapped lines times the line height passed in, not one taken
    // from the font: three lines give 37.5.
    QCOMPARE(VLReportPageLayout::heightOfText(text, body, 12.5, width), 12.5 * lines);
    // Every line fits its width (or is a single character that cannot be broken further).
    for (const QString& line : wrapped) {
        QVERIFY2(line.size() <= 1 || QFontMetricsF(body).horizontalAdvance(line) <= std::max(width, 1.0) + 0.01,
                 qPrintable(line));
    }
}

void TestReportPageLayout::oneJobFirstPage()
{
    auto job = plainJob(QStringLiteral("Acme"), 1);
    VLReportPageLayout layout;
    layout.layout(job.get(), letter(), inputs());
    // The line height comes from the font, so the expected positions are computed from it. They
    // truncate at the same steps as the layout, since truncating only the final sum could land a
    // point off. With L = 11.5 the name stands at trunc(175.5) = 175.
    const qreal L = layout.lineHeight();
    QCOMPARE(layout.numberOfPages(), 1);
    QVERIFY(layout.footerText(1).isEmpty());

    const Item* title = textOn(layout, 1, QStringLiteral("Invoice"));
    QVERIFY(title);
    QCOMPARE(title->rect.topLeft(), QPointF(18, 118));
    QCOMPARE(title->font, VLReportPageLayout::FontRole::Title);

    // No address, date or number: the headings and the name share the line at trunc(T + 123 + 3L).
    const qreal line = std::trunc(141 + 3 * L);
    QCOMPARE(textOn(layout, 1, QStringLiteral("Acme"))->rect.top(), line);
    QCOMPARE(textOn(layout, 1, QStringLiteral("Hours"))->rect.top(), line);
    QCOMPARE(textOn(layout, 1, QStringLiteral("Cost"))->rect.top(), line);
    // The rule under the name stays, the one under the last task is wiped; no "Sub Total" with one job.
    QCOMPARE(rulesOn(layout, 1, 1), 2);
    QCOMPARE(rulesOn(layout, 1, 0.4), 0);
    QVERIFY(!textOn(layout, 1, QStringLiteral("Sub Total")));
    const Item* task = textOn(layout, 1, QStringLiteral("Acme task 1"));
    const Item* total = textOn(layout, 1, QStringLiteral("Total"));
    QVERIFY(task && total);
    // Going on with L = 11.5: the task starts at trunc(175 + 11.5 + 2) + 2 = 190, its row ends at
    // trunc(190 + 11.5) + 4 = 205, and "Total" stands at 209.
    const qreal taskTop = std::trunc(line + L + 2) + 2;
    QCOMPARE(task->rect.top(), taskTop);
    // The 1-point rule two points below the row, then "Total".
    const qreal rowEnd = std::trunc(taskTop + L) + 4;
    QCOMPARE(total->rect.top(), rowEnd + 2 + 2);
    QCOMPARE(total->font, VLReportPageLayout::FontRole::Bold);

    // A worked example: 5400 seconds at 40 an hour shows 01:30:00 and costs 60.
    auto sample = plainJob(QStringLiteral("Sample"), 0);
    VLTestTrees::addTask(*sample, 5400, QStringLiteral("Planning"));
    // Filling the layout again replaces its items, so the pointers taken above must not be used
    // from here on.
    layout.layout(sample.get(), letter(), inputs());
    const QString sixty = inputs().settings.moneyFormatter().stringFromNumber(60);
    QCOMPARE(textsOn(layout, 1, QStringLiteral("01:30:00")).size(), size_t(2)); // the row and the total
    QCOMPARE(textsOn(layout, 1, sixty).size(), size_t(2));
    m_env->set(QStringLiteral("reportsShowSeconds"), false);
    // The inputs are read again because the setting has just changed; the task's time is the same
    // and only its format is shorter.
    layout.layout(sample.get(), letter(), inputs());
    QCOMPARE(textsOn(layout, 1, QStringLiteral("01:30")).size(), size_t(2));
}

void TestReportPageLayout::senderAddressStart_data()
{
    QTest::addColumn<int>("addressLines");
    QTest::addColumn<bool>("withNumber");
    QTest::addColumn<QString>("expected"); // "low", "high", or "running"

    // (The lower bound T + 153 lies above the earliest running y, trunc(T + 123 + 3L), for this font.)
    QTest::newRow("short header, at the running y") << 0 << false << u"running"_qs;
    QTest::newRow("a long address stops at T + 243") << 12 << false << u"high"_qs;
    QTest::newRow("with a number, one line higher") << 12 << true << u"highNumber"_qs;
    QTest::newRow("in between, at the running y") << 4 << false << u"running"_qs;
}

void TestReportPageLayout::senderAddressStart()
{
    QFETCH(int, addressLines);
    QFETCH(bool, withNumber);
    QFETCH(QString, expected);
    m_env->set(QStringLiteral("invoiceAddress"), QStringLiteral("Me\nMy street"));
    auto job = plainJob(QStringLiteral("Acme"), 1);
    QStringList address;
    for (int i = 0; i < addressLines; ++i) {
        address << QStringLiteral("Line %1").arg(i + 1);
    }
    job->setClientAddress(address.join(QLatin1Char('\n')));
    if (withNumber) {
        job->setInvoiceNumber(QStringLiteral("42"));
    }
    VLReportPageLayout layout;
    layout.layout(job.get(), letter(), inputs());
    const qreal L = layout.lineHeight();
    const Item* sender = textOn(layout, 1, QStringLiteral("Me"));
    QVERIFY(sender);
    QCOMPARE(sender->rect.left(), 18.0);
    QCOMPARE(sender->rect.width(), 110.0);
    const qreal nameTop = textOn(layout, 1, QStringLiteral("Acme"))->rect.top();
    // The lines of the client's address push the running y down, and the sender's address follows
    // it only as far as 261, which is T + 243. With an invoice number that bound lies one line
    // higher, at trunc(261 - L), which is 249 for L = 11.5.
    if (expected == u"high") {
        QCOMPARE(sender->rect.top(), 261.0);
    } else if (expected == u"highNumber") {
        QCOMPARE(sender->rect.top(), std::trunc(261 - L));
    } else {
        QVERIFY(sender->rect.top() >= 171 && sender->rect.top() < 261);
        QCOMPARE(sender->rect.top(), nameTop);
    }
    if (withNumber) {
        QVERIFY(textOn(layout, 1, QStringLiteral("INVOICE NUMBER: ")));
        // 90 points along, or after the label where the face is wider.
        const qreal label = QFontMetricsF(inputs().fonts.body).horizontalAdvance(QStringLiteral("INVOICE NUMBER: "));
        QCOMPARE(textOn(layout, 1, QStringLiteral("42"))->rect.left(), 148.0 + std::max(90.0, std::ceil(label)));
    }
}

void TestReportPageLayout::groupsBreadthFirst()
{
    // Clients: Direct A, Sub { Nested B }, Direct C, Deep { Deeper { Deepest D } }.
    VLJobGroup clients;
    clients.setDisplayName(QStringLiteral("Clients"));
    clients.insertChild(plainJob(QStringLiteral("Direct A"), 1, 10), 0);
    VLJobGroup* sub = VLTestTrees::addGroup(clients, QStringLiteral("Sub"));
    sub->insertChild(plainJob(QStringLiteral("Nested B"), 2, 20), 0);
    // Placed behind Sub, so that the order in the tree and the order on paper differ.
    clients.insertChild(plainJob(QStringLiteral("Direct C"), 1, 30), 2);
    VLJobGroup* deeper =
        VLTestTrees::addGroup(*VLTestTrees::addGroup(clients, QStringLiteral("Deep")), QStringLiteral("Deeper"));
    deeper->insertChild(plainJob(QStringLiteral("Deepest D"), 1, 40), 0);

    const QString path = pdf(&clients, letter(), QStringLiteral("breadth-first"));
    QVERIFY(!path.isEmpty());
    const QString text = VLPdfTools::text(path);
    const qsizetype a = text.indexOf(u"Direct A"), b = text.indexOf(u"Nested B"), c = text.indexOf(u"Direct C"),
                    d = text.indexOf(u"Deepest D");
    // Jobs come level by level: both direct jobs, then the one in Sub, then the one in Deeper.
    // Going into each group as it is met would put Nested B before Direct C.
    QVERIFY2(a >= 0 && c > a && b > c && d > b, qPrintable(text));
    QCOMPARE(count(text, QStringLiteral("Sub Total")), 4);
    // 10 + 2 × 20 + 30 + 40 for the hours of each.
    const QString total = plainSpaces(inputs().settings.moneyFormatter().stringFromNumber(120));
    QVERIFY2(text.contains(total), qPrintable(text));
    QVERIFY(text.contains(u"05:00:00"));

    // A group whose only job sits two levels down is a one-job report.
    VLReportPageLayout layout;
    layout.layout(deeper->parent(), letter(), inputs());
    QVERIFY(!textOn(layout, 1, QStringLiteral("Sub Total")));
    QVERIFY(textOn(layout, 1, QStringLiteral("Deepest D")));
}

void TestReportPageLayout::pagination_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("pages");

    // Page 1 holds the rows from y = 190 down to the limit 606; each later page from 118.
    QTest::newRow("one task") << 1 << 1;
    // With rows 15 points apart, row 27 starts at 190 + 26 × 15 = 580 and ends at 595, still
    // within the limit of 606.
    QTest::newRow("one page full") << 27 << 1;
    QTest::newRow("two pages") << 40 << 2;
    QTest::newRow("three pages") << 70 << 3;
    // Row 28 ends at 610 and closes page 1. Later pages take 33 rows each, the last of them from
    // 598 to 613. So 28 + 8 × 33 = 292 rows fill nine pages, and the other 8 stand on page ten.
    QTest::newRow("ten pages") << 300 << 10;
}

void TestReportPageLayout::pagination()
{
    QFETCH(int, tasks);
    QFETCH(int, pages);
    auto job = plainJob(QStringLiteral("Acme"), tasks);
    VLReportPageLayout layout;
    layout.layout(job.get(), letter(), inputs());
    QCOMPARE(layout.numberOfPages(), pages);

    const QString path = pdf(job.get());
    QCOMPARE(VLPdfTools::pageCount(path), pages);
    QCOMPARE(VLPdfTools::pageSize(path), QSizeF(612, 792));
    const qreal L = layout.lineHeight();
    // The rows on the pages already checked. The next page must start with task seen + 1, which is
    // why the count goes up only at the end of the loop.
    int seen = 0;
    for (int page = 1; page <= pages; ++page) {
        const QString text = VLPdfTools::text(path, page, page);
        // Every page of a longer report carries its footer; a one-page report has none.
        QCOMPARE(text.contains(QStringLiteral("%1 of %2").arg(page).arg(pages)), pages > 1);
        QCOMPARE(text.contains(u"Invoice"), page == 1);
        QCOMPARE(text.contains(u"Hours") && text.contains(u"Cost"), true);
        QCOMPARE(text.contains(u"Total"), page == pages);
        if (page > 1) {
            // The headings with their rule near the top, the rows from T + 100.
            const qreal yh = std::trunc(118 - (4 + L));
            QCOMPARE(textOn(layout, page, QStringLiteral("Hours"))->rect.top(), yh);
            QCOMPARE(textOn(layout, page, QStringLiteral("Acme task %1").arg(seen + 1))->rect.top(), 118.0);
        }
        // Rows are never split or moved: the page ends with the first row whose end passes the limit.
        const auto items = layout.itemsOnPage(page);
        int rows = 0;
        qreal lastTop = 0;
        for (const Item& item : items) {
            if (item.kind == Item::Kind::Text && item.text.startsWith(u"Acme task ")) {
                ++rows;
                lastTop = item.rect.top();
            }
        }
        // The last page may end anywhere. On the others the last row starts no lower than the
        // limit and ends past it, so a page with a row too many or too few fails here.
        if (page < pages) {
            QVERIFY(lastTop <= 606);
            QVERIFY(std::trunc(lastTop + L) + 4 > 606);
        }
        seen += rows;
    }
    QCOMPARE(seen, tasks);
}

void TestReportPageLayout::deferredBreak_data()
{
    QTest::addColumn<bool>("lastJob");
    QTest::newRow("the next job starts on a new page") << false;
    QTest::newRow("the total follows on the same page") << true;
}

void TestReportPageLayout::deferredBreak()
{
    QFETCH(bool, lastJob);
    // The job "First" ends with the first row past the limit on page 1: 28 rows of 15 points from y = 190 when it
    // leads the report, 25 from y = 240 when a one-task job and its subtotal come before it.
    VLJobGroup group;
    if (lastJob) {
        group.insertChild(plainJob(QStringLiteral("Lead"), 1), 0);
    }
    // One row fewer would end above the limit and make no break due, and one more would already
    // stand on page 2. The check of the last row below shows whether the counts still suit the
    // font.
    const int rows = lastJob ? 25 : 28;
    group.insertChild(plainJob(QStringLiteral("First"), rows), group.numberOfChildren());
    if (!lastJob) {
        group.insertChild(plainJob(QStringLiteral("Second"), 1), 1);
    }
    VLReportPageLayout layout;
    layout.layout(&group, letter(), inputs());
    const qreal L = layout.lineHeight();
    const Item* lastRow = textOn(layout, 1, QStringLiteral("First task %1").arg(rows));
    QVERIFY(lastRow);
    QVERIFY(lastRow->rect.top() <= 606 && std::trunc(lastRow->rect.top() + L) + 4 > 606);

    // The job's "Sub Total" stays on the page of its last row.
    const Item* subtotal = textsOn(layout, 1, QStringLiteral("Sub Total")).back();
    // The last Sub Total on the page is the one that counts, as Lead has its own further up.
    QVERIFY(subtotal->rect.top() > lastRow->rect.top());
    if (lastJob) {
        // The break that the last row makes due is carried out only when another job follows. The
        // report's total does not cause it and is printed on page 1, past the limit.
        QCOMPARE(layout.numberOfPages(), 1);
        QVERIFY(textOn(layout, 1, QStringLiteral("Total")));
    } else {
        QCOMPARE(layout.numberOfPages(), 2);
        // y restarts at T + 100, and the job's name stands 5 points lower.
        QCOMPARE(textOn(layout, 2, QStringLiteral("Second"))->rect.top(), 123.0);
        QVERIFY(textOn(layout, 2, QStringLiteral("Total")));
    }
}

void TestReportPageLayout::totals_data()
{
    QTest::addColumn<QVariant>("currencyCode");
    QTest::addColumn<QString>("label");

    QTest::newRow("EUR") << QVariant(u"EUR"_qs) << u"Total (EUR)"_qs;
    QTest::newRow("absent") << QVariant() << u"Total"_qs;
    // A QVariant with an empty string is still valid, so this row stores the setting, while the
    // row above takes it away.
    QTest::newRow("empty is none") << QVariant(QString()) << u"Total"_qs;
}

void TestReportPageLayout::totals()
{
    QFETCH(QVariant, currencyCode);
    QFETCH(QString, label);
    if (currencyCode.isValid()) {
        m_env->set(QStringLiteral("currencyCode"), currencyCode);
    } else {
        // The set value is removed and the registered default replaced by an invalid one, so that
        // nothing is left to answer for the key.
        m_env->defaults().removeObjectForKey(QStringLiteral("currencyCode"));
        m_env->defaults().registerDefaults({{QStringLiteral("currencyCode"), QVariant()}});
    }
    auto job = plainJob(QStringLiteral("Acme"), 2);
    const QString path = pdf(job.get());
    const QString text = VLPdfTools::text(path);
    QVERIFY2(text.contains(label), qPrintable(text));
    QVERIFY(!text.contains(u"Total ()"));
    // "Total" is also found inside "Total (EUR)", so the check of the label alone could not tell a
    // total with a code from one without.
    QCOMPARE(text.contains(u"Total ("), label != u"Total");
}

void TestReportPageLayout::tallRowsStayOnThePaper_data()
{
    QTest::addColumn<int>("descriptionLines");
    QTest::addColumn<int>("noteLines");
    QTest::addColumn<int>("addressLines");

    QTest::newRow("a row near the limit moves") << 30 << 0 << 0;
    QTest::newRow("a row taller than a page is split") << 150 << 0 << 0;
    QTest::newRow("a long note is split") << 2 << 140 << 0;
    QTest::newRow("a client address longer than the page") << 1 << 0 << 90;
}

void TestReportPageLayout::tallRowsStayOnThePaper()
{
    QFETCH(int, descriptionLines);
    QFETCH(int, noteLines);
    QFETCH(int, addressLines);
    m_env->set(QStringLiteral("reportsShowNote"), true);
    auto job = plainJob(QStringLiteral("Acme"), 20);
    QStringList lines;
    // One pool of lines L1, L2 and so on serves the description, the note and the address. Each
    // takes as many from the front as its row asks for, and none for 0.
    for (int i = 0; i < std::max({descriptionLines, noteLines, addressLines}); ++i) {
        lines << QStringLiteral("L%1").arg(i + 1);
    }
    auto* tall = VLTestTrees::addTask(*job, 60, lines.mid(0, descriptionLines).join(u'\n'));
    tall->setNote(lines.mid(0, noteLines).join(u'\n'));
    // A short row behind the tall one shows that the layout carries on after a row that was moved
    // or split.
    VLTestTrees::addTask(*job, 60, QStringLiteral("After"));
    job->setClientAddress(lines.mid(0, addressLines).join(u'\n'));

    const QString path = pdf(job.get());
    QVERIFY(!path.isEmpty());
    const QList<VLPdfTools::Word> words = VLPdfTools::words(path);
    QVERIFY(!words.isEmpty());
    // The printable area is 18 to 774 from the top of the sheet: no word leaves it.
    for (const VLPdfTools::Word& word : words) {
        QVERIFY2(word.yMax <= 774.5 && word.yMin >= 17.5,
                 qPrintable(QStringLiteral("%1 on page %2 at %3").arg(word.text).arg(word.page).arg(word.yMax)));
    }
    // Every line of the row and of its note arrives, in order.
    const QString text = VLPdfTools::text(path);
    qsizetype at = text.indexOf(u"task 20");
    // The line break in the search text keeps "L1" from matching "L10". Each search starts at the
    // last find, so lines out of order fail. Where the client has a long address a miss is let
    // through, and the search stays where it was.
    for (int i = 0; i < std::max(descriptionLines, noteLines); ++i) {
        const qsizetype next = text.indexOf(QStringLiteral("L%1\n").arg(i + 1), at);
        QVERIFY2(next > at || addressLines > 0, qPrintable(QStringLiteral("L%1").arg(i + 1)));
        at = next > at ? next : at;
    }
    QVERIFY(text.contains(u"After"));
    QVERIFY(text.contains(u"Total"));
}

void TestReportPageLayout::figuresAreNeverCut_data()
{
    QTest::addColumn<int>("dateFormat");
    QTest::addColumn<QPageLayout>("page");
    const QPageLayout a5(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                         QPageLayout::Point);
    // Twelve rows: each of the six date formats on letter and on the narrower A5.
    for (int format = 0; format < 6; ++format) {
        QTest::addRow("letter, %s", qPrintable(VLDateFormatTable::formatString(format))) << format << letter();
        QTest::addRow("a5, %s", qPrintable(VLDateFormatTable::formatString(format))) << format << a5;
    }
}

// Times of 100 hours and more, amounts from $100,000 and every format's longest dates, in rows (regular) and in
// subtotals and totals (bold), with the faces this machine has (the fallback where the named ones are missing):
// each stays whole inside its column, measured in the font that draws it, and reaches the PDF whole.
void TestReportPageLayout::figuresAreNeverCut()
{
    QFETCH(int, dateFormat);
    QFETCH(QPageLayout, page);
    m_env->set(QStringLiteral("reportsShowDate"), true);
    m_env->set(QStringLiteral("dateFormat"), dateFormat);
    VLJobGroup clients;
    clients.setDisplayName(QStringLiteral("Clients"));
    for (int j = 0; j < 2; ++j) {
        auto job = plainJob(QStringLiteral("Job %1").arg(j + 1), 0, 150);
        // 896:18:10 at 150 an hour: $134,445.42 in one row.
        VLTestTrees::addTask(*job, 896 * 3600 + 18 * 60 + 10, QStringLiteral("The long haul"));
        // The 28th of each month, so that a format with month names has to print the longest of
        // them, with two digits for the day.
        for (int month = 1; month <= 12; ++month) {
            VLTask* task = VLTestTrees::addTask(*job, 3600, QStringLiteral("Month %1").arg(month));
            task->setDate(QDateTime(QDate(2024, month, 28), QTime(12, 0)));
        }
        clients.insertChild(std::move(job), j);
    }
    // These are the faces in use on the machine, not the fixed font of inputs(), so nothing below
    // may count on exact positions.
    const VLReportPageLayout::Inputs real = VLReportPageLayout::Inputs::current();
    VLReportPageLayout layout;
    layout.layout(&clients, page, real);
    QVERIFY(layout.fits());
    const VLReportColumns& c = layout.columns();
    // The description gets what the figures leave over, but not less than its minimum. The date
    // column starts after it and the gap, and the cost ends inside the printable width.
    QVERIFY(c.D >= VLReportColumns::minimumDescription);
    QVERIFY(c.X1 + c.D + c.gap <= c.dateX);
    QVERIFY(c.XR <= layout.geometry().IW);

    QStringList figures;
    int bold = 0;
    for (int p = 1; p <= layout.numberOfPages(); ++p) {
        for (const Item& item : layout.itemsOnPage(p)) {
            using Role = VLReportPageLayout::FontRole;
            // Only items in the two figure fonts are measured; descriptions may wrap, figures may
            // not.
            if (item.kind != Item::Kind::Text || (item.font != Role::Figure && item.font != Role::BoldFigure)) {
                continue;
            }
            const QFont& font = item.font == Role::Figure ? layout.fonts().figure : layout.fonts().boldFigure;
            const qreal advance = QFontMetricsF(font).horizontalAdvance(item.text);
            // A figure is whole when its start and its measured width lie inside the item's box
            // and nothing is clipped; 0.01 absorbs rounding.
            QVERIFY2(
                !item.clip && item.baseline.x() >= item.rect.left() - 0.01 &&
                    item.baseline.x() + advance <= item.rect.right() + 0.01,
                qPrintable(QStringLiteral("%1: %2 wide in %3").arg(item.text).arg(advance).arg(item.rect.width())));
            QVERIFY(item.rect.left() >= c.dateX - 0.01 && item.rect.right() <= c.XR + 0.01);
            figures << item.text;
            bold += item.font == Role::BoldFigure ? 1 : 0;
        }
    }
    QVERIFY(figures.contains(u"896:18:10"));
    // Nine at the least: three headings, then a time and an amount in both subtotals and in the
    // total.
    QVERIFY(bold >= 3 * 3);                   // the headings, two subtotals and the total
    // Each job has 896:18:10 and twelve single hours, which is 908:18:10, and two such jobs make
    // 1816:36:20.
    QVERIFY(figures.contains(u"1816:36:20")); // the total's time

    const QString path = m_dir.filePath(QStringLiteral("figures.pdf"));
    QVERIFY(VLReportPageLayout::writePdf(path, &clients, page, real));
    const QString text = plainSpaces(VLPdfTools::text(path));
    for (const QString& figure : figures) {
        QVERIFY2(text.contains(plainSpaces(figure)), qPrintable(figure));
    }
}

void TestReportPageLayout::paperSizes_data()
{
    QTest::addColumn<QPageLayout>("page");
    QTest::addColumn<bool>("dates");
    QTest::addColumn<int>("pages"); // 0: does not fit
    QTest::addColumn<int>("groupPages");

    const auto paper = [](QPageSize::PageSizeId id, QPageLayout::Orientation orientation) {
        return QPageLayout(QPageSize(id), orientation, QMarginsF(18, 18, 18, 18), QPageLayout::Point);
    };
    QTest::newRow("letter") << paper(QPageSize::Letter, QPageLayout::Portrait) << true << 1 << 2;
    QTest::newRow("letter landscape") << paper(QPageSize::Letter, QPageLayout::Landscape) << true << 1 << 2;
    QTest::newRow("a4") << paper(QPageSize::A4, QPageLayout::Portrait) << true << 1 << 2;
    QTest::newRow("a4 landscape") << paper(QPageSize::A4, QPageLayout::Landscape) << true << 1 << 2;
    QTest::newRow("a5") << paper(QPageSize::A5, QPageLayout::Portrait) << false << 1 << 3;
    QTest::newRow("a5 with dates") << paper(QPageSize::A5, QPageLayout::Portrait) << true << 1 << 3;
    // Turned, A5 is wide enough but short, so even the single job takes two pages.
    QTest::newRow("a5 landscape") << paper(QPageSize::A5, QPageLayout::Landscape) << true << 2 << 5;
    // Too narrow for the columns at their least, or too short for three rows a page.
    QTest::newRow("a6") << paper(QPageSize::A6, QPageLayout::Portrait) << false << 0 << 0;
    QTest::newRow("a6 landscape") << paper(QPageSize::A6, QPageLayout::Landscape) << false << 0 << 0;
    QTest::newRow("90 x 120 points") << QPageLayout(
                                            QPageSize(QSizeF(90, 120), QPageSize::Point, QStringLiteral("tiny")),
                                            QPageLayout::Portrait, QMarginsF(4, 4, 4, 4), QPageLayout::Point)
                                     << false << 0 << 0;
}

// A six-task job and a group of three such jobs on each paper: the pages hold the job names, every description
// and the totals, inside the printable area; a paper too small says so and draws nothing.
void TestReportPageLayout::paperSizes()
{
    QFETCH(QPageLayout, page);
    QFETCH(bool, dates);
    QFETCH(int, pages);
    QFETCH(int, groupPages);
    m_env->set(QStringLiteral("reportsShowDate"), dates);
    m_env->set(QStringLiteral("dateFormat"), 2);
    m_env->set(QStringLiteral("invoiceAddress"), QStringLiteral("Jane Freelance\n12 Harbour Row"));
    VLJobGroup clients;
    clients.setDisplayName(QStringLiteral("Clients"));
    for (int j = 0; j < 3; ++j) {
        auto job = plainJob(QStringLiteral("Client %1").arg(j + 1), 6);
        job->setClientAddress(QStringLiteral("Acme Ltd\n1 Main Street"));
        for (const auto& task : job->tasks()) {
            task->setDate(QDateTime(QDate(2024, 9, 28), QTime(12, 0)));
            // Makes the description long enough to wrap in a narrow column, which the count of
            // whole descriptions further down has to cope with.
            task->setTaskDescription(task->VL_TASK_DESCRIPTION() + QStringLiteral(" with a longer description"));
        }
        clients.insertChild(std::move(job), j);
    }
    const VLJobViewItem* job = clients.childAtIndex(0);

    // The cast gives both entries one type, which the braced list needs. The same checks then run
    // for a single job and for the group, told apart by their pointers.
    for (const VLJobViewItem* item : {job, static_cast<const VLJobViewItem*>(&clients)}) {
        const int expected = item == job ? pages : groupPages;
        VLReportPageLayout layout;
        layout.layout(item, page, inputs());
        const VLReportPageLayout::Geometry& g = layout.geometry();
        const QString path = pdf(item, page, QStringLiteral("paper-%1").arg(item == job ? 1 : 3));
        // On a paper that is too small the layout still reports one page, but an empty one. The
        // needed width or height, or both, exceed the printable area, and the write fails, so
        // pdf() gives an empty path.
        if (expected == 0) {
            QVERIFY(!layout.fits());
            QCOMPARE(layout.numberOfPages(), 1);
            QVERIFY(layout.itemsOnPage(1).empty());
            const QSizeF needed = layout.neededPrintableSize();
            QVERIFY(needed.width() > g.IW || needed.height() > g.IH);
            QVERIFY(path.isEmpty());
            continue;
        }
        QVERIFY(layout.fits());
        QCOMPARE(layout.numberOfPages(), expected);
        QVERIFY(layout.columns().D >= VLReportColumns::minimumDescription);
        // The title keeps clear of the client's address beside it.
        const Item* title = textOn(layout, 1, QStringLiteral("Invoice"));
        QVERIFY(title);
        QVERIFY(title->baseline.x() + QFontMetricsF(layout.fonts().title).horizontalAdvance(title->text) < g.X1);
        QVERIFY(!path.isEmpty());
        QCOMPARE(VLPdfTools::pageCount(path), expected);
        const QString text = VLPdfTools::text(path);
        for (int j = 0; j < (item == job ? 1 : 3); ++j) {
            // The line break makes this the job's own name and not the start of "Client 1 task 1".
            QVERIFY2(text.contains(QStringLiteral("Client %1\n").arg(j + 1)), qPrintable(text));
            for (int t = 1; t <= 6; ++t) {
                // Only the front of the description is looked for, and it has to stand on one
                // line; the rest may wrap.
                QVERIFY2(text.contains(QStringLiteral("Client %1 task %2 with a").arg(j + 1).arg(t)), qPrintable(text));
            }
        }
        // Each description whole, over as many lines as its column needs.
        QCOMPARE(count(text.simplified(), QStringLiteral("longer description")), item == job ? 6 : 18);
        QVERIFY(text.contains(u"Total"));
        QCOMPARE(count(text, QStringLiteral("Sub Total")), item == job ? 0 : 3);
        QCOMPARE(text.contains(u"September 28, 2024"), dates);
        // Nothing leaves the printable area.
        const QRectF printable = page.paintRect(QPageLayout::Point);
        for (const VLPdfTools::Word& word : VLPdfTools::words(path)) {
            // The words and paintRect are both in points from the corner of the paper; half a
            // point is allowed for rounding.
            QVERIFY2(word.xMin >= printable.left() - 0.5 && word.xMax <= printable.right() + 0.5 &&
                         word.yMax <= printable.bottom() + 0.5,
                     qPrintable(QStringLiteral("%1 on page %2").arg(word.text).arg(word.page)));
        }
    }
}

void TestReportPageLayout::logo_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSizeF>("drawn");

    // The picture is scaled to fit a square of 200 points and keeps its proportions: 400 × 100 and
    // 100 × 400 are halved, and 20 × 10 grows tenfold.
    QTest::newRow("wide") << QSize(400, 100) << QSizeF(200, 50);
    QTest::newRow("tall") << QSize(100, 400) << QSizeF(50, 200);
    QTest::newRow("small is enlarged") << QSize(20, 10) << QSizeF(200, 100);
}

void TestReportPageLayout::logo()
{
    QFETCH(QSize, image);
    QFETCH(QSizeF, drawn);
    QImage logo(image, QImage::Format_ARGB32);
    logo.fill(Qt::darkCyan);
    // The folder must be there before the picture is saved, and saving needs Qt's TIFF plugin.
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    const QString file = m_env->applicationFolder() + QStringLiteral("/logo.tiff");
    QVERIFY(logo.save(file, "TIFF"));

    // Forty rows need a second page, on which the logo must not come again.
    auto job = plainJob(QStringLiteral("Acme"), 40);
    VLReportPageLayout layout;
    layout.layout(job.get(), letter(), inputs());
    const Item* found = nullptr;
    for (const Item& item : layout.itemsOnPage(1)) {
        found = item.kind == Item::Kind::Image ? &item : found;
    }
    QVERIFY(found);
    // Its top-right corner at (XR, max(T, 36)); on page 1 only.
    QCOMPARE(found->rect, QRectF(QPointF(540 - drawn.width(), 36), drawn));
    for (const Item& item : layout.itemsOnPage(2)) {
        QVERIFY(item.kind != Item::Kind::Image);
    }

    // A damaged file draws no logo.
    QFile damaged(file);
    // Truncating drops the picture, so what is left is no readable TIFF. loadLogo has to look at
    // the file again and may not give back the earlier picture.
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("II*\0garbage");
    damaged.close();
    QVERIFY(VLReportPageLayout::loadLogo().isNull());
}

void TestReportPageLayout::noItem()
{
    m_env->set(QStringLiteral("invoiceAddress"), QStringLiteral("Me"));
    VLReportPageLayout layout;
    // No item is a valid input: the page keeps its title, sender and headings, and has no total.
    layout.layout(nullptr, letter(), inputs());
    QCOMPARE(layout.numberOfPages(), 1);
    QVERIFY(textOn(layout, 1, QStringLiteral("Invoice")));
    QVERIFY(textOn(layout, 1, QStringLiteral("Me")));
    QVERIFY(textOn(layout, 1, QStringLiteral("Hours")));
    QVERIFY(!textOn(layout, 1, QStringLiteral("Total")));
    QVERIFY(layout.footerText(1).isEmpty());
}

// Text after a tab was dropped by the PDF writer while the screen drew it: the pages hold no tab for any device to
// interpret, and the part after it starts at the next half-inch stop from its box's left edge.
void TestReportPageLayout::tabsReachThePdf()
{
    m_env->set(QStringLiteral("reportsShowNote"), true);
    auto job = plainJob(QStringLiteral("Name\tof the job"), 0);
    job->setClientAddress(QStringLiteral("Client\tStreet 1"));
    VLTask* task = VLTestTrees::addTask(*job, 3600, QStringLiteral("and a tab\there"));
    task->setNote(QStringLiteral("note\t\tafter two"));
    VLReportPageLayout layout;
    layout.layout(job.get(), letter(), inputs());
    for (const Item& item : layout.itemsOnPage(1)) {
        QVERIFY2(!item.text.contains(u'\t'), qPrintable(item.text));
    }
    // The part after a tab is an item of its own and is found under its own text.
    const Item* here = textOn(layout, 1, QStringLiteral("here"));
    QVERIFY(here);
    const qreal tab = QFontMetricsF(inputs().fonts.body).horizontalAdvance(QStringLiteral("and a tab"));
    // Stops lie every 36 points from the box's left edge at 148. A first part 50 points wide, for
    // example, would send the second one to 148 + 72 = 220.
    QCOMPARE(here->baseline.x(), 148 + std::ceil(tab / 36) * 36);
    // The note's box begins at 178. "note" is narrower than 36 points, so the first tab leads to
    // the stop at 36 and the second to the one at 72.
    QCOMPARE(textOn(layout, 1, QStringLiteral("after two"))->baseline.x(), 178.0 + 72);

    const QString path = pdf(job.get(), letter(), QStringLiteral("tabs"));
    const QString text = VLPdfTools::text(path);
    for (const char16_t* part : {u"of the job", u"Street 1", u"here", u"after two"}) {
        QVERIFY2(text.contains(QString::fromUtf16(part)), qPrintable(text));
    }
    // Where the page table puts it: 18 points of unprintable margin to the left of the view.
    bool placed = false;
    for (const VLPdfTools::Word& word : VLPdfTools::words(path)) {
        placed = placed || (word.text == u"here" && std::abs(word.xMin - (18 + here->baseline.x())) < 1);
    }
    QVERIFY(placed);
}

void TestReportPageLayout::unwritablePath()
{
    auto job = plainJob(QStringLiteral("Acme"), 1);
    // The folder in this path does not exist, so the file cannot be opened, and writePdf has to
    // say so by its result.
    QVERIFY(!VLReportPageLayout::writePdf(m_dir.filePath(QStringLiteral("missing/folder/x.pdf")), job.get(), letter(),
                                          inputs()));
}

void TestReportPageLayout::renderedPages_data()
{
    QTest::addColumn<QPageLayout>("page");
    QTest::addColumn<bool>("bigFigures");
    QTest::newRow("letter") << letter() << false;
    QTest::newRow("a4, a 120-hour job") << QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                       QMarginsF(18, 18, 18, 18), QPageLayout::Point)
                                        << true;
    QTest::newRow("a5, a 120-hour job") << QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait,
                                                       QMarginsF(18, 18, 18, 18), QPageLayout::Point)
                                        << true;
}

// A full invoice rendered to PNG by pdftoppm: pages that carry ink where the text is and nothing in the margins.
// With TARNWICK_KEEP_PAGES set to a folder, the PDF and the PNGs are kept there to be looked at.
void TestReportPageLayout::renderedPages()
{
    QFETCH(QPageLayout, page);
    QFETCH(bool, bigFigures);
    m_env->set(QStringLiteral("reportsShowDate"), true);
    m_env->set(QStringLiteral("reportsShowNote"), true);
    m_env->set(QStringLiteral("dateFormat"), 2);
    m_env->set(QStringLiteral("currencyCode"), QStringLiteral("EUR"));
    m_env->set(QStringLiteral("invoiceAddress"), QStringLiteral("Jane Freelance\n12 Harbour Row\nPortsmouth PO1 2AB"));
    QImage logo(QSize(300, 120), QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    {
        // The block ends the painter before the image is saved, since the drawing must be finished
        // by then.
        QPainter p(&logo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(40, 90, 160));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, 300, 120), 24, 24);
    }
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    // The logo is saved before the inputs are taken further down, so that the pages can carry it.
    QVERIFY(logo.save(m_env->applicationFolder() + QStringLiteral("/logo.tiff"), "TIFF"));

    VLJobGroup clients;
    clients.setDisplayName(QStringLiteral("Clients"));
    auto web = plainJob(QStringLiteral("Website relaunch"), 0, 85);
    web->setClientAddress(QStringLiteral("Bakery M\u00fcller GmbH\nHauptstra\u00dfe 5\n10115 Berlin"));
    web->setInvoiceNumber(QStringLiteral("2024-017"));
    web->setInvoiceUsesCurrentDate(false);
    web->setInvoiceDate(QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC));
    // Forty-five tasks with long descriptions are more than one page holds. The days run from 1 to
    // 28 and begin again, which keeps each date valid in February. Every seventh task, starting
    // with the first, has a note.
    for (int i = 0; i < 45; ++i) {
        auto* task = VLTestTrees::addTask(*web, 1800 + i * 97,
                                          QStringLiteral("Design review %1 of the checkout flow, "
                                                         "with \"quotes\" and a longer text that "
                                                         "wraps onto a second line")
                                              .arg(i + 1));
        task->setDate(QDateTime(QDate(2024, 2, 1 + i % 28), QTime(10, 0), Qt::UTC));
        if (i % 7 == 0) {
            task->setNote(QStringLiteral("Call with the client about the colours"));
        }
    }
    clients.insertChild(std::move(web), 0);
    clients.insertChild(plainJob(QStringLiteral("Hosting"), 3, 20), 1);
    if (bigFigures) {
        // 120 hours at 850 an hour: $102,000 in one row, more in the totals.
        auto big = plainJob(QStringLiteral("Platform rebuild"), 0, 850);
        VLTestTrees::addTask(*big, 120 * 3600 + 59, QStringLiteral("Rebuild of the order platform"))
            ->setDate(QDateTime(QDate(2024, 9, 28), QTime(12, 0)));
        VLTestTrees::addTask(*big, 3 * 3600, QStringLiteral("Handover"))
            ->setDate(QDateTime(QDate(2024, 9, 30), QTime(12, 0)));
        // Goes in at the front, so the big figures lead the report and the website job moves to
        // second place.
        clients.insertChild(std::move(big), 0);
    }

    const QByteArray keep = qgetenv("TARNWICK_KEEP_PAGES");
    const QString folder = keep.isEmpty() ? m_dir.path() : QString::fromLocal8Bit(keep);
    // Only the part before the comma names the files: "a4, a 120-hour job" gives "invoice-a4.pdf".
    const QString name = QString::fromLatin1(QTest::currentDataTag()).section(u',', 0, 0);
    const QString path = folder + QStringLiteral("/invoice-%1.pdf").arg(name);
    QVERIFY(VLReportPageLayout::writePdf(path, &clients, page, VLReportPageLayout::Inputs::current()));
    const int pages = VLPdfTools::pageCount(path);
    QVERIFY(pages >= 2);
    const QSize paper = page.fullRectPoints().size();
    for (int p = 1; p <= pages; ++p) {
        const QString png = VLPdfTools::renderPage(path, p, folder + QStringLiteral("/invoice-") + name);
        QVERIFY(!png.isEmpty());
        const QImage image(png);
        // The picture has one pixel for each point of the paper, so the bounds of the loops below
        // are points on the sheet.
        QCOMPARE(image.size(), paper);
        // Ink in the body, none in the unprintable band at the top.
        bool inkInBody = false;
        // One dark pixel is enough and ends both loops. The searched area leaves out 100 points at
        // the top and the bottom and starts 150 from the left, where the descriptions and figures
        // stand.
        for (int y = 100; y < paper.height() - 100 && !inkInBody; ++y) {
            for (int x = 150; x < paper.width() - 60 && !inkInBody; ++x) {
                inkInBody = qGray(image.pixel(x, y)) < 128;
            }
        }
        QVERIFY(inkInBody);
        // The top margin is 18 points. Only 17 rows of pixels are checked, so a soft edge of ink
        // right at the boundary does not count.
        for (int y = 0; y < 17; ++y) {
            for (int x = 0; x < paper.width(); ++x) {
                QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
            }
        }
    }
    if (bigFigures) {
        const QString text = VLPdfTools::text(path);
        // The first is the time of the row itself, 120 hours and 59 seconds; with the three hours
        // of the handover the job's Sub Total is 123:00:59.
        QVERIFY(text.contains(u"120:00:59"));
        QVERIFY(text.contains(u"123:00:59"));
    }
}

// Measuring fonts and drawing pages need a GUI application, so the main without one would not do
// here.
QTEST_MAIN(TestReportPageLayout)
#include "tst_reportpagelayout.moc"
