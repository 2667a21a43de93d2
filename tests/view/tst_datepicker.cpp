/*
 * Exercises the calendar view on its own, inside an edit window and as the date window of a task
 * table, checking month layout, hit testing, mouse and keyboard input, and painting. Most cases
 * start from March or April 2008, whose grids have six and five rows, so a step between the two
 * months also changes the height. Data rows feed the slot of the same name, which sets the first
 * weekday or the task before reading the grid. Where a task is attached, the checks read the date
 * back from the task, which is handed UTC, and compare it in local time. The pixel geometry
 * written out here has to agree with the view's own: columns 18 wide from x = 12, rows 19 high
 * from y = 43.
 */
#include "VLDatePickerView.h"
#include "VLEditWindow.h"
#include "VLJobs.h"
#include "VLNotificationCenter.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {
QDateTime local(int year, int month, int day, int hour = 15, int minute = 45)
{
    // The default time is 15:45 rather than midnight, so a comparison of whole date-times also
    // fails when choosing a day or stepping a month loses the time of day.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

// The centre of the grid position holding `day`, in widget coordinates.
QPoint dayPoint(const VLDatePickerView& view, int day)
{
    // Searches the view's own 42 positions (six weeks of seven days), so the date and the first
    // weekday must be set beforehand. In March 2008 with Sunday first, day 17 is at position 22,
    // which is column 1 of row 3, giving the point (39, 109).
    for (int i = 0; i < 42; ++i) {
        if (view.monthday().at(size_t(i)) == day) {
            return QPoint(12 + 18 * (i % 7) + 9, 43 + 19 * (i / 7) + 9);
        }
    }
    // A day the month does not have yields (0, 0), which is a point outside the grid and not an
    // error, so callers must pass a day that is shown.
    return {};
}
} // namespace

// Qt Test runs the private slots in the order declared here and calls a slot once per row of its
// _data partner, so a new test needs a declaration here as well as a body.
class TestDatePicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Built before the first test and held until the test object is destroyed, so all tests share
    // one environment.
    void initTestCase() { m_env = std::make_unique<VLTestEnvironment>(); }

    void layout_data();
    void layout();
    void monthLengths_data();
    void monthLengths();
    void calendarStrings();
    void hits_data();
    void hits();
    void clickAndDrag();
    void arrowsNeverChooseADay();
    void monthSteps_data();
    void monthSteps();
    void windowKeepsItsTopEdge();
    void hover();
    void headingsKeepApart_data();
    void headingsKeepApart();
    void keyboard_data();
    void keyboard();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestDatePicker::layout_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<int>("firstDayOfWeek");
    QTest::addColumn<int>("firstday");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    // The first day's position is its weekday, counted from Sunday as 0, less the first day of the
    // week, modulo 7. 1 March 2008 is a Saturday: 6 with Sunday first, 5 with Monday first. 6 + 31
    // = 37 positions need a sixth row.
    QTest::newRow("March 2008, Sunday first") << local(2008, 3, 12) << 0 << 6 << 6 << 168;
    QTest::newRow("April 2008, Sunday first") << local(2008, 4, 30) << 0 << 2 << 5 << 150;
    QTest::newRow("March 2008, Monday first") << local(2008, 3, 1) << 1 << 5 << 6 << 168;
    // 28 days starting at position 0 would fit in four rows, yet five are expected: the grid does
    // not get shorter than that, and the height stays at 150.
    QTest::newRow("February 2009 fills four rows") << local(2009, 2, 28) << 0 << 0 << 5 << 150;
    QTest::newRow("February 2008, leap") << local(2008, 2, 29) << 0 << 5 << 5 << 150;
    QTest::newRow("August 2026, Saturday first") << local(2026, 8, 31) << 6 << 0 << 5 << 150;
    QTest::newRow("August 2026, Sunday first") << local(2026, 8, 31) << 0 << 6 << 6 << 168;
}

void TestDatePicker::layout()
{
    QFETCH(QDateTime, date);
    QFETCH(int, firstDayOfWeek);
    QFETCH(int, firstday);
    QFETCH(int, rows);
    QFETCH(int, height);
    VLDatePickerView view;
    view.setFirstDayOfWeek(firstDayOfWeek);
    view.setDate(date);
    QCOMPARE(view.firstday(), firstday);
    QCOMPARE(view.weekRows(), rows);
    QCOMPARE(view.height(), height);
    // The month argument counts from 0, while QDate counts from 1.
    const int length = VLDatePickerView::numberofDayInMonthForYear(date.date().month() - 1, date.date().year());
    for (int i = 0; i < 42; ++i) {
        // Positions before the first day and after the last must hold 0, which marks them as
        // empty. With firstday 6 and 31 days, position 6 holds 1, position 36 holds 31 and
        // position 37 is 0 again.
        const int expected = i >= firstday && i < firstday + length ? i - firstday + 1 : 0;
        QCOMPARE(view.monthday().at(size_t(i)), expected);
    }
    QCOMPARE(view.date(), date);
}

void TestDatePicker::monthLengths_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("days");
    // Months count from 0, so 1 is February. 2000 is divisible by 400 and is a leap year; 1900 and
    // 2100 are divisible by 100 alone and are not.
    QTest::newRow("February 2000") << 1 << 2000 << 29;
    QTest::newRow("February 1900") << 1 << 1900 << 28;
    QTest::newRow("February 2004") << 1 << 2004 << 29;
    QTest::newRow("February 2100") << 1 << 2100 << 28;
    QTest::newRow("April") << 3 << 2001 << 30;
    QTest::newRow("December") << 11 << 2001 << 31;
    // A month outside 0 to 11 gives a length of 0 instead of wrapping into a neighbouring year.
    QTest::newRow("month 12") << 12 << 2001 << 0;
    QTest::newRow("month -1") << -1 << 2001 << 0;
}

void TestDatePicker::monthLengths()
{
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(int, days);
    QCOMPARE(VLDatePickerView::numberofDayInMonthForYear(month, year), days);
}

void TestDatePicker::calendarStrings()
{
    // The first weekday comes from the same lookup as the headings, as a digit in a string with 0
    // for Sunday, and it can differ between two regions of one language.
    QCOMPARE(VLDatePickerView::calendarString(u"FirstDay"_qs, QLocale(u"en_US"_qs)), u"0"_qs);
    QCOMPARE(VLDatePickerView::calendarString(u"FirstDay"_qs, QLocale(u"en_GB"_qs)), u"1"_qs);
    QCOMPARE(VLDatePickerView::calendarString(u"Monday"_qs, QLocale(u"en_GB"_qs)), u"Mo"_qs);
    QCOMPARE(VLDatePickerView::calendarString(u"Wednesday"_qs, QLocale(u"de_AT"_qs)), u"Mi"_qs);
    // A language without a table reads the English one; a key without an entry is itself.
    QCOMPARE(VLDatePickerView::calendarString(u"Friday"_qs, QLocale(u"ja_JP"_qs)), u"Fr"_qs);
    QCOMPARE(VLDatePickerView::calendarString(u"Holiday"_qs, QLocale(u"en_US"_qs)), u"Holiday"_qs);
}

void TestDatePicker::hits_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("day");
    // March 2008, Sunday first: day 1 at position 6, 31 at position 36; a 168-high view.
    QTest::newRow("title") << QPointF(75, 12) << 0;
    QTest::newRow("weekday headings") << QPointF(75, 35) << 0;
    QTest::newRow("empty position before day 1") << QPointF(20, 50) << 0;
    QTest::newRow("day 1") << QPointF(12 + 18 * 6 + 5, 50) << 1;
    QTest::newRow("day 31") << QPointF(12 + 18 * 1 + 5, 43 + 19 * 5 + 5) << 31;
    QTest::newRow("empty position after day 31") << QPointF(12 + 18 * 4 + 5, 43 + 19 * 5 + 5) << 0;
    // y = 67 lies in row 1, and x = 3 is left of the grid, so the column is held at 0: position 7,
    // which is day 2.
    QTest::newRow("left margin clamps to column 0") << QPointF(3, 43 + 19 + 5) << 2;
    // (148 - 12) / 18 gives column 7, one too many; held at 6 in row 1 it is position 13, day 8.
    QTest::newRow("right margin clamps to column 6") << QPointF(148, 43 + 19 + 5) << 8;
    // (166 - 43) / 19 gives row 6, one too many; held at 5 in column 0 it is position 35, day 30.
    QTest::newRow("below the grid clamps to row 5") << QPointF(12 + 5, 166) << 30;
}

void TestDatePicker::hits()
{
    QFETCH(QPointF, point);
    QFETCH(int, day);
    VLDatePickerView view;
    view.setFirstDayOfWeek(0);
    view.setDate(local(2008, 3, 12));
    QCOMPARE(view.dayAtPoint(point), day);
}

void TestDatePicker::clickAndDrag()
{
    VLTask task(60, QStringLiteral("t"));
    task.setDate(local(2008, 3, 3).toUTC());
    VLDatePickerView view;
    view.setFirstDayOfWeek(0);
    view.setReferencedTask(&task);
    view.show();
    // The spy starts after the task has been given its date and attached, so those steps are not
    // counted.
    QSignalSpy updated(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLTaskUpdatedNotification);

    // Press on 3, drag over 10 to 17, release: 17 is chosen and written, once more on the release.
    QTest::mousePress(&view, Qt::LeftButton, {}, dayPoint(view, 3));
    QTest::mouseMove(&view, dayPoint(view, 10));
    QTest::mouseMove(&view, dayPoint(view, 17));
    QCOMPARE(task.date().toLocalTime(), local(2008, 3, 17));
    // The press and the moves may notify as well, so the release is measured against the count
    // reached so far and not against a fixed number.
    const int beforeRelease = int(updated.count());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, dayPoint(view, 17));
    QCOMPARE(updated.count(), beforeRelease + 1);
    QCOMPARE(view.date(), local(2008, 3, 17));

    // Clicks on the title, the headings or an empty position change nothing.
    updated.clear();
    for (const QPoint p : {QPoint(75, 12), QPoint(75, 35), QPoint(20, 50)}) {
        QTest::mouseClick(&view, Qt::LeftButton, {}, p);
    }
    QCOMPARE(updated.count(), 0);
    QCOMPARE(task.date().toLocalTime(), local(2008, 3, 17));
}

void TestDatePicker::arrowsNeverChooseADay()
{
    VLTask task(60, QStringLiteral("t"));
    task.setDate(local(2008, 3, 12).toUTC());
    VLDatePickerView view;
    view.setReferencedTask(&task);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Two quick clicks on an arrow as the window system delivers them: press, release, double click, release. Each
    // press steps once, and nothing chooses a day.
    const QPointF next = view.nextMonthRect().center();
    QTest::mousePress(&view, Qt::LeftButton, {}, next.toPoint());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, next.toPoint());
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, next, view.mapToGlobal(next), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(&view, &doubleClick);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, next.toPoint());
    // Two presses take March to April to May. The day still being 12 shows that neither a press
    // nor a release on the arrow was taken as a click in the grid.
    QCOMPARE(task.date().toLocalTime(), local(2008, 5, 12));
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.previousMonthRect().center().toPoint());
    QCOMPARE(task.date().toLocalTime(), local(2008, 4, 12));
}

void TestDatePicker::monthSteps_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QDateTime>("expected");
    // February has no day 31, so the day is cut to the last one of the target month, 29 in 2008;
    // stepping on from 31 January 2009 likewise gives 28.
    QTest::newRow("back from 31 March, leap year") << local(2008, 3, 31) << false << local(2008, 2, 29);
    QTest::newRow("back from January") << local(2009, 1, 15) << false << local(2008, 12, 15);
    QTest::newRow("on from December") << local(2008, 12, 31) << true << local(2009, 1, 31);
    QTest::newRow("on from 31 January") << local(2009, 1, 31) << true << local(2009, 2, 28);
}

void TestDatePicker::monthSteps()
{
    QFETCH(QDateTime, start);
    QFETCH(bool, forward);
    QFETCH(QDateTime, expected);
    VLTask task(60, QStringLiteral("t"));
    task.setDate(start.toUTC());
    VLDatePickerView view;
    view.setReferencedTask(&task);
    if (forward) {
        view.increaseMonth();
    } else {
        view.decreaseMonth();
    }
    QCOMPARE(task.date().toLocalTime(), expected);
    QCOMPARE(view.date(), expected);
}

void TestDatePicker::windowKeepsItsTopEdge()
{
    VLEditWindow window(nullptr);
    // Starts at the five-row height, so the first date set has to make the window grow to 168 and
    // the second has to shrink it again.
    window.resize(150, 150);
    auto* view = new VLDatePickerView(&window);
    window.setContentView(view);
    view->setFirstDayOfWeek(0);
    window.move(200, 300);
    view->setDate(local(2008, 3, 12));
    QCOMPARE(window.size(), QSize(150, 168));
    QCOMPARE(view->height(), 168);
    QCOMPARE(window.pos(), QPoint(200, 300));
    // The arrows stay at the top edge: y-up H - 21 is 10 from the top.
    QCOMPARE(view->previousMonthRect(), QRectF(10, 10, 11, 11));
    // Mirrors the other arrow: 150 wide less a margin of 10 and the arrow's own 11 gives x = 129.
    QCOMPARE(view->nextMonthRect(), QRectF(129, 10, 11, 11));
    view->setDate(local(2008, 4, 12));
    QCOMPARE(window.size(), QSize(150, 150));
    QCOMPARE(window.pos(), QPoint(200, 300));
}

void TestDatePicker::hover()
{
    VLDatePickerView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Starts from a point off both arrows, so that the next move really enters one.
    QTest::mouseMove(&view, QPoint(75, 100));
    QTest::mouseMove(&view, view.previousMonthRect().center().toPoint());
    QVERIFY(view.mouseInPrevious());
    QVERIFY(!view.mouseInNext());
    // Goes straight from one arrow to the other, so entering the second must also clear the first
    // without a stop in between.
    QTest::mouseMove(&view, view.nextMonthRect().center().toPoint());
    QVERIFY(!view.mouseInPrevious());
    QVERIFY(view.mouseInNext());
    QTest::mouseMove(&view, QPoint(75, 100));
    QVERIFY(!view.mouseInNext());
}

// The slots defined below this point still belong to the test, since the class above declares
// them. The moc output has to be included here because the Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestDatePicker)
#include "tst_datepicker.moc"

void TestDatePicker::headingsKeepApart_data()
{
    QTest::addColumn<QString>("locale");
    for (const char* locale : {"en_US", "de_DE", "fr_FR", "sv_SE", "pl_PL"}) {
        QTest::newRow(locale) << QString::fromLatin1(locale);
    }
}

// Each weekday heading fits its column with room to spare, so that neighbours never run together, in the languages
// of the calendar strings with the widest headings; a heading too wide for the bold font shrinks instead.
void TestDatePicker::headingsKeepApart()
{
    QFETCH(QString, locale);
    const QLocale before;
    // The row's language is the default only while the view is constructed, so the view has to
    // pick up its headings' language there. Putting the old default back at once also keeps a
    // failed check, which returns early, from leaking the language into later tests.
    QLocale::setDefault(QLocale(locale));
    VLDatePickerView view;
    QLocale::setDefault(before);
    view.setDate(local(2008, 3, 12));
    const QImage image = view.grab().toImage();
    // The picture is written only if the variable names a folder, and before the checks, so a
    // failing row still leaves its image to look at.
    if (const QString folder = qEnvironmentVariable("TARNWICK_SNAPSHOTS"); !folder.isEmpty()) {
        image.save(folder + QStringLiteral("/calendar-") + locale + QStringLiteral(".png"));
    }
    // Headings are centred 2 points right of their columns' centres (x = 23 + 18c); halfway between two of them,
    // two pixel columns of the heading row stay background.
    // The heading row: its text's box ends 41 points below the top.
    for (int column = 0; column < 6; ++column) {
        // For columns 0 and 1 the heading centres are x = 23 and 41, the midpoint is 32, and the
        // pixels either side of it are 31 and 32. Seven headings have six such gaps. The
        // coordinates are used directly as pixels, which presumes a device pixel ratio of 1.
        for (int x = 31 + 18 * column; x <= 32 + 18 * column; ++x) {
            for (int y = 41 - 17; y < 41 + 2; ++y) {
                QVERIFY2(qGray(image.pixel(x, y)) > 200,
                         qPrintable(QStringLiteral("ink between headings %1 and %2 at (%3, %4)")
                                        .arg(column)
                                        .arg(column + 1)
                                        .arg(x)
                                        .arg(y)));
            }
        }
    }
}

void TestDatePicker::keyboard_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<bool>("open");
    // From 12 March 2008; each step is written to the task at once, as a click is.
    QTest::newRow("right") << QList<int>{Qt::Key_Right} << QDate(2008, 3, 13) << true;
    QTest::newRow("left") << QList<int>{Qt::Key_Left} << QDate(2008, 3, 11) << true;
    QTest::newRow("down a week, not down the table") << QList<int>{Qt::Key_Down} << QDate(2008, 3, 19) << true;
    QTest::newRow("up a week") << QList<int>{Qt::Key_Up} << QDate(2008, 3, 5) << true;
    // Three weeks on from 12 March is day 33 of a 31-day month, so the selection crosses into the
    // next month as 2 April.
    QTest::newRow("down into April") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << QDate(2008, 4, 2)
                                     << true;
    QTest::newRow("page down") << QList<int>{Qt::Key_PageDown} << QDate(2008, 4, 12) << true;
    QTest::newRow("page up") << QList<int>{Qt::Key_PageUp} << QDate(2008, 2, 12) << true;
    // The arrow key has already written 13 March; Return keeps it and closes the window.
    QTest::newRow("return chooses") << QList<int>{Qt::Key_Right, Qt::Key_Return} << QDate(2008, 3, 13) << false;
    // The keys before Escape have already written 13 March and then 13 April to the task, so
    // Escape must restore the date from when the window opened, not just undo the last step.
    QTest::newRow("escape gives the date back")
        << QList<int>{Qt::Key_Right, Qt::Key_PageDown, Qt::Key_Escape} << QDate(2008, 3, 12) << false;
}

// The calendar of the task table's date window, driven from the keyboard alone.
void TestDatePicker::keyboard()
{
    QFETCH(QList<int>, keys);
    QFETCH(QDate, expected);
    QFETCH(bool, open);
    VLJobs jobs;
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJob* job = VLTestTrees::addJob(*root, QStringLiteral("Job"));
    VLTask* task = VLTestTrees::addTask(*job, 60, QStringLiteral("First"), QString(), local(2008, 3, 12).toUTC());
    // Gives the table a row below the first, so a Down key that reached the table would move its
    // current row and fail the row check at the end.
    VLTestTrees::addTask(*job, 60, QStringLiteral("Second"), QString(), local(2008, 3, 20).toUTC());
    // The tree changes owner here; job and task are plain pointers into it and stay usable while
    // jobs holds it.
    jobs.setRoot(std::move(root));
    jobs.setCurrentJob(job);
    // Declared after jobs and before the window, so on return the table goes first, then the
    // controller, then the jobs they refer to.
    VLTaskArrayController controller(&jobs);
    QWidget window;
    auto* table = new VLTaskTable(&window);
    table->setArrayController(&controller);
    (new QVBoxLayout(&window))->addWidget(table);
    window.resize(520, 200);
    window.show();
    window.activateWindow();
    // Keyboard focus is reported for the active window, so the focus checks below depend on this
    // wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    table->setCurrentIndex(controller.index(0, VLTaskArrayController::DateColumn));
    const QRect cell = table->visualRect(controller.index(0, VLTaskArrayController::DateColumn));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    VLDatePickerView* picker = table->datePicker();
    QVERIFY(table->dateWindow()->isVisible());
    // Focus may arrive only once events have been processed, so this retries for a while before
    // failing.
    QTRY_COMPARE(QApplication::focusWidget(), picker);

    for (const int key : std::as_const(keys)) {
        // Keys go to whichever widget has the focus at that moment, as real typing would, so a
        // calendar that lost the focus between two keys would be noticed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    }
    QCOMPARE(task->date().toLocalTime(), QDateTime(expected, QTime(15, 45), Qt::LocalTime));
    QCOMPARE(table->dateWindow()->isVisible(), open);
    QCOMPARE(table->currentIndex().row(), 0);
    // The picker's own date and the window's height are compared only while the window is open;
    // after Return or Escape the task's date is what counts.
    if (open) {
        QCOMPARE(picker->date().date(), expected);
        QCOMPARE(table->dateWindow()->height(), picker->neededHeight());
    }
}
