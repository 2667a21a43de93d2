#include "KRTitleBoxView.h"
#include "VLJobs.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLViewProbes.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QTest>
#include <QVBoxLayout>

using namespace VLTestTrees;

namespace {
// Rows of the two text lines in widget coordinates: the name's box ends 24 points above the bottom edge, the total's
// 8 points above it.
QRect nameBand(int width)
{
    return {0, 0, width, 23};
}

QRect totalBand(int width)
{
    return {0, 23, width, 23};
}

int textWidth(const KRTitleBoxView& view, const QString& text)
{
    return int(QFontMetricsF(view.textFont()).horizontalAdvance(text));
}

// The row just above the baseline of a line whose text box has its bottom `y` points above the bottom edge: where
// glyphs without descenders end.
int lastInkRow(const KRTitleBoxView& view, int y)
{
    return qRound(KRTitleBoxView::kHeight - y - QFontMetricsF(view.textFont()).descent()) - 1;
}

enum class Shown
{
    Nothing,
    JobWithTasks,
    JobWithoutTasks,
    Group,
    FractionalTotal,
    HalfSecond,
    PastTheEnd,
    ActiveJob
};
} // namespace

Q_DECLARE_METATYPE(Shown)

class TitleBoxTest : public QObject
{
    Q_OBJECT

private:
    // Clients > [Acme (Planning 90 s, Calls 30 s), Globex (Research 3600 s)], Solo (no tasks), Billing (5400.4 s),
    // Rounding (5400.5 s), Ticker (one task with a long description).
    void buildTree()
    {
        auto root = std::make_unique<VLJobGroup>(-1);
        m_clients = addGroup(*root, u"Clients"_qs, true);
        m_acme = addJob(*m_clients, u"Acme"_qs);
        addTask(*m_acme, 90, u"Planning"_qs);
        addTask(*m_acme, 30, u"Calls"_qs);
        addTask(*addJob(*m_clients, u"Globex"_qs), 3600, u"Research"_qs);
        m_solo = addJob(*root, u"Solo"_qs);
        m_billing = addJob(*root, u"Billing"_qs);
        addTask(*m_billing, 5400.4, u"Invoices"_qs);
        m_rounding = addJob(*root, u"Rounding"_qs);
        addTask(*m_rounding, 5400.5, u"Half"_qs);
        m_ticker = addJob(*root, u"Ticker"_qs);
        addTask(*m_ticker, 60, u"A description long enough that it never fits into the narrow strip"_qs);
        m_jobs.setRoot(std::move(root));
    }

    void show(Shown shown)
    {
        m_jobs.setActiveJobJob(nullptr);
        m_jobs.setCurrentJob(nullptr);
        m_jobs.setCurrentJobGroup(nullptr);
        switch (shown) {
        case Shown::Nothing:
            break;
        case Shown::JobWithTasks:
            m_acme->setSelectedTask(1);
            m_jobs.setCurrentJob(m_acme);
            break;
        case Shown::JobWithoutTasks:
            m_jobs.setCurrentJob(m_solo);
            break;
        case Shown::Group:
            m_jobs.setCurrentJobGroup(m_clients);
            break;
        case Shown::FractionalTotal:
            m_jobs.setCurrentJob(m_billing);
            break;
        case Shown::HalfSecond:
            m_jobs.setCurrentJob(m_rounding);
            break;
        case Shown::PastTheEnd:
            m_acme->setSelectedTask(2);
            m_jobs.setCurrentJob(m_acme);
            break;
        case Shown::ActiveJob:
            // Timing Billing while Acme is selected (and a group too).
            m_acme->setSelectedTask(0);
            m_jobs.setCurrentJob(m_acme);
            m_jobs.setCurrentJobGroup(m_clients);
            m_jobs.setActiveJobJob(m_billing);
            break;
        }
    }

    // A shown strip of the given width timing the ticker job, painted once.
    void showTicker(KRTitleBoxView& view, int width)
    {
        m_jobs.setCurrentJob(m_ticker);
        view.setJobs(&m_jobs);
        view.resize(width, KRTitleBoxView::kHeight);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.hasScrollTimer());
    }

    VLTestEnvironment m_environment;
    VLJobs m_jobs;
    VLJobGroup* m_clients = nullptr;
    VLJob* m_acme = nullptr;
    VLJob* m_solo = nullptr;
    VLJob* m_billing = nullptr;
    VLJob* m_rounding = nullptr;
    VLJob* m_ticker = nullptr;

private Q_SLOTS:
    void init() { buildTree(); }

    // A screen reader reads the strip as a label: the name line, and the total as its description, both as they
    // are at the moment it asks.
    void readByAScreenReader()
    {
        show(Shown::JobWithTasks);
        KRTitleBoxView view;
        view.setJobs(&m_jobs);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&view);
        QCOMPARE(reader->role(), QAccessible::StaticText);
        QCOMPARE(reader->text(QAccessible::Name), u"Acme - Calls"_qs);
        QCOMPARE(reader->text(QAccessible::Description), u"Total Time: 00:02:00"_qs);
        m_acme->taskAtIndex(1)->addSecondsToTime(5);
        m_acme->setDisplayName(u"Acme Ltd"_qs);
        QCOMPARE(reader->text(QAccessible::Name), u"Acme Ltd - Calls"_qs);
        QCOMPARE(reader->text(QAccessible::Description), u"Total Time: 00:02:05"_qs);
        m_jobs.setCurrentJob(nullptr);
        QCOMPARE(reader->text(QAccessible::Name), u"No job selected"_qs);
    }

    void emptyStateShowsTheLogoCentred_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("withJobs");
        QTest::newRow("even width, nothing selected") << 400 << true;
        QTest::newRow("odd width, nothing selected") << 401 << true;
        QTest::newRow("no job tree yet") << 300 << false;
    }

    void emptyStateShowsTheLogoCentred()
    {
        QFETCH(int, width);
        QFETCH(bool, withJobs);
        show(Shown::Nothing);
        KRTitleBoxView view;
        if (withJobs) {
            view.setJobs(&m_jobs);
        }
        view.resize(width, KRTitleBoxView::kHeight);
        const QImage image = VLViewProbes::render(view, QStringLiteral("titlebox-empty-%1").arg(width));

        QVERIFY(view.nameText().isEmpty());
        QVERIFY(view.totalText().isEmpty());
        // The logo is 28 × 28 with its bottom 8 points above the bottom edge, its left at (width − 28) ÷ 2; its disc
        // (26 across) is the darkest thing in it. Nothing else is drawn.
        const QRect logo = VLViewProbes::inkBounds(image, image.rect());
        const int left = (width - 28) / 2;
        const QRect expected(left + 1, KRTitleBoxView::kHeight - 8 - 28 + 1, 26, 26);
        QVERIFY2(qAbs(logo.left() - expected.left()) <= 1 && qAbs(logo.right() - expected.right()) <= 1 &&
                     qAbs(logo.top() - expected.top()) <= 1 && qAbs(logo.bottom() - expected.bottom()) <= 1,
                 qPrintable(QStringLiteral("logo ink at %1,%2 %3x%4")
                                .arg(logo.x())
                                .arg(logo.y())
                                .arg(logo.width())
                                .arg(logo.height())));
        QVERIFY(!view.hasScrollTimer());
    }

    void shownTexts_data()
    {
        QTest::addColumn<Shown>("shown");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("total");
        QTest::newRow("job with tasks") << Shown::JobWithTasks << u"Acme - Calls"_qs << u"Total Time: 00:02:00"_qs;
        QTest::newRow("job without tasks") << Shown::JobWithoutTasks << u"Solo"_qs << u"Total Time: 00:00:00"_qs;
        QTest::newRow("group: the total of its jobs") << Shown::Group << u"Clients"_qs << u"Total Time: 01:02:00"_qs;
        QTest::newRow("5400.4 s") << Shown::FractionalTotal << u"Billing - Invoices"_qs << u"Total Time: 01:30:00"_qs;
        QTest::newRow("halves round away from zero")
            << Shown::HalfSecond << u"Rounding - Half"_qs << u"Total Time: 01:30:01"_qs;
        QTest::newRow("selected task past the end: the job alone")
            << Shown::PastTheEnd << u"Acme"_qs << u"Total Time: 00:02:00"_qs;
        QTest::newRow("the timed job before the selection")
            << Shown::ActiveJob << u"Billing - Invoices"_qs << u"Total Time: 01:30:00"_qs;
    }

    void shownTexts()
    {
        QFETCH(Shown, shown);
        QFETCH(QString, name);
        QFETCH(QString, total);
        show(shown);
        KRTitleBoxView view;
        view.setJobs(&m_jobs);
        const int width = 401;
        view.resize(width, KRTitleBoxView::kHeight);
        const QImage image =
            VLViewProbes::render(view, QStringLiteral("titlebox-%1").arg(QString::fromLatin1(QTest::currentDataTag())));

        QCOMPARE(view.nameText(), name);
        QCOMPARE(view.totalText(), total);
        QVERIFY(!view.hasScrollTimer());
        QCOMPARE(view.maxScroll(), textWidth(view, name) + KRTitleBoxView::kScrollGap);

        // Both lines centred (the advance box and the ink differ by the side bearings, a point at most), the name on
        // the upper line, the total on the lower one.
        const QRect nameInk = VLViewProbes::inkBounds(image, nameBand(width));
        const QRect totalInk = VLViewProbes::inkBounds(image, totalBand(width));
        QVERIFY(!nameInk.isNull());
        QVERIFY(!totalInk.isNull());
        const qreal middle = (width - 1) / 2.0;
        QVERIFY2(qAbs((nameInk.left() + nameInk.right()) / 2.0 - middle) <= 1.5,
                 qPrintable(QStringLiteral("name ink %1..%2").arg(nameInk.left()).arg(nameInk.right())));
        QVERIFY2(qAbs((totalInk.left() + totalInk.right()) / 2.0 - middle) <= 1.5,
                 qPrintable(QStringLiteral("total ink %1..%2").arg(totalInk.left()).arg(totalInk.right())));
        QVERIFY(qAbs(nameInk.width() - textWidth(view, name)) <= 2);
        // "Total Time: 01:30:00" has no descenders: its ink ends on the baseline.
        QVERIFY2(qAbs(totalInk.bottom() - lastInkRow(view, KRTitleBoxView::kTotalLineY)) <= 1,
                 qPrintable(QString::number(totalInk.bottom())));
        QVERIFY(nameInk.bottom() <= lastInkRow(view, KRTitleBoxView::kNameLineY) + 4);
        QVERIFY(nameInk.bottom() < totalInk.top());
    }

    void fitsAtTheClipWidth_data()
    {
        QTest::addColumn<int>("spare");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("exactly the clip width") << 0 << false;
        QTest::newRow("one point wider") << -1 << true;
        QTest::newRow("room to spare") << 50 << false;
    }

    void fitsAtTheClipWidth()
    {
        QFETCH(int, spare);
        QFETCH(bool, scrolls);
        show(Shown::JobWithTasks);
        KRTitleBoxView view;
        view.setJobs(&m_jobs);
        const int nameW = textWidth(view, view.nameText());
        view.resize(nameW + 2 * KRTitleBoxView::kClipInset + spare, KRTitleBoxView::kHeight);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.maxScroll(), nameW + KRTitleBoxView::kScrollGap);
        QCOMPARE(view.hasScrollTimer(), scrolls);
        QCOMPARE(view.isScrollTimerRunning(), scrolls);
    }

    void longNameScrolls()
    {
        KRTitleBoxView view;
        const int width = 300;
        showTicker(view, width);
        view.hide(); // the steps are taken by hand here
        const int maxScroll = view.maxScroll();
        QCOMPARE(maxScroll, textWidth(view, view.nameText()) + KRTitleBoxView::kScrollGap);
        // The second copy starts just inside the clip, the first outside it to the right.
        QCOMPARE(view.currentScroll(), maxScroll + KRTitleBoxView::kClipInset);
        const QRect band = nameBand(width);
        const QImage start = VLViewProbes::render(view, QStringLiteral("titlebox-scroll-start"));
        const QRect startInk = VLViewProbes::inkBounds(start, band);
        QVERIFY(startInk.left() >= KRTitleBoxView::kClipInset && startInk.left() <= KRTitleBoxView::kClipInset + 2);
        QVERIFY(startInk.right() < width - KRTitleBoxView::kClipInset);

        // One step moves the whole line one point left, nothing else changes. (Compared over the stretched centre
        // piece, whose ground is the same in every column.)
        view.updateScrollPosition();
        QCOMPARE(view.currentScroll(), maxScroll + KRTitleBoxView::kClipInset - 1);
        const QImage next = VLViewProbes::render(view);
        for (int y = band.top(); y <= band.bottom(); ++y) {
            for (int x = KRTitleBoxView::kCapWidth; x < width - KRTitleBoxView::kCapWidth - 1; ++x) {
                QVERIFY2(next.pixel(x, y) == start.pixel(x + 1, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
        QCOMPARE(VLViewProbes::render(view).copy(totalBand(width)), start.copy(totalBand(width)));

        // Two copies, 40 points apart: with the first at x = 100, the second ends at 100 − 40.
        while (view.currentScroll() != 100) {
            view.updateScrollPosition();
        }
        const QImage both = VLViewProbes::render(view, QStringLiteral("titlebox-scroll-two-copies"));
        QVERIFY(!VLViewProbes::inkBounds(both, QRect(0, 0, 60, band.height())).isNull());
        QVERIFY(!VLViewProbes::inkBounds(both, QRect(100, 0, 10, band.height())).isNull());
        QVERIFY(VLViewProbes::inkBounds(both, QRect(62, 0, 36, band.height())).isNull());

        // Below 0 the position wraps to maxScroll, where the other copy stood: no visible jump.
        while (view.currentScroll() != 0) {
            view.updateScrollPosition();
        }
        const QImage atZero = VLViewProbes::render(view);
        view.updateScrollPosition();
        QCOMPARE(view.currentScroll(), maxScroll);
        QCOMPARE(VLViewProbes::render(view), atZero);
    }

    void scrollTimerRunsOnlyWhileTheNameIsTooWide()
    {
        KRTitleBoxView view;
        showTicker(view, 200);
        QVERIFY(view.isScrollTimerRunning());
        const int start = view.currentScroll();
        QTRY_VERIFY(view.currentScroll() <= start - 2);

        // Wide enough: the next paint discards the timer.
        view.resize(textWidth(view, view.nameText()) + 100, KRTitleBoxView::kHeight);
        QTRY_VERIFY(!view.hasScrollTimer());
        QVERIFY(!view.isScrollTimerRunning());
        const int parked = view.currentScroll();
        QTest::qWait(3 * KRTitleBoxView::kScrollInterval);
        QCOMPARE(view.currentScroll(), parked);

        // Narrow again: a new timer, from the start position.
        view.resize(200, KRTitleBoxView::kHeight);
        QTRY_VERIFY(view.isScrollTimerRunning());
        QCOMPARE(view.currentScroll(), view.maxScroll() + KRTitleBoxView::kClipInset);
    }

    void anotherLongNameKeepsThePosition()
    {
        KRTitleBoxView view;
        showTicker(view, 200);
        view.hide();
        for (int i = 0; i < 25; ++i) {
            view.updateScrollPosition();
        }
        const int position = view.currentScroll();
        m_ticker->selectedTaskObject()->VL_SET_TASK_DESCRIPTION(u"Another description, shorter but still too long"_qs);
        VLViewProbes::render(view);
        QVERIFY(view.hasScrollTimer());
        QCOMPARE(view.currentScroll(), position);
        QCOMPARE(view.maxScroll(), textWidth(view, view.nameText()) + KRTitleBoxView::kScrollGap);
    }

    void noScrollingWhileHidden_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the strip hidden") << u"hide"_qs;
        QTest::newRow("its window hidden") << u"window"_qs;
        QTest::newRow("its window minimised") << u"minimise"_qs;
    }

    void noScrollingWhileHidden()
    {
        QFETCH(QString, how);
        m_jobs.setCurrentJob(m_ticker);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* view = new KRTitleBoxView(&window);
        layout->addWidget(view);
        view->setJobs(&m_jobs);

        // Painted before it was ever shown (a render into an image): it scrolls, but no step is taken.
        window.resize(200, 80);
        VLViewProbes::render(*view);
        QVERIFY(view->hasScrollTimer());
        QVERIFY(!view->isScrollTimerRunning());

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(view->isScrollTimerRunning());

        if (how == u"hide"_qs) {
            view->hide();
        } else if (how == u"window"_qs) {
            window.hide();
        } else {
            window.setWindowState(Qt::WindowMinimized);
        }
        QVERIFY(!view->isScrollTimerRunning());
        const int position = view->currentScroll();
        QTest::qWait(3 * KRTitleBoxView::kScrollInterval);
        QCOMPARE(view->currentScroll(), position);

        // Back on screen: the steps go on from where they stopped.
        if (how == u"hide"_qs) {
            view->show();
        } else if (how == u"window"_qs) {
            window.show();
        } else {
            window.setWindowState(Qt::WindowNoState);
        }
        QVERIFY(view->isScrollTimerRunning());
        QTRY_VERIFY(view->currentScroll() < position);
    }
};

QTEST_MAIN(TitleBoxTest)
#include "tst_titlebox.moc"
