/*
 * Checks the invoice preview at three levels: the pure placement arithmetic, the live widgets
 * inside a scroll area, and the page count and last row against a PDF written from the same job. A
 * Preview wires up the desk, the page view and the navigation controls; handing it a job lays out
 * the pages and fills the page field. Page setup and application font are shared state that
 * affects the layout, so init sets both again before each row, and the expected page counts depend
 * on them.
 */
#include "VLJob.h"
#include "VLPDFReportBgView.h"
#include "VLPDFReportView.h"
#include "VLPageSetup.h"
#include "VLPdfTools.h"
#include "VLReportPageLayout.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QApplication>
#include <QLineEdit>
#include <QPageSize>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {
// Letter is 612 x 792 points. Margins of 18 on each side leave a printable area of 576 x 756, the
// numbers used in the placement tests.
QPageLayout letter()
{
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                       QPageLayout::Point);
}

std::unique_ptr<VLJob> jobWithTasks(int count)
{
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(QStringLiteral("Acme"));
    job->setHourlyRate(50);
    // Together with the null date below, this keeps the day of the run out of the job, so the
    // layout is repeatable.
    job->setInvoiceUsesCurrentDate(false);
    job->setInvoiceDate(QDateTime());
    for (int i = 0; i < count; ++i) {
        // Names count from 1, so the last row is called "Task" plus the count, which
        // previewAndPdfAgree searches for.
        VLTestTrees::addTask(*job, 3600, QStringLiteral("Task %1").arg(i + 1));
    }
    return job;
}

// The invoice preview as the reports window holds it: the desk in a scroll area, the page view on it, and the page
// field between the previous and next buttons.
struct Preview
{
    Preview()
    {
        // Without a frame and scroll bars the visible area equals the size given to the scroll
        // area, so the expected positions can be computed exactly.
        scrollArea.setFrameShape(QFrame::NoFrame);
        scrollArea.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Desk and view are created with parents, and Qt deletes them along with the scroll area;
        // the struct must not delete them itself.
        desk = new VLPDFReportBgView(&scrollArea);
        view = new VLPDFReportView(desk);
        // The controls are connected before a job is set, so that setJobItem can already fill the
        // field and enable the buttons.
        view->setNavigation(&field, &previous, &next);
    }
    QScrollArea scrollArea;
    VLPDFReportBgView* desk;
    VLPDFReportView* view;
    QLineEdit field;
    QToolButton previous;
    QToolButton next;
};
} // namespace

// The invoice preview: the desk's placement of the sheet and the page view, page navigation with the buttons and
// the field, and the page count against the PDF of the same report.
class TestReportPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { m_env.reset(); }

    void placement_data();
    void placement();
    void deskInItsScrollArea();
    void navigation_data();
    void navigation();
    void typedPageNumbers_data();
    void typedPageNumbers();
    void fewerPagesClampTheShownPage();
    void previewAndPdfAgree_data();
    void previewAndPdfAgree();
    void lookAtThePreview();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
    // One folder serves the whole run and is removed with the test object.
    QTemporaryDir m_dir;
};

void TestReportPreview::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    m_env->set(QStringLiteral("reportsShowDate"), false);
    // Undoes the layouts that other tests put into the shared page setup, such as A4 landscape.
    VLPageSetup::setSharedPageLayout(letter());
    // Text size decides how many rows fit on a page, so the counts of one page for 5 tasks and
    // three for 70 hold for this font.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
}

void TestReportPreview::placement_data()
{
    QTest::addColumn<QSizeF>("visible");
    QTest::addColumn<QSize>("desk");
    QTest::addColumn<QPointF>("sheet");
    QTest::addColumn<QPoint>("pageView");

    // The desk is at least the sheet plus 10 on each side, here 792 + 20 = 812 high. The sheet is
    // centred at (800 - 612) / 2 = 94, and the page view starts 18 further in, at 112.
    QTest::newRow("letter in 800 x 600") << QSizeF(800, 600) << QSize(800, 812) << QPointF(94, 10) << QPoint(112, 28);
    QTest::newRow("room on every side") << QSizeF(1000, 1000) << QSize(1000, 1000) << QPointF(194, 104)
                                        << QPoint(212, 122);
    QTest::newRow("narrower than the sheet")
        << QSizeF(300, 300) << QSize(632, 812) << QPointF(10, 10) << QPoint(28, 28);
    // The sheet keeps its half points, but the page view needs whole pixels: 94.5 + 18 = 112.5
    // becomes 112, and 53.5 + 18 = 71.5 becomes 71.
    QTest::newRow("odd sizes truncate") << QSizeF(801, 899) << QSize(801, 899) << QPointF(94.5, 53.5)
                                        << QPoint(112, 71);
}

void TestReportPreview::placement()
{
    QFETCH(QSizeF, visible);
    QFETCH(QSize, desk);
    QFETCH(QPointF, sheet);
    QFETCH(QPoint, pageView);
    const auto p = VLPDFReportBgView::placement(visible, QSizeF(612, 792), QRectF(18, 18, 576, 756));
    QCOMPARE(p.deskSize, desk);
    QCOMPARE(p.sheetOffset, sheet);
    QCOMPARE(p.pageViewOrigin, pageView);
}

void TestReportPreview::deskInItsScrollArea()
{
    Preview preview;
    auto job = jobWithTasks(3);
    preview.view->setJobItem(job.get());
    preview.desk->setPageSize(QSizeF(612, 792));
    preview.scrollArea.resize(800, 600);
    preview.scrollArea.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview.scrollArea));
    QCOMPARE(preview.desk->size(), QSize(800, 812));
    QCOMPARE(preview.desk->sheetRect(), QRectF(94, 10, 612, 792));
    // The page view is the printable area, where it lies on the sheet.
    QCOMPARE(preview.view->geometry(), QRect(112, 28, 576, 756));

    // The window grows: the sheet stays centred.
    preview.scrollArea.resize(1000, 1000);
    // The resize reaches the desk through the scroll area's events, so it is polled; the view is
    // then compared directly.
    QTRY_COMPARE(preview.desk->size(), QSize(1000, 1000));
    QCOMPARE(preview.view->pos(), QPoint(212, 122));

    // A page setup of A4 landscape: a new sheet and a new printable area.
    VLPageSetup::setSharedPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(30, 30, 30, 30), QPageLayout::Point));
    preview.view->relayout();
    // The desk takes the full sheet, while the view takes the area inside the margins. Both have
    // to be told of a new page setup.
    preview.desk->setPageSize(VLPageSetup::sharedPageLayout().fullRectPoints().size());
    QCOMPARE(preview.view->size(), QSize(842 - 60, 595 - 60));
    // Horizontally (1000 - 842) / 2 = 79; vertically (1000 - 595) / 2 = 202.5, expected here as
    // 202.
    QCOMPARE(preview.desk->sheetRect(), QRectF(79, 202, 842, 595));
}

void TestReportPreview::navigation_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("pages");
    QTest::newRow("one page") << 5 << 1;
    QTest::newRow("three pages") << 70 << 3;
}

void TestReportPreview::navigation()
{
    QFETCH(int, tasks);
    QFETCH(int, pages);
    Preview preview;
    auto job = jobWithTasks(tasks);
    preview.view->setJobItem(job.get());
    QCOMPARE(preview.view->numberOfPages(), pages);
    QCOMPARE(preview.view->knowsPageRange(), std::make_pair(1, pages));
    QCOMPARE(preview.field.text(), QStringLiteral("1"));
    // A single page leaves nothing to navigate, so the field is disabled along with both buttons.
    if (pages == 1) {
        QVERIFY(!preview.field.isEnabled());
        QVERIFY(!preview.previous.isEnabled());
        QVERIFY(!preview.next.isEnabled());
        return;
    }
    preview.scrollArea.show();
    // Page 1 of 3: only next; page 2: both; page 3: only previous.
    const auto states = [&](bool prev, bool next) {
        // The field is part of the condition because it must stay usable on each page of a longer
        // report.
        return preview.field.isEnabled() && preview.previous.isEnabled() == prev && preview.next.isEnabled() == next;
    };
    QVERIFY(states(false, true));
    QTest::mouseClick(&preview.next, Qt::LeftButton);
    QCOMPARE(preview.view->displayPageNumber(), 2);
    QCOMPARE(preview.field.text(), QStringLiteral("2"));
    QVERIFY(states(true, true));
    QTest::mouseClick(&preview.next, Qt::LeftButton);
    QCOMPARE(preview.view->displayPageNumber(), 3);
    QVERIFY(states(true, false));
    QTest::mouseClick(&preview.previous, Qt::LeftButton);
    QCOMPARE(preview.view->displayPageNumber(), 2);
    QVERIFY(states(true, true));
}

void TestReportPreview::typedPageNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("shown");
    // Out-of-range numbers are clamped, not refused: values below 1 show page 1, and 99 shows the
    // last page, 3.
    QTest::newRow("zero") << u"0"_qs << 1;
    QTest::newRow("negative") << u"-4"_qs << 1;
    QTest::newRow("beyond the last") << u"99"_qs << 3;
    QTest::newRow("a page") << u"2"_qs << 2;
}

void TestReportPreview::typedPageNumbers()
{
    QFETCH(QString, typed);
    QFETCH(int, shown);
    Preview preview;
    auto job = jobWithTasks(70);
    preview.view->setJobItem(job.get());
    preview.scrollArea.show();
    // Selects the 1 already in the field so that typing replaces it. Otherwise 2 would be added to
    // it, and 12 or 21 would clamp to page 3.
    preview.field.selectAll();
    QTest::keyClicks(&preview.field, typed);
    QTest::keyClick(&preview.field, Qt::Key_Return);
    QCOMPARE(preview.view->displayPageNumber(), shown);
    QCOMPARE(preview.field.text(), QString::number(shown));
}

void TestReportPreview::fewerPagesClampTheShownPage()
{
    Preview preview;
    auto job = jobWithTasks(70);
    preview.view->setJobItem(job.get());
    preview.view->setDisplayPageNumber(3);
    // The same job, now with far fewer tasks: the next pass finds one page, and the preview shows it.
    std::vector<int> extra;
    for (int i = 1; i < 70; ++i) {
        // Indices 1 to 69 are removed in one call, which leaves only the first task.
        extra.push_back(i);
    }
    job->removeTasks(extra);
    preview.view->relayout();
    QCOMPARE(preview.view->numberOfPages(), 1);
    // The shown page was 3 and has to come down with the count, or the view would point at a page
    // that is gone.
    QCOMPARE(preview.view->displayPageNumber(), 1);
    QCOMPARE(preview.field.text(), QStringLiteral("1"));
    QVERIFY(!preview.next.isEnabled());
}

void TestReportPreview::previewAndPdfAgree_data()
{
    QTest::addColumn<QPageLayout>("page");
    QTest::addColumn<int>("tasks");
    QTest::newRow("letter") << letter() << 120;
    QTest::newRow("a4 landscape") << QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                                 QMarginsF(20, 20, 20, 20), QPageLayout::Point)
                                  << 120;
    QTest::newRow("a5") << QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                       QPageLayout::Point)
                        << 60;
}

void TestReportPreview::previewAndPdfAgree()
{
    QFETCH(QPageLayout, page);
    QFETCH(int, tasks);
    // The preview takes its layout from the shared setup, while writePdf gets the same page as an
    // argument. It is set before the job, so the first pass already uses it.
    VLPageSetup::setSharedPageLayout(page);
    Preview preview;
    auto job = jobWithTasks(tasks);
    preview.view->setJobItem(job.get());
    // The row's tag names the file, so the rows do not overwrite each other's PDF.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".pdf"));
    QVERIFY(VLReportPageLayout::writePdf(path, job.get(), page, VLReportPageLayout::Inputs::current()));
    QCOMPARE(VLPdfTools::pageCount(path), preview.view->numberOfPages());
    // The same lines on the same pages: the last task's row sits on the last page of both.
    const int last = preview.view->numberOfPages();
    // Equal page counts alone would not reveal rows breaking at different places, so the last row
    // is looked up on the last page, first in the PDF and then in the preview's items.
    QVERIFY(VLPdfTools::text(path, last, last).contains(QStringLiteral("Task %1").arg(tasks)));
    bool onLast = false;
    for (const auto& item : preview.view->pageLayout().itemsOnPage(last)) {
        onLast = onLast || item.text == QStringLiteral("Task %1").arg(tasks);
    }
    QVERIFY(onLast);
}

// The desk with page 2 of an invoice, grabbed to PNG: grey around, white sheet, black text on it. With
// TARNWICK_KEEP_PAGES set to a folder the picture is kept there to be looked at.
void TestReportPreview::lookAtThePreview()
{
    Preview preview;
    auto job = jobWithTasks(70);
    job->setClientAddress(QStringLiteral("Acme Ltd\n1 Main Street"));
    preview.view->setJobItem(job.get());
    preview.desk->setPageSize(QSizeF(612, 792));
    preview.scrollArea.resize(700, 850);
    preview.scrollArea.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview.scrollArea));
    QTest::mouseClick(&preview.next, Qt::LeftButton);
    const QImage image = preview.desk->grab().toImage();
    const QByteArray keep = qgetenv("TARNWICK_KEEP_PAGES");
    if (!keep.isEmpty()) {
        image.save(QString::fromLocal8Bit(keep) + QStringLiteral("/preview.png"));
    }
    // 0.7 of 255 is 178.5, so either way of rounding is accepted.
    QVERIFY(std::abs(qGray(image.pixel(3, 3)) - 178) <= 1); // the desk, white 0.7
    const QRect sheet = preview.desk->sheetRect().toRect();
    // Five pixels in is still within the 18-point margin, where no text can fall.
    QCOMPARE(image.pixel(sheet.left() + 5, sheet.top() + 5), qRgb(255, 255, 255));
    // The shadow darkens the desk just below the sheet.
    QVERIFY(qGray(image.pixel(sheet.center().x(), sheet.bottom() + 3)) < 175);
    bool ink = false;
    // Scans a band of the sheet below its top and stops at the first dark pixel. Finding one
    // proves that page 2 was drawn, without tying the test to exact glyph positions.
    for (int y = sheet.top() + 100; y < sheet.top() + 300 && !ink; ++y) {
        for (int x = sheet.left() + 150; x < sheet.right() && !ink; ++x) {
            ink = qGray(image.pixel(x, y)) < 100;
        }
    }
    QVERIFY(ink);
}

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
