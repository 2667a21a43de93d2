/*
 * Prices the same eight tasks in four forms, as invoice pages, text summary, CSV and XML, and
 * compares their totals. The first two add up the amounts as printed, the other two the exact
 * ones, and the rates are chosen so that both sums differ in every row. Each row starts with a new
 * settings environment and sets its currency and rounding before any output is made, so that all
 * four forms work under the same settings.
 */
#include "VLJob.h"
#include "VLJobGroup.h"
#include "VLReportPageLayout.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QGuiApplication>
#include <QPageSize>
#include <QTest>
#include <QUrl>

using Item = VLReportPageLayout::Item;

namespace {
QPageLayout letter()
{
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                       QPageLayout::Point);
}

// Four tasks of 899 seconds at `rate`: rounded up to a quarter hour or not, each costs a little more than its printed
// amount, so that four unrounded costs add up to more than the four printed ones.
std::unique_ptr<VLJob> job(const QString& name, double rate)
{
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(name);
    job->setHourlyRate(rate);
    // The invoice date is neither today's nor a set one, so the pages are the same on any day.
    job->setInvoiceUsesCurrentDate(false);
    job->setInvoiceDate(QDateTime());
    for (int i = 0; i < 4; ++i) {
        VLTestTrees::addTask(*job, 899, name + QStringLiteral(" task ") + QString::number(i + 1));
    }
    return job;
}

std::unique_ptr<VLJobGroup> clients(double rate)
{
    auto group = std::make_unique<VLJobGroup>();
    group->setDisplayName(QStringLiteral("Clients"));
    group->insertChild(job(QStringLiteral("Alpha"), rate), 0);
    group->insertChild(job(QStringLiteral("Beta"), rate), 1);
    return group;
}

// The amounts in the Cost column, top to bottom, of every page.
QStringList costColumn(const VLReportPageLayout& layout)
{
    QStringList costs;
    for (int page = 1; page <= layout.numberOfPages(); ++page) {
        const auto items = layout.itemsOnPage(page);
        // The column is found by its right edge: the first pass takes the furthest right end of a
        // text on the page, the second collects the texts that end there and leaves out the
        // heading. This holds only while no other text reaches as far right. A page without text
        // adds nothing.
        qreal right = 0;
        for (const Item& item : items) {
            if (item.kind == Item::Kind::Text) {
                right = std::max(right, item.rect.right());
            }
        }
        for (const Item& item : items) {
            if (item.kind == Item::Kind::Text && qFuzzyCompare(item.rect.right(), right) && item.text != u"Cost") {
                costs << item.text;
            }
        }
    }
    return costs;
}
} // namespace

// Totals of money on invoices and in the text summary are the sums of the amounts as printed; the CSV and XML keep
// the sums of the unrounded amounts.
class TestPrintedTotals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected texts have "." for decimals and "," for thousands, as in "¥1,004", whatever the
    // machine's own locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init();
    void cleanup() { m_env.reset(); }

    void totalsAddUpTheRows_data();
    void totalsAddUpTheRows();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestPrintedTotals::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_env->set(QStringLiteral("reportsShowSeconds"), true);
    m_env->set(QStringLiteral("reportsShowDate"), false);
    m_env->set(QStringLiteral("reportsShowNote"), false);
    // With this quarter hour, 899 seconds go up to 900 where the row has rounding on.
    m_env->set(QStringLiteral("roundAmount"), 15);
}

void TestPrintedTotals::totalsAddUpTheRows_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("rounded");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("jobTotal");
    QTest::addColumn<QString>("groupTotal");
    QTest::addColumn<QString>("csvJobTotal"); // the unrounded sums
    QTest::addColumn<QString>("csvGroupTotal");

    // Rounded up, each row costs 2.5075 (or 250.75 yen); unrounded, 2.50473 (250.473 yen).
    QTest::newRow("cents, rounding on") << QString() << 10.03 << true << u"$2.51"_qs << u"$10.04"_qs << u"$20.08"_qs
                                        << u"$10.03"_qs << u"$20.06"_qs;
    // Here 899 / 3600 × 10.03 is about 2.5047, printed as 2.50. Four printed rows make 10.00 and
    // eight make 20.00, while the exact sums, about 10.019 and 20.038, show as 10.02 and 20.04.
    QTest::newRow("cents, rounding off") << QString() << 10.03 << false << u"$2.50"_qs << u"$10.00"_qs << u"$20.00"_qs
                                         << u"$10.02"_qs << u"$20.04"_qs;
    QTest::newRow("euro cents") << u"EUR"_qs << 10.03 << true << u"€2.51"_qs << u"€10.04"_qs << u"€20.08"_qs
                                << u"€10.03"_qs << u"€20.06"_qs;
    // Yen are printed without decimals: 250.75 becomes 251, four of those make 1,004, and the
    // exact sum is 1,003.
    QTest::newRow("yen, rounding on") << u"JPY"_qs << 1003.0 << true << u"¥251"_qs << u"¥1,004"_qs << u"¥2,008"_qs
                                      << u"¥1,003"_qs << u"¥2,006"_qs;
    QTest::newRow("yen, rounding off") << u"JPY"_qs << 1003.0 << false << u"¥250"_qs << u"¥1,000"_qs << u"¥2,000"_qs
                                       << u"¥1,002"_qs << u"¥2,004"_qs;
}

void TestPrintedTotals::totalsAddUpTheRows()
{
    QFETCH(QString, code);
    QFETCH(double, rate);
    QFETCH(bool, rounded);
    QFETCH(QString, row);
    QFETCH(QString, jobTotal);
    QFETCH(QString, groupTotal);
    QFETCH(QString, csvJobTotal);
    QFETCH(QString, csvGroupTotal);
    m_env->set(QStringLiteral("currencyCode"), code);
    m_env->set(QStringLiteral("roundReportTimes"), rounded);
    const auto group = clients(rate);
    const VLJobViewItem& alpha = *group->childAtIndex(0);

    // The invoice: each row, each job's Sub Total, the Total.
    VLReportPageLayout::Inputs inputs = VLReportPageLayout::Inputs::current();
    inputs.fonts = VLReportPageLayout::Fonts::fallback(QFont(QStringLiteral("DejaVu Sans")));
    VLReportPageLayout layout;
    layout.layout(group.get(), letter(), inputs);
    QCOMPARE(costColumn(layout), (QStringList{row, row, row, row, jobTotal, row, row, row, row, jobTotal, groupTotal}));
    // The same layout object is filled again. A single job has no Sub Total, so its sum appears
    // once, as the Total.
    layout.layout(&alpha, letter(), inputs);
    QCOMPARE(costColumn(layout), (QStringList{row, row, row, row, jobTotal}));

    // The text summary prints the same totals.
    const QString label = code.isEmpty() ? u"Total Cost: "_qs : u"Total Cost (%1): "_qs.arg(code);
    const QString text = group->textSummaryWithIndent(0);
    // The two jobs inside the group are indented by a tab; the group's own total has none and
    // comes last.
    QCOMPARE(text.count(u"\n\t"_qs + label + jobTotal + u"\n\n"_qs), 2);
    QVERIFY2(text.endsWith(u"\n"_qs + label + groupTotal + u"\n\n"_qs), qPrintable(text));
    QVERIFY(alpha.textSummaryWithIndent(0).endsWith(u"\n"_qs + label + jobTotal + u"\n\n"_qs));

    // The CSV and XML keep their unrounded sums.
    const QString csv = group->csvRepresentation();
    // The leading line break ties the match to the first field of a line, where the cost stands.
    QCOMPARE(csv.count(u"\n\""_qs + row + u"\","_qs), 8);
    QCOMPARE(csv.count(u"\n\""_qs + csvJobTotal + u"\",\""_qs), 2);
    QVERIFY2(csv.contains(u"\n\""_qs + csvGroupTotal + u"\",\""_qs), qPrintable(csv));
    const QString xml = group->XMLDescriptionWithIndent(0);
    QVERIFY(xml.startsWith(u"<jobGroup>\n\t<name>Clients</name>\n\t<totalTime>"_qs));
    // The XML holds amounts percent-encoded except for "$", "," and ".", so "€10.03" reads
    // "%E2%82%AC10.03".
    QVERIFY(xml.contains(u"</totalTime>\n\t<cost>"_qs +
                         QString::fromLatin1(QUrl::toPercentEncoding(csvGroupTotal, "$,.")) + u"</cost>\n"_qs));
    QCOMPARE(xml.count(u"<cost>"_qs + QString::fromLatin1(QUrl::toPercentEncoding(csvJobTotal, "$,.")) + u"</cost>"_qs),
             2);
}

// Laying out pages measures fonts, which needs a GUI application.
QTEST_MAIN(TestPrintedTotals)
#include "tst_printedtotals.moc"
