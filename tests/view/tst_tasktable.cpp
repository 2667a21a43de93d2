/*
 * Exercises the task table end to end: clicks and keys go to the table or its editors, and the
 * results are read back from the tasks, the controller, the notifications and the drawn pixels.
 * Each test builds its own Fixture, so selection, sorting and task data start afresh, while the
 * settings in m_env are shared and have to be put back by whoever changes them. Time is edited in
 * place with segments and a stepper, the description in a text field, and dates and notes in
 * pop-up windows. Where kSecondBuild is set, several expectations differ, above all that ending an
 * edit posts no save notification.
 */
#include "VLBuildFlavour.h"
#include "VLCalendarFormatter.h"
#include "VLDateFormatTable.h"
#include "VLDatePickerView.h"
#include "VLEditWindow.h"
#include "VLJob.h"
#include "VLJobs.h"
#include "VLNotificationCenter.h"
#include "VLStepper.h"
#include "VLTableHeaderView.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskColumns.h"
#include "VLTaskRowPainter.h"
#include "VLTaskTable.h"
#include "VLTaskTimeEditor.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace VLTestTrees;
using Column = VLTaskArrayController::Column;

namespace {
// Held in UTC, so checks on the day or the time of day convert to local time first.
const QDateTime kDay = QDateTime(QDate(2008, 3, 12), QTime(14, 30), Qt::UTC);

// A window with the task table over one job of four tasks, and a line edit to take the focus away.
struct Fixture
{
    // The order of the members matters twice. Each initializer uses an earlier member, and
    // destruction runs backwards, so the window and its table go before the controller and the
    // jobs they show.
    VLJobs jobs;
    VLJob* job = nullptr;
    VLTaskArrayController controller{&jobs};
    // Watches the model throughout the test and reports breaches of the item model contract, such
    // as wrong row signals, as test failures.
    QAbstractItemModelTester tester{&controller, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QWidget window;
    VLTaskTable* table = new VLTaskTable(&window);
    QLineEdit* elsewhere = new QLineEdit(&window);

    Fixture()
    {
        auto root = std::make_unique<VLJobGroup>(-1);
        job = addJob(*root, QStringLiteral("Job"));
        // The seconds fall from row to row, 4050 (1:07:30), 600, 7 and 0, so an ascending sort by
        // time exactly reverses the rows. Only the first task has a note.
        addTask(*job, 4050, QStringLiteral("Planning"), QStringLiteral("Call back on Monday"), kDay);
        addTask(*job, 600, QStringLiteral("Calls"), QString(), kDay.addDays(1));
        addTask(*job, 7, QStringLiteral("Writing"), QString(), kDay.addDays(2));
        addTask(*job, 0, QStringLiteral("Review"), QString(), kDay.addDays(3));
        // The tree is complete before its ownership moves to jobs. `job` stays a plain pointer
        // into it.
        jobs.setRoot(std::move(root));
        jobs.setCurrentJob(job);
        table->setArrayController(&controller);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(table);
        layout->addWidget(elsewhere);
        window.resize(520, 240);
        window.show();
        window.activateWindow();
        // Only a warning, because many checks do not need an active window; those on focus and the
        // active selection colour do.
        if (!QTest::qWaitForWindowActive(&window)) {
            qWarning("The test window did not become active");
        }
        table->setFocus();
    }
    // In viewport coordinates, which is why clicks are sent to the viewport and pixels are read
    // from its grab.
    QRect cell(int row, int column) const { return table->visualRect(controller.index(row, column)); }
    // `dx` counts from the cell's left edge, at half height. In the time column it decides which
    // segment is hit.
    QPoint at(int row, int column, int dx) const
    {
        const QRect c = cell(row, column);
        return QPoint(c.left() + dx, c.center().y());
    }
    // `row` is the row as shown, so after a sort, an insertion or a deletion the same number can
    // mean another task.
    VLTask* task(int row) const { return controller.taskAtRow(row); }
    void doubleClick(int row, int column, int dx = 5)
    {
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at(row, column, dx));
    }
    void click(int row, int column, int dx = 5)
    {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at(row, column, dx));
    }
    // Paints the viewport afresh into an image, so a changed state shows without waiting for a
    // screen update.
    QImage grab() const { return table->viewport()->grab().toImage(); }
};

void snapshot(const QImage& image, const QString& name)
{
    // Set TARNWICK_SNAPSHOTS to a folder to look at what the tests draw.
    const QString folder = qEnvironmentVariable("TARNWICK_SNAPSHOTS");
    // Without the variable nothing is written. The result of save() is not looked at, so a folder
    // that cannot be written to does not fail a test.
    if (!folder.isEmpty()) {
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}

// Allows 2 steps in each channel for rounding between colour fractions and bytes: 0.2392 x 255 is
// 60.996, and both 61 and 60 should pass. Alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}
} // namespace

class TestTaskTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Made here, before the first test function runs, and kept until the test object goes. A
        // setting changed by one test is therefore seen by the next unless it is put back.
        m_env = std::make_unique<VLTestEnvironment>();
        // One named font for all tests, because many checks depend on text widths.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    }

    void segmentByPointer_data();
    void segmentByPointer();
    void typedEntry_data();
    void typedEntry();
    void stepper();
    void tabCyclesSegments();
    void returnAndClickElsewhereEndTimeEditing();
    void spaceTogglesTheTimer();
    void descriptionEditor();
    void descriptionEditorBadInput_data();
    void descriptionEditorBadInput();
    void noteWindow();
    void dateWindow();
    void resizeEndsEditing_data();
    void resizeEndsEditing();
    void addOpensTheDescription();
    void columnMenu();
    void headerMenuOnlyOnTheTaskTable();
    void headerClickSorts();
    void dateFormatChange();
    void datesAreNeverCut_data();
    void datesAreNeverCut();
    void fitDescription_data();
    void fitDescription();
    void backgrounds();
    void noteSymbolAndEditorBox();
    void dragImage();
    void tickRepaintsOneRow();
    void f2EditsTheSelectedDescription();
    void escapeCancelsTheTimeEdit_data();
    void escapeCancelsTheTimeEdit();
    void contextMenuItems_data();
    void contextMenuItems();
    void contextMenuPlaces();
    void headerKeepsTheSortShown();
    void columnsShrinkInANarrowTable_data();
    void columnsShrinkInANarrowTable();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestTaskTable::segmentByPointer_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("segment");
    QTest::newRow("hours") << 10 << 76 << int(VLTaskTable::Hours);
    QTest::newRow("minutes") << 30 << 76 << int(VLTaskTable::Minutes);
    QTest::newRow("seconds") << 60 << 76 << int(VLTaskTable::Seconds);
    // A point to the right of the editor, possible only in a widened column, falls back to the
    // minutes.
    QTest::newRow("beyond, wide column") << 100 << 130 << int(VLTaskTable::Minutes);
}

void TestTaskTable::segmentByPointer()
{
    QFETCH(int, dx);
    QFETCH(int, width);
    QFETCH(int, segment);
    Fixture f;
    // The width has to be in place before the double click, since the same `dx` means a different
    // spot in another layout.
    f.table->horizontalHeader()->resizeSection(Column::TimeColumn, width);
    // Starts on another row, so the check for row 2 below shows that the double click moved the
    // selection.
    f.controller.setSelectionIndex(0);
    f.doubleClick(2, Column::TimeColumn, dx);
    // The double click selected row 2 alone, and the stepper edits its time.
    QCOMPARE(f.controller.selectionIndex(), 2);
    QCOMPARE(f.table->editingRow(), 2);
    QCOMPARE(f.table->editing(), segment);
    QVERIFY(f.table->stepper()->isVisible());
    // The stepper stands directly at the right end of the editor box, whose width follows from the
    // row font and not from the column's width.
    const int box = VLTaskTimeEditor::boxWidth(VLTaskRowPainter::rowFont(f.table->viewport()));
    QCOMPARE(f.table->stepper()->pos(), QPoint(f.cell(2, Column::TimeColumn).left() + box, f.cell(2, 0).top() - 1));
    // A click inside the cell chooses another segment and leaves the selection alone.
    f.click(2, Column::TimeColumn, 5);
    QCOMPARE(f.table->editing(), int(VLTaskTable::Hours));
    QCOMPARE(f.controller.selectionIndex(), 2);
}

void TestTaskTable::typedEntry_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("dx");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("expected");
    // A typed digit pushes the old units digit to the tens place, and in minutes and seconds a
    // tens digit above 5 becomes 5. So 07 and then 4 would be 74 and is stored as 54.
    QTest::newRow("minutes 1:07:30, 4") << 4050.0 << 30 << u"4"_qs << 1 * 3600.0 + 54 * 60 + 30;
    // Continues from 54: the 4 moves up and the 2 follows, giving 42. The limit on the first digit
    // does not spoil the second.
    QTest::newRow("minutes 1:07:30, 4 2") << 4050.0 << 30 << u"42"_qs << 1 * 3600.0 + 42 * 60 + 30;
    QTest::newRow("hours 0:10:00, 1 2") << 600.0 << 10 << u"12"_qs << 12 * 3600.0 + 600;
    QTest::newRow("seconds 07, 4") << 7.0 << 60 << u"4"_qs << 54.0;
    QTest::newRow("seconds 07, 4 5") << 7.0 << 60 << u"45"_qs << 45.0;
    // Of 150 hours only the units digit 0 is kept, so typing 3 gives 03.
    QTest::newRow("hours over 99") << 150 * 3600.0 << 10 << u"3"_qs << 3 * 3600.0;
    // Only the last two digits count in the end: 0 and 9 make 09. A long run of keys must not
    // overflow.
    QTest::newRow("many digits") << 0.0 << 60 << u"98765432109"_qs << 9.0;
    QTest::newRow("letters ignored") << 7.0 << 60 << u"x"_qs << 7.0;
}

void TestTaskTable::typedEntry()
{
    QFETCH(double, start);
    QFETCH(int, dx);
    QFETCH(QString, keys);
    QFETCH(double, expected);
    Fixture f;
    // Set before the edit opens, so the editor starts from this value.
    f.task(1)->setSeconds(start);
    f.doubleClick(1, Column::TimeColumn, dx);
    QTest::keyClicks(f.table, keys);
    // Read while the edit is still open: each digit reaches the task at once, without Return.
    QCOMPARE(f.task(1)->time(), expected);
    // The digits were the editor's: the selection and the edit stayed.
    QCOMPARE(f.controller.selectionIndex(), 1);
    QVERIFY(f.table->editing() != VLTaskTable::NoSegment);
}

void TestTaskTable::stepper()
{
    Fixture f;
    QSignalSpy stepped(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLTaskTimeChangedByStepper);
    f.doubleClick(3, Column::TimeColumn, 60); // seconds of 0:00:00
    VLStepper* stepper = f.table->stepper();
    // The time is already 0:00:00, so stepping down must leave it there and not make it negative.
    QTest::mouseClick(stepper, Qt::LeftButton, {}, stepper->downRect().center());
    QCOMPARE(f.task(3)->time(), 0.0);
    QTest::mouseClick(stepper, Qt::LeftButton, {}, stepper->upRect().center());
    QTest::mouseClick(stepper, Qt::LeftButton, {}, stepper->upRect().center());
    QCOMPARE(f.task(3)->time(), 2.0);
    // The stepper serves only as a source of up and down steps. Its own value is back at 0 after
    // each click, so it cannot drift away from the task's time.
    QCOMPARE(stepper->value(), 0);
    // Three, because the click that could not go below zero is announced as well.
    QCOMPARE(stepped.count(), 3);
    QCOMPARE(stepped.last().at(0).value<VLTask*>(), f.task(3));
    f.click(3, Column::TimeColumn, 5); // hours
    QTest::mouseClick(stepper, Qt::LeftButton, {}, stepper->upRect().center());
    // The segment chosen last decides the size of a step: one hour on top of the 2 seconds makes
    // 3600 + 2.
    QCOMPARE(f.task(3)->time(), 3602.0);
}

void TestTaskTable::tabCyclesSegments()
{
    Fixture f;
    f.doubleClick(0, Column::TimeColumn, 30);
    QCOMPARE(f.table->editing(), int(VLTaskTable::Minutes));
    // Decided at compile time. In the second build the test ends inside this branch.
    if constexpr (kSecondBuild) {
        // The second build leaves Tab to the table's standard handling: the segment stays, the focus moves on.
        QTest::keyClick(f.table, Qt::Key_Tab);
        QCOMPARE(f.table->editing(), int(VLTaskTable::Minutes));
        QVERIFY(!f.table->hasFocus());
        return;
    }
    // The cycle runs minutes, seconds, hours and back to minutes. The focus must stay on the table
    // at each step, otherwise the key has also done its usual work.
    for (int expected : {VLTaskTable::Seconds, VLTaskTable::Hours, VLTaskTable::Minutes}) {
        QTest::keyClick(f.table, Qt::Key_Tab);
        QCOMPARE(f.table->editing(), expected);
        QVERIFY(f.table->hasFocus());
    }
    QTest::keyClick(f.table, Qt::Key_Backtab);
    QCOMPARE(f.table->editing(), int(VLTaskTable::Hours));
    // Without a time edit, Tab leaves the table.
    QTest::keyClick(f.table, Qt::Key_Return);
    QTest::keyClick(f.table, Qt::Key_Tab);
    QVERIFY(!f.table->hasFocus());
}

void TestTaskTable::returnAndClickElsewhereEndTimeEditing()
{
    Fixture f;
    QSignalSpy saved(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLSaveJobDataNotification);
    // Opens an edit without changing anything. Ending it still counts as a save in the first
    // build.
    f.doubleClick(0, Column::TimeColumn, 30);
    QTest::keyClick(f.table, Qt::Key_Enter);
    QCOMPARE(f.table->editing(), int(VLTaskTable::NoSegment));
    QCOMPARE(f.table->editingRow(), -1);
    QVERIFY(!f.table->stepper()->isVisible());
    QCOMPARE(saved.count(), kSecondBuild ? 0 : 1);

    // One click on another row ends the edit, saves, and selects that row.
    f.doubleClick(0, Column::TimeColumn, 30);
    // Emptied after the edit has been reopened, so only saves caused by the click are counted.
    saved.clear();
    f.click(2, Column::DescriptionColumn);
    QCOMPARE(f.table->editing(), int(VLTaskTable::NoSegment));
    QVERIFY(!f.table->stepper()->isVisible());
    // At least one save is asked for, not exactly one.
    QVERIFY(kSecondBuild ? saved.isEmpty() : saved.count() >= 1);
    QCOMPARE(f.controller.selectionIndex(), 2);
}

void TestTaskTable::spaceTogglesTheTimer()
{
    Fixture f;
    QSignalSpy toggled(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLToggleTimerNotification);
    f.controller.setSelectionIndex(1);
    QTest::keyClick(f.table, Qt::Key_Space);
    QCOMPARE(toggled.count(), 1);
    // The table's standard handling of Space could change the selection, so it is checked that the
    // key served the timer alone.
    QCOMPARE(f.controller.selectionIndex(), 1);
    f.doubleClick(1, Column::TimeColumn, 30);
    QTest::keyClick(f.table, Qt::Key_Space);
    QCOMPARE(toggled.count(), 2);
    // In a time edit Space still toggles the timer and does not end the edit.
    QVERIFY(f.table->editing() != VLTaskTable::NoSegment);
}

void TestTaskTable::descriptionEditor()
{
    Fixture f;
    QSignalSpy saved(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLSaveJobDataNotification);
    f.doubleClick(1, Column::DescriptionColumn);
    // Fetched once and used for the later edits on other rows too, so the table has to keep one
    // editor and reuse it.
    VLFieldEditorTextView* editor = f.table->descriptionEditor();
    QVERIFY(f.table->editingDescription());
    QVERIFY(editor->isVisible());
    QVERIFY(editor->hasFocus());
    // The whole text is selected on opening, which is why the keys below replace it without
    // deleting first.
    QCOMPARE(editor->textCursor().selectedText(), u"Calls"_qs);
    // The editor hugs its text and never passes the column.
    const QRect cell = f.cell(1, Column::DescriptionColumn);
    QCOMPARE(editor->geometry().left(), cell.left() - 2);
    const int narrow = editor->width();
    QVERIFY(narrow < cell.width());
    // Long enough to make the field grow. Its width follows the text on each change but stops at
    // the cell's.
    QTest::keyClicks(editor, QStringLiteral("Phone calls with the client about the next release"));
    QVERIFY(editor->width() > narrow);
    QVERIFY(editor->width() <= cell.width());
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(f.task(1)->VL_TASK_DESCRIPTION(), u"Phone calls with the client about the next release"_qs);
    QVERIFY(!editor->isVisible());
    QVERIFY(f.table->hasFocus());
    QCOMPARE(f.controller.selectionIndex(), 1);
    QCOMPARE(saved.count(), kSecondBuild ? 0 : 1);

    // An emptied field keeps the old text.
    f.doubleClick(1, Column::DescriptionColumn);
    // Everything is selected, so one Backspace empties the field.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(f.task(1)->VL_TASK_DESCRIPTION(), u"Phone calls with the client about the next release"_qs);

    // A click on another row keeps what was typed (in the second build the click only removes the editor, and the
    // text arrives through the editor's loss of the focus).
    f.doubleClick(2, Column::DescriptionColumn);
    QTest::keyClicks(editor, QStringLiteral("Drafting"));
    // Row 0 is clicked while row 2 is being edited: the text must go to the task that was being
    // edited, not to the newly selected one.
    f.click(0, Column::DescriptionColumn);
    QCOMPARE(f.task(2)->VL_TASK_DESCRIPTION(), u"Drafting"_qs);
    QVERIFY(!f.table->editingDescription());
    QCOMPARE(f.controller.selectionIndex(), 0);

    // So does a click into another widget, which keeps its focus.
    f.doubleClick(3, Column::DescriptionColumn);
    QTest::keyClicks(editor, QStringLiteral("Proofs"));
    // The edit ends because the focus leaves. The table must not take the focus back when it
    // stores the text, as it does after Return.
    QTest::mouseClick(f.elsewhere, Qt::LeftButton);
    QCOMPARE(f.task(3)->VL_TASK_DESCRIPTION(), u"Proofs"_qs);
    QVERIFY(f.elsewhere->hasFocus());

    // Escape abandons the edit.
    f.doubleClick(3, Column::DescriptionColumn);
    QTest::keyClicks(editor, QStringLiteral("Gone"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(f.task(3)->VL_TASK_DESCRIPTION(), u"Proofs"_qs);
}

void TestTaskTable::descriptionEditorBadInput_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("stored");
    // Each break becomes one space, the two characters of \r\n together as well, so a pasted text
    // stays a single line.
    QTest::newRow("line breaks") << u"first\nsecond\r\nthird"_qs << u"first second third"_qs;
    const QString huge(100000, QLatin1Char('x'));
    QTest::newRow("100,000 characters") << huge << huge;
}

void TestTaskTable::descriptionEditorBadInput()
{
    QFETCH(QString, pasted);
    QFETCH(QString, stored);
    Fixture f;
    f.doubleClick(0, Column::DescriptionColumn);
    // The paste replaces the selected old text, so the stored value is the pasted one alone.
    QApplication::clipboard()->setText(pasted);
    f.table->descriptionEditor()->paste();
    // Holds for 100,000 characters too: the field stays within its column however long the text
    // is.
    QVERIFY(f.table->descriptionEditor()->width() <= f.cell(0, Column::DescriptionColumn).width());
    QTest::keyClick(f.table->descriptionEditor(), Qt::Key_Return);
    QCOMPARE(f.task(0)->VL_TASK_DESCRIPTION(), stored);
    // Forces the row to be drawn now with the stored text, so the painter has to cope with the
    // extreme length as well.
    f.table->repaint();
}

void TestTaskTable::noteWindow()
{
    Fixture f;
    QSignalSpy saved(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLSaveJobDataNotification);
    f.doubleClick(0, Column::NoteColumn);
    VLEditWindow* window = f.table->noteWindow();
    QVERIFY(f.table->editingNote());
    QVERIFY(window->isVisible());
    QCOMPARE(window->size(), QSize(300, 120));
    // Under the cell, 40 to its left.
    const QRect cell = f.cell(0, Column::NoteColumn);
    // QRect::bottomLeft() is the last line inside the cell, so one more is the first line under
    // it.
    const QPoint corner = f.table->viewport()->mapToGlobal(cell.bottomLeft() + QPoint(0, 1));
    QCOMPARE(window->pos(), QPoint(corner.x() - 40, corner.y()));
    QPlainTextEdit* text = f.table->noteTextView();
    QCOMPARE(text->textCursor().selectedText(), u"Call back on Monday"_qs);
    QTest::keyClicks(text, QStringLiteral("Send the invoice"));
    // In the note Return starts a new line and leaves the window open, unlike in the description
    // field.
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, QStringLiteral("by Friday"));
    QVERIFY(window->isVisible());
    // While the window is open the task still has its old note. The text is stored only on
    // closing.
    QCOMPARE(f.task(0)->note(), u"Call back on Monday"_qs);
    // A click outside the pop-up, back in the main window, stores and closes.
    QTest::mouseClick(f.table->viewport(), Qt::LeftButton, {}, f.at(3, Column::DescriptionColumn, 5));
    QVERIFY(!window->isVisible());
    QVERIFY(!f.table->editingNote());
    QCOMPARE(f.task(0)->note(), u"Send the invoice\nby Friday"_qs);
    QCOMPARE(saved.count(), kSecondBuild ? 0 : 1);

    // An emptied note is stored as empty.
    f.doubleClick(0, Column::NoteColumn);
    // The old text is selected on opening, so one Delete empties the note. Unlike an emptied
    // description, this is stored.
    QTest::keyClick(text, Qt::Key_Delete);
    f.table->endAllEditing();
    QCOMPARE(f.task(0)->note(), QString());
}

void TestTaskTable::dateWindow()
{
    Fixture f;
    QSignalSpy saved(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLSaveJobDataNotification);
    f.doubleClick(1, Column::DateColumn);
    VLEditWindow* window = f.table->dateWindow();
    VLDatePickerView* picker = f.table->datePicker();
    QVERIFY(f.table->editingDate());
    QVERIFY(window->isVisible());
    const QRect cell = f.cell(1, Column::DateColumn);
    const QPoint corner = f.table->viewport()->mapToGlobal(cell.bottomLeft() + QPoint(0, 1));
    // Shifted left by half the difference between 150 and the cell's width, whichever is larger: a
    // cell 100 wide and one 200 wide both give 25.
    QCOMPARE(window->pos(), QPoint(corner.x() - std::abs(150 - cell.width()) / 2, corner.y()));
    QCOMPARE(picker->date().date(), kDay.addDays(1).toLocalTime().date());
    // March 2008 needs six week rows.
    QCOMPARE(window->height(), 168);

    // A click on a day writes the date at once, keeping the time of day.
    const QDateTime before = f.task(1)->date();
    int position = 0;
    // Looks the day up in the picker's own table, so the test does not depend on which weekday
    // starts the week.
    while (picker->monthday().at(size_t(position)) != 20) {
        ++position;
    }
    // The days form a grid of 7 columns, 18 wide and 19 high, starting at (12, 43), and 9 more
    // reaches about the middle. Position 25 is column 4 of row 3: x = 12 + 72 + 9 = 93, y = 43 +
    // 57 + 9 = 109.
    const QPointF day(12 + 18 * (position % 7) + 9, 43 + 19 * (position / 7) + 9);
    QTest::mouseClick(picker, Qt::LeftButton, {}, day.toPoint());
    QCOMPARE(f.task(1)->date().toLocalTime().date(), QDate(2008, 3, 20));
    QCOMPARE(f.task(1)->date().toLocalTime().time(), before.toLocalTime().time());
    // The date is already in the task, but the save is posted only when the window closes.
    QCOMPARE(saved.count(), 0);

    // Return reaches the table through the window and closes it.
    QTest::keyClick(picker, Qt::Key_Return);
    QVERIFY(!window->isVisible());
    QVERIFY(!f.table->editingDate());
    QCOMPARE(saved.count(), kSecondBuild ? 0 : 1);

    // A double click chooses the day under the pointer, then closes and saves.
    f.doubleClick(1, Column::DateColumn);
    // Goes on from the place of the 20th, so the search only runs forward to the 25th.
    while (picker->monthday().at(size_t(position)) != 25) {
        ++position;
    }
    const QPoint other(12 + 18 * (position % 7) + 9, 43 + 19 * (position / 7) + 9);
    QTest::mouseDClick(picker, Qt::LeftButton, {}, other);
    QCOMPARE(f.task(1)->date().toLocalTime().date(), QDate(2008, 3, 25));
    QVERIFY(!window->isVisible());
    // The spy has not been cleared: one save from Return and one from the double click.
    QCOMPARE(saved.count(), kSecondBuild ? 0 : 2);

    // The window is made once and reused.
    f.doubleClick(2, Column::DateColumn);
    QCOMPARE(f.table->dateWindow(), window);
    QCOMPARE(picker->task(), f.task(2));
    f.table->endAllEditing();
    // Once the edit has ended the picker holds no task, so it cannot write to one that is deleted
    // later.
    QCOMPARE(picker->task(), nullptr);
}

void TestTaskTable::resizeEndsEditing_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("time") << int(Column::TimeColumn);
    QTest::newRow("date") << int(Column::DateColumn);
    QTest::newRow("note") << int(Column::NoteColumn);
    QTest::newRow("description") << int(Column::DescriptionColumn);
}

// A resize moves the cells away from under the open editors, so the table ends the edit, and what
// was typed is stored rather than dropped.
void TestTaskTable::resizeEndsEditing()
{
    QFETCH(int, column);
    Fixture f;
    QSignalSpy saved(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLSaveJobDataNotification);
    f.doubleClick(0, column);
    if (column == Column::NoteColumn) {
        QTest::keyClicks(f.table->noteTextView(), QStringLiteral("kept"));
    } else if (column == Column::DescriptionColumn) {
        QTest::keyClicks(f.table->descriptionEditor(), QStringLiteral("kept"));
    }
    f.window.resize(600, 300);
    QCoreApplication::processEvents();
    QVERIFY(!f.table->editingDate() && !f.table->editingNote() && !f.table->editingDescription());
    QCOMPARE(f.table->editing(), int(VLTaskTable::NoSegment));
    // Exactly one save for each kind of edit, also for time and date, where this test changes
    // nothing.
    QCOMPARE(saved.count(), kSecondBuild ? 0 : 1);
    if (column == Column::NoteColumn) {
        QCOMPARE(f.task(0)->note(), u"kept"_qs);
    } else if (column == Column::DescriptionColumn) {
        QCOMPARE(f.task(0)->VL_TASK_DESCRIPTION(), u"kept"_qs);
    }
}

void TestTaskTable::addOpensTheDescription()
{
    Fixture f;
    // Sorts first, so there is a sort for add() to remove. In a sorted list the new task could
    // land in the middle instead of at the end.
    f.table->horizontalHeader()->setSortIndicator(Column::DescriptionColumn, Qt::AscendingOrder);
    QCOMPARE(f.controller.sortColumn(), int(Column::DescriptionColumn));
    f.controller.add();
    // Runs what is still queued before the state is read.
    QCoreApplication::processEvents();
    QCOMPARE(f.controller.sortColumn(), -1);
    QCOMPARE(f.table->horizontalHeader()->sortIndicatorSection(), -1);
    // The four tasks hold rows 0 to 3, so the new one is row 4.
    QCOMPARE(f.controller.selectionIndex(), 4);
    if constexpr (kSecondBuild) {
        // The second build opens no editor on the new row.
        QVERIFY(!f.table->editingDescription());
        return;
    }
    QVERIFY(f.table->editingDescription());
    QCOMPARE(f.table->editingTask(), f.task(4));
    // The placeholder text is selected, so the name typed next replaces it.
    QCOMPARE(f.table->descriptionEditor()->textCursor().selectedText(), u"New Task"_qs);
    QTest::keyClicks(f.table->descriptionEditor(), QStringLiteral("Meeting"));
    QTest::keyClick(f.table->descriptionEditor(), Qt::Key_Return);
    QCOMPARE(f.task(4)->VL_TASK_DESCRIPTION(), u"Meeting"_qs);
}

void TestTaskTable::columnMenu()
{
    Fixture f;
    QHeaderView* header = f.table->horizontalHeader();
    QMenu* menu = f.table->columnMenu();
    QCOMPARE(menu->title(), u"Columns"_qs);
    QCOMPARE(menu->actions().size(), 2);
    QAction* date = menu->actions().at(0);
    QAction* note = menu->actions().at(1);
    QCOMPARE(date->text(), u"Date"_qs);
    QCOMPARE(note->text(), u"Note"_qs);
    QVERIFY(date->isChecked() && note->isChecked());

    // Both columns are visible at the start, so the first trigger hides them.
    date->trigger();
    note->trigger();
    QVERIFY(header->isSectionHidden(Column::DateColumn) && header->isSectionHidden(Column::NoteColumn));
    QVERIFY(!date->isChecked() && !note->isChecked());
    // Moving the description first, then showing them again: note goes just before it, date just after time.
    header->moveSection(header->visualIndex(Column::DescriptionColumn), 0);
    note->trigger();
    QCOMPARE(header->visualIndex(Column::NoteColumn) + 1, header->visualIndex(Column::DescriptionColumn));
    date->trigger();
    QCOMPARE(header->visualIndex(Column::DateColumn), header->visualIndex(Column::TimeColumn) + 1);
    QVERIFY(date->isChecked() && note->isChecked());

    // A hidden date column draws no date.
    date->trigger();
    const QImage image = f.grab();
    snapshot(image, QStringLiteral("table-no-date"));
    QVERIFY(!f.table->isDateColumnVisible());
}

void TestTaskTable::headerMenuOnlyOnTheTaskTable()
{
    Fixture f;
    auto* header = static_cast<VLTableHeaderView*>(f.table->horizontalHeader());
    QCOMPARE(header->menuForEvent(QPoint(5, 5)), f.table->columnMenu());
    QTableView other;
    auto* otherHeader = new VLTableHeaderView(Qt::Horizontal, &other);
    other.setHorizontalHeader(otherHeader);
    // The same header class offers no menu on another kind of table, so the static_cast above is
    // no hint of what a header belongs to.
    QCOMPARE(otherHeader->menuForEvent(QPoint(5, 5)), nullptr);
}

void TestTaskTable::headerClickSorts()
{
    Fixture f;
    QSignalSpy sorted(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLTableSortedNotification);
    QHeaderView* header = f.table->horizontalHeader();
    // Ten points into the section, clear of its edge, where a press would resize the column
    // instead.
    const int x = header->sectionViewportPosition(Column::TimeColumn) + 10;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    // In the second build the header's click is the toolkit's alone: it sorts, and posts nothing.
    QCOMPARE(sorted.count(), kSecondBuild ? 0 : 1);
    QCOMPARE(f.controller.sortColumn(), int(Column::TimeColumn));
    QStringList shown;
    for (VLTask* task : f.controller.arrangedObjects()) {
        shown << task->VL_TASK_DESCRIPTION();
    }
    // Either direction is accepted here; headerKeepsTheSortShown settles which comes first.
    const bool ascending = f.controller.sortOrder() == Qt::AscendingOrder;
    QCOMPARE(shown, ascending ? QStringList({u"Review"_qs, u"Writing"_qs, u"Calls"_qs, u"Planning"_qs})
                              : QStringList({u"Planning"_qs, u"Calls"_qs, u"Writing"_qs, u"Review"_qs}));
}

void TestTaskTable::dateFormatChange()
{
    Fixture f;
    QHeaderView* header = f.table->horizontalHeader();
    m_env->set(QStringLiteral("dateFormat"), 3);
    // The setting alone does not tell the table. The notification makes it read the format again
    // and adapt the column.
    Q_EMIT VLNotificationCenter::defaultCenter()->VLDateFormatChangedNotification();
    const int width = header->sectionSize(Column::DateColumn);
    f.table->toggleDateColumn();
    // The format changes while the column is hidden, when its width must be left alone.
    m_env->set(QStringLiteral("dateFormat"), 0);
    Q_EMIT VLNotificationCenter::defaultCenter()->VLDateFormatChangedNotification();
    f.table->toggleDateColumn();
    // Hidden, it kept the width it had.
    QCOMPARE(header->sectionSize(Column::DateColumn), width);
    m_env->set(QStringLiteral("dateFormat"), 0);
}

void TestTaskTable::datesAreNeverCut_data()
{
    QTest::addColumn<int>("format");
    for (int format = 0; format < VLDateFormatTable::count; ++format) {
        // The format string is passed as an argument to "%s", so percent signs in it are not read
        // as placeholders.
        QTest::addRow("%s", qPrintable(VLDateFormatTable::formatString(format))) << format;
    }
}

// The longest dates of every format fit the date column in the row font the table draws with (here the fallback
// face, wider than the one the formats' widths were made for): "14 September 202" lost its last digit.
void TestTaskTable::datesAreNeverCut()
{
    QFETCH(int, format);
    Fixture f;
    // A hidden section reports a width of 0, so the column has to be showing before it is
    // measured.
    if (!f.table->isDateColumnVisible()) {
        f.table->toggleDateColumn();
    }
    m_env->set(QStringLiteral("dateFormat"), format);
    Q_EMIT VLNotificationCenter::defaultCenter()->VLDateFormatChangedNotification();
    const QFontMetricsF metrics(VLTaskRowPainter::rowFont(f.table->viewport()));
    const VLCalendarFormatter formatter(VLDateFormatTable::formatString(format));
    const int cell = f.table->horizontalHeader()->sectionSize(Column::DateColumn);
    QVERIFY(cell >= VLDateFormatTable::width(format));
    for (int month = 1; month <= 12; ++month) {
        // Two-digit days in all twelve months, 24 dates for each format, so the longest month name
        // is among them whatever the language.
        for (int day : {14, 28}) {
            const QString text = formatter.stringFromDate(QDateTime(QDate(2024, month, day), QTime(12, 0)));
            // Drawn 2 points in from the cell's left edge, and clipped by the cell.
            QVERIFY2(2 + metrics.horizontalAdvance(text) <= cell,
                     qPrintable(QStringLiteral("%1 in %2").arg(text).arg(cell)));
        }
    }
    // A date-format change follows the new format's needs.
    f.task(0)->setDate(QDateTime(QDate(2024, 9, 28), QTime(12, 0)));
    snapshot(f.grab(), QStringLiteral("dates-%1").arg(format));
    // The environment outlives this test, so the format goes back to 0 and is announced like any
    // other change.
    m_env->set(QStringLiteral("dateFormat"), 0);
    Q_EMIT VLNotificationCenter::defaultCenter()->VLDateFormatChangedNotification();
}

void TestTaskTable::fitDescription_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("extra");
    QTest::addColumn<QString>("kind");
    // `extra` is added to the text's own width plus 4, and 4 are taken off again as margin. Here
    // 10 points remain free, so nothing is altered.
    QTest::newRow("fits") << u"Planning the release"_qs << 10 << u"unchanged"_qs;
    // The text is 2 points too wide for the room. Its 39 characters can give up to 39 x 0.25 =
    // 9.75 points by closer spacing, so no letter is lost.
    QTest::newRow("just too wide") << u"Planning the release of the new version"_qs << -2 << u"tightened"_qs;
    // 120 points are missing, far more than the 9.75 that spacing can give, so the text is
    // shortened.
    QTest::newRow("far too wide") << u"Planning the release of the new version"_qs << -120 << u"cut"_qs;
    // The sum is negative here and is raised to the least cell of 8. Not even the dots fit, yet
    // they are still what is shown.
    QTest::newRow("column narrower than ...") << u"Planning"_qs << -1000 << u"dots"_qs;
    // The natural width is counted as at most 2000, so the cell is 2000 + 4 - 1404 = 600.
    QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('m')) << -1404 << u"cut"_qs;
}

void TestTaskTable::fitDescription()
{
    QFETCH(QString, text);
    QFETCH(int, extra);
    QFETCH(QString, kind);
    // Never drawn on: it only supplies the device for which the row font is made.
    QImage device(10, 10, QImage::Format_ARGB32);
    const QFont font = VLTaskRowPainter::rowFont(&device);
    // The cell is the text's own width plus 4, plus `extra`; never narrower than 8.
    const int natural = int(QFontMetricsF(font).horizontalAdvance(text));
    const int cell = std::max(8, std::min(natural, 2000) + 4 + extra);
    const VLTaskRowPainter::FittedText fitted = VLTaskRowPainter::fitDescription(text, font, cell);
    QFont drawn = font;
    // Measures with the returned spacing, as it has to be for drawing; the plain font would report
    // a tightened text as too wide.
    drawn.setLetterSpacing(QFont::AbsoluteSpacing, fitted.spacing);
    const int width = int(QFontMetricsF(drawn).horizontalAdvance(fitted.text));
    if (kind == u"unchanged") {
        QCOMPARE(fitted.text, text);
        QCOMPARE(fitted.spacing, 0.0);
    } else if (kind == u"tightened") {
        QCOMPARE(fitted.text, text);
        QVERIFY(fitted.spacing < 0 && fitted.spacing >= -0.25);
        QVERIFY(width <= cell - 4);
    } else if (kind == u"cut") {
        QVERIFY(fitted.text.endsWith(u"..."_qs));
        // Without its three dots the result must be the unaltered beginning of the text.
        QVERIFY(text.startsWith(fitted.text.chopped(3)));
        QVERIFY(width <= cell - 4);
        // One more character would not fit.
        const QString longer = text.left(fitted.text.size() - 3 + 1) + u"..."_qs;
        QVERIFY(int(QFontMetricsF(font).horizontalAdvance(longer.chopped(3))) +
                    QFontMetricsF(font).horizontalAdvance(u"..."_qs) >
                cell - 4);
    } else {
        QCOMPARE(fitted.text, u"..."_qs);
    }
}

void TestTaskTable::backgrounds()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.controller.setSelectionIndex(2);
    f.table->setFocus();
    // Far right in the description column: background only.
    auto colour = [&](const QImage& image, int row) {
        // Three points from the right edge, past the end of these short descriptions.
        return image.pixelColor(f.table->viewport()->width() - 3, f.cell(row, 0).center().y());
    };
    QImage image = f.grab();
    snapshot(image, QStringLiteral("table-active"));
    QVERIFY(near(colour(image, 0), Qt::white));
    // The band on every other row, in bytes about (237, 243, 254). The selected row below is about
    // (61, 128, 233).
    QVERIFY(near(colour(image, 1), QColor::fromRgbF(0.9294f, 0.9529f, 0.9961f)));
    QVERIFY(near(colour(image, 2), QColor::fromRgbF(0.2392f, 0.502f, 0.9137f)));
    // White text on the selected row: the time's pixels are white or blue, none black.
    bool white = false;
    const QRect time = f.cell(2, Column::TimeColumn);
    for (int x = time.left(); x < time.left() + 50; ++x) {
        for (int y = time.top(); y < time.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Both the row's blue and white have a high blue part, and so do the blends at the
            // edges of the letters. Black digits would fall below 150.
            QVERIFY(c.blue() > 150);
            white = white || near(c, Qt::white);
        }
    }
    QVERIFY(white);

    // With the focus elsewhere in the same window the selection stays but turns grey.
    f.elsewhere->setFocus();
    image = f.grab();
    snapshot(image, QStringLiteral("table-inactive"));
    QVERIFY(near(colour(image, 2), QColor::fromRgbF(0.7529f, 0.7529f, 0.7529f)));

    // Every selected row is drawn selected.
    f.table->setFocus();
    // Adds row 0 to the selection. Otherwise it would be white, so blue shows that the painter
    // looks at the whole selection and not only at the current row.
    f.table->selectionModel()->select(f.controller.index(0, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    image = f.grab();
    QVERIFY(near(colour(image, 0), QColor::fromRgbF(0.2392f, 0.502f, 0.9137f)));

    // The graphite appearance.
    m_env->set(QStringLiteral("AppleAquaColorVariant"), 6);
    // No notification is sent here: the next painting has to pick the setting up by itself.
    image = f.grab();
    QVERIFY(near(colour(image, 1), QColor::fromRgbF(0.9412f, 0.9412f, 0.9412f)));
    m_env->set(QStringLiteral("AppleAquaColorVariant"), 1);

    // An open pop-up keeps the row blue.
    f.controller.setSelectionIndex(3);
    f.doubleClick(3, Column::DateColumn);
    // The pop-up has taken the keyboard, but the table counts as active as long as its own editor
    // window is open.
    QVERIFY(f.table->isActive());
    image = f.grab();
    snapshot(image, QStringLiteral("table-date-open"));
    QVERIFY(near(colour(image, 3), QColor::fromRgbF(0.2392f, 0.502f, 0.9137f)));
    snapshot(f.table->dateWindow()->grab().toImage(), QStringLiteral("date-window"));
    f.table->endAllEditing();
}

void TestTaskTable::noteSymbolAndEditorBox()
{
    Fixture f;
    // Selects a row that is not measured for ink. The selection's blue has a red part of about 61
    // and would be counted as ink by the lambda below.
    f.controller.setSelectionIndex(3);
    auto inked = [](const QImage& image, const QRect& area) {
        int count = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                const QColor c = image.pixelColor(x, y);
                // Dark or strongly coloured pixels count. White and the pale band, with red at 237
                // and blue at 254, do not.
                count += c.red() < 200 || c.blue() < 150 ? 1 : 0;
            }
        }
        return count;
    };
    QImage image = f.grab();
    // A note shows its symbol; an empty note none.
    QVERIFY(inked(image, f.cell(0, Column::NoteColumn)) > 10);
    QCOMPARE(inked(image, f.cell(1, Column::NoteColumn)), 0);

    // The time editor: a white box on the blue row, black digits, the segment highlighted.
    f.doubleClick(3, Column::TimeColumn, 30);
    image = f.grab();
    snapshot(image, QStringLiteral("table-time-editor"));
    const QRect time = f.cell(3, Column::TimeColumn);
    // The offsets pick single features of the box: its white ground, its black left frame and the
    // highlight behind the minutes.
    QVERIFY(near(image.pixelColor(time.left() + 1, time.top() + 18), Qt::white));
    QVERIFY(near(image.pixelColor(time.left(), time.top() + 10), Qt::black));
    const QColor segment = image.pixelColor(time.left() + 21, time.top() + 16);
    QVERIFY(!near(segment, Qt::white));
    f.table->endAllEditing();

    // The widest time in the font the machine has keeps its last digit inside the box's frame, with white between:
    // in the fallback face "00:00:00" is wider than the 56 points the box had.
    f.task(3)->setSeconds(99 * 3600 + 59 * 60 + 59);
    // Opened on the hours, so the highlight is at the left and does not disturb the search for ink
    // on the right.
    f.doubleClick(3, Column::TimeColumn, 5);
    image = f.grab();
    snapshot(image, QStringLiteral("table-time-editor-wide"));
    const int box = VLTaskTimeEditor::boxWidth(VLTaskRowPainter::rowFont(f.table->viewport()));
    // The last column inside the box, where its right frame is drawn.
    const int frame = time.left() + box - 1;
    QVERIFY(near(image.pixelColor(frame, time.top() + 10), Qt::black));
    // Becomes the rightmost column with dark pixels, left of the frame. It stays at -1 if no digit
    // is found, which the check below then rejects.
    int lastInk = -1;
    for (int x = time.left() + 40; x < frame; ++x) {
        for (int y = time.top() + 3; y < time.top() + 18; ++y) {
            if (image.pixelColor(x, y).lightness() < 160) {
                lastInk = x;
            }
        }
    }
    // Strictly less than frame - 1 leaves at least one clear column: with the frame at 80 the last
    // ink may be at 78, and 79 is white.
    QVERIFY2(lastInk > time.left() + 40 && lastInk < frame - 1,
             qPrintable(QStringLiteral("last ink at %1, frame at %2").arg(lastInk).arg(frame)));
    QCOMPARE(f.table->stepper()->x(), time.left() + box);
    f.table->endAllEditing();

    // From here on only pictures are taken for looking at; nothing is compared.
    f.doubleClick(1, Column::DescriptionColumn);
    QTest::keyClicks(f.table->descriptionEditor(), QStringLiteral("Calls to the printer"));
    snapshot(f.table->viewport()->grab().toImage(), QStringLiteral("table-description-editor"));
    f.table->endAllEditing();
    f.doubleClick(0, Column::NoteColumn);
    snapshot(f.table->noteWindow()->grab().toImage(), QStringLiteral("note-window"));
    f.table->endAllEditing();
}

void TestTaskTable::dragImage()
{
    Fixture f;
    f.controller.setSelectionRange(0, 3);
    const QRect row = QRect(0, f.cell(1, 0).top(), f.table->viewport()->width(), f.cell(1, 0).height());
    const QPoint pointer(40, row.top() + 5);
    QPoint hotSpot;
    // Three rows are dragged, but the picture has the size of one, the row under the pointer.
    const QImage image = f.table->dragImageForRows({1, 2, 3}, pointer, &hotSpot);
    snapshot(image, QStringLiteral("drag-image"));
    QCOMPARE(image.size(), row.size() + QSize(2, 2));
    // The image lies over the row: its centre is the row's centre.
    QCOMPARE(QPointF(pointer - hotSpot) + QPointF(image.width() / 2.0, image.height() / 2.0), QRectF(row).center());
    QCOMPARE(f.table->mouseDownPoint(), QPointF(pointer));
    // Tinted blue inside the rounded shape, clear in the corners, the row's text in the middle.
    const QColor inside = image.pixelColor(image.width() - 20, image.height() / 2);
    QVERIFY(inside.alpha() > 20 && inside.blue() > inside.red());
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    int dark = 0;
    // The first 60 columns hold the time, which must come out dark and fairly opaque on the
    // translucent tint.
    for (int x = 0; x < 60; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            dark += c.alpha() > 100 && c.red() < 120 ? 1 : 0;
        }
    }
    QVERIFY(dark > 10);
}

void TestTaskTable::tickRepaintsOneRow()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.controller.setSelectionIndex(1);
    // Works off the repaint caused by the selection, so it cannot mix with the ones counted below.
    QCoreApplication::processEvents();
    f.table->viewport()->repaint();
    // The full repaint draws all four rows. This is the base against which the single row of the
    // tick is compared.
    QCOMPARE(f.table->paintedRowCount(), 4);
    f.task(1)->addSecondsToTime(1);
    QCoreApplication::processEvents();
    // The count is that of the latest painting. A running timer changes one task each second, and
    // that must not redraw the other rows.
    QCOMPARE(f.table->paintedRowCount(), 1);
}

// F2 opens the description editor on the selected row, as a double click does; without a selection it opens nothing.
void TestTaskTable::f2EditsTheSelectedDescription()
{
    Fixture f;
    // -1 means no selected row.
    f.controller.setSelectionIndex(-1);
    QTest::keyClick(f.table, Qt::Key_F2);
    QVERIFY(!f.table->editingDescription());
    f.controller.setSelectionIndex(1);
    QTest::keyClick(f.table, Qt::Key_F2);
    QVERIFY(f.table->editingDescription());
    QCOMPARE(f.table->editingTask(), f.task(1));
    QVERIFY(f.table->descriptionEditor()->hasFocus());
    // The whole text is selected: typing replaces it.
    QTest::keyClicks(f.table->descriptionEditor(), QStringLiteral("Phone"));
    QTest::keyClick(f.table->descriptionEditor(), Qt::Key_Return);
    QCOMPARE(f.task(1)->VL_TASK_DESCRIPTION(), u"Phone"_qs);
    QVERIFY(f.table->hasFocus());
}

void TestTaskTable::escapeCancelsTheTimeEdit_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("stepperClicks");
    // Seconds added to the task behind the editor's back while the edit is open. The sign of
    // stepperClicks gives the direction: positive up, negative down.
    QTest::addColumn<double>("timedMeanwhile");
    // Rows of the fixture: 0 is 1:07:30 (4050 s), 3 is 0:00:00.
    QTest::newRow("typed minutes") << 0 << u"42"_qs << 0 << 0.0;
    QTest::newRow("stepper up") << 0 << QString() << 3 << 0.0;
    // Both clicks are stopped at zero and take nothing away. Undoing them by adding two minutes
    // back would leave 0:02:00 instead of 0.
    QTest::newRow("stepper down at 0:00:00") << 3 << QString() << -2 << 0.0;
    QTest::newRow("typed and stepped") << 0 << u"5"_qs << -1 << 0.0;
    // Typing 9 makes 1:59:30 (7170 s) and the timer adds 5 to reach 7175. Escape must give 4050 +
    // 5 = 4055, so restoring the old value alone would be wrong.
    QTest::newRow("the timer ran meanwhile") << 0 << u"9"_qs << 0 << 5.0;
}

// Escape takes back what the edit typed or stepped, and nothing the timer added in the meantime; the edit ends.
void TestTaskTable::escapeCancelsTheTimeEdit()
{
    QFETCH(int, row);
    QFETCH(QString, digits);
    QFETCH(int, stepperClicks);
    QFETCH(double, timedMeanwhile);
    Fixture f;
    const double before = f.task(row)->time();
    f.doubleClick(row, Column::TimeColumn, 30); // minutes
    QTest::keyClicks(f.table, digits);
    VLStepper* stepper = f.table->stepper();
    for (int i = 0; i < std::abs(stepperClicks); ++i) {
        QTest::mouseClick(stepper, Qt::LeftButton, {},
                          stepperClicks > 0 ? stepper->upRect().center() : stepper->downRect().center());
    }
    // Makes sure there is something to undo. The row that steps down from zero is left out,
    // because its time rightly stays the same.
    if (!digits.isEmpty() || stepperClicks > 0) {
        QVERIFY(f.task(row)->time() != before);
    }
    f.task(row)->addSecondsToTime(timedMeanwhile);
    QTest::keyClick(f.table, Qt::Key_Escape);
    QCOMPARE(f.task(row)->time(), before + timedMeanwhile);
    QCOMPARE(f.table->editing(), int(VLTaskTable::NoSegment));
    QVERIFY(!stepper->isVisible());
    // Digits after the edit change nothing.
    QTest::keyClicks(f.table, u"7"_qs);
    QCOMPARE(f.task(row)->time(), before + timedMeanwhile);
}

void TestTaskTable::contextMenuItems_data()
{
    QTest::addColumn<QString>("item");
    // The names are the keys by which taskMenuItems() finds the action, and the branches below
    // compare them again.
    QTest::newRow("new task") << u"newTask"_qs;
    QTest::newRow("delete task") << u"deleteTask"_qs;
    QTest::newRow("edit time") << u"editTime"_qs;
    QTest::newRow("edit date") << u"editDate"_qs;
    QTest::newRow("edit note") << u"editNote"_qs;
    QTest::newRow("edit description") << u"editDescription"_qs;
}

// Each item of the rows' context menu, opened from the keyboard, does what its command does on the selected row; it
// is disabled where it could not (no selected row; the date or note column hidden).
void TestTaskTable::contextMenuItems()
{
    QFETCH(QString, item);
    Fixture f;
    // Off while the commands run, since deleteTask is expected to have removed its row right after
    // the trigger. It is set back at the end because later tests share the settings.
    m_env->set(QStringLiteral("taskDeleteCheck"), false);
    f.controller.setSelectionIndex(2);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), f.table->mapToGlobal(QPoint(0, 0)));
    // Sent to the table itself, as for a key press. Opening the menu is also what brings the
    // items' enabled states up to date.
    QApplication::sendEvent(f.table, &key);
    QMenu* menu = f.table->taskMenu();
    QVERIFY(menu->isVisible());
    QAction* action = f.table->taskMenuItems().action(item);
    QVERIFY(action && action->isEnabled());
    // Closed first and then triggered directly, so the command runs without the menu in its way.
    menu->hide();
    action->trigger();
    QApplication::processEvents();
    if (item == u"newTask") {
        QCOMPARE(f.controller.rowCount(), 5);
        QCOMPARE(f.controller.selectionIndex(), 4);
    } else if (item == u"deleteTask") {
        QCOMPARE(f.controller.rowCount(), 3);
        // The deleted row was "Writing", and "Review" has moved up from row 3 into its place.
        QCOMPARE(f.task(2)->VL_TASK_DESCRIPTION(), u"Review"_qs);
    } else if (item == u"editTime") {
        // Without a pointer position to choose a segment, the edit begins with the minutes.
        QCOMPARE(f.table->editing(), int(VLTaskTable::Minutes));
        QCOMPARE(f.table->editingRow(), 2);
    } else if (item == u"editDate") {
        QVERIFY(f.table->editingDate());
        QCOMPARE(f.table->editingTask(), f.task(2));
    } else if (item == u"editNote") {
        QVERIFY(f.table->editingNote());
        QCOMPARE(f.table->editingTask(), f.task(2));
    } else {
        QVERIFY(f.table->editingDescription());
        QCOMPARE(f.table->editingTask(), f.task(2));
    }
    f.table->endAllEditing();

    // Without a selected row only "New Task" applies; a hidden column's editor is not offered.
    const bool adds = item == u"newTask";
    f.controller.setSelectionIndex(-1);
    // Opened again, because the states are read after an opening that has seen the new selection.
    QApplication::sendEvent(f.table, &key);
    QCOMPARE(action->isEnabled(), adds);
    menu->hide();
    if (item == u"editDate" || item == u"editNote") {
        // With a row selected once more, the hidden column is the only remaining reason for the
        // item to be disabled.
        f.controller.setSelectionIndex(0);
        item == u"editDate" ? f.table->toggleDateColumn() : f.table->toggleNoteColumn();
        QApplication::sendEvent(f.table, &key);
        QVERIFY(!action->isEnabled());
        menu->hide();
    }
    m_env->set(QStringLiteral("taskDeleteCheck"), true);
}

// From the keyboard (the context menu key, Shift+F10) the menus open where the keyboard user works: under the
// selected row's cell, under the header's sort column; a right click opens them at the pointer.
void TestTaskTable::contextMenuPlaces()
{
    Fixture f;
    QMenu* menu = f.table->taskMenu();
    f.controller.setSelectionIndex(2);
    // The current index supplies the column: the menu opens under this cell, not just anywhere
    // along the selected row.
    f.table->setCurrentIndex(f.controller.index(2, Column::DescriptionColumn));
    const QRect cell = f.cell(2, Column::DescriptionColumn);
    const QPoint underCell = f.table->viewport()->mapToGlobal(QPoint(cell.left() + 4, cell.bottom() + 1));
    // Handled as a key press by the table, while the context menu key further down arrives as an
    // event; both must lead to the same place.
    QTest::keyClick(f.table, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), underCell);
    menu->hide();
    // The context menu key arrives as a context menu event from the keyboard, wherever the pointer is.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(300, 5), f.table->mapToGlobal(QPoint(300, 5)));
    QApplication::sendEvent(f.table, &key);
    QCOMPARE(menu->pos(), underCell);
    menu->hide();
    const QPoint pointer = f.table->viewport()->mapToGlobal(f.at(0, Column::TimeColumn, 10));
    // A right click arrives at the viewport with the pointer's position, and row 0 differs from
    // the selected row 2, so the place cannot come from the selection.
    QContextMenuEvent click(QContextMenuEvent::Mouse, f.at(0, Column::TimeColumn, 10), pointer);
    QApplication::sendEvent(f.table->viewport(), &click);
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), pointer);
    menu->hide();
    // The rows' menu holds the header's "Columns" menu too, so the keyboard reaches it.
    QVERIFY(menu->actions().contains(f.table->columnMenu()->menuAction()));

    auto* header = static_cast<VLTableHeaderView*>(f.table->horizontalHeader());
    header->setSortIndicator(Column::DescriptionColumn, Qt::AscendingOrder);
    QContextMenuEvent headerKey(QContextMenuEvent::Keyboard, QPoint(0, 0), header->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(header->viewport(), &headerKey);
    QVERIFY(f.table->columnMenu()->isVisible());
    // Four points into the sorted section and just below the header, which matches the inset used
    // for the rows' menu.
    const QPoint underSection = header->viewport()->mapToGlobal(
        QPoint(header->sectionViewportPosition(Column::DescriptionColumn) + 4, header->viewport()->height()));
    QCOMPARE(f.table->columnMenu()->pos(), underSection);
    f.table->columnMenu()->hide();
}

// The header shows the sort column and direction; the first click on a column sorts it ascending, the second
// reverses it.
void TestTaskTable::headerKeepsTheSortShown()
{
    Fixture f;
    QHeaderView* header = f.table->horizontalHeader();
    QVERIFY(header->isSortIndicatorShown());
    const auto clickTime = [&] {
        // Looked up on every click, so the lambda keeps working if the columns shift.
        const int x = header->sectionViewportPosition(Column::TimeColumn) + 10;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    const auto shown = [&] {
        QStringList names;
        for (VLTask* task : f.controller.arrangedObjects()) {
            names << task->VL_TASK_DESCRIPTION();
        }
        return names;
    };
    clickTime();
    QCOMPARE(header->sortIndicatorSection(), int(Column::TimeColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(shown(), QStringList({u"Review"_qs, u"Writing"_qs, u"Calls"_qs, u"Planning"_qs}));
    clickTime();
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(f.controller.sortOrder(), Qt::DescendingOrder);
    QCOMPARE(shown(), QStringList({u"Planning"_qs, u"Calls"_qs, u"Writing"_qs, u"Review"_qs}));
    // Once the sorted order has become the stored one, the header still shows how it was made.
    f.controller.writeArrangedOrderToContent();
    QCOMPARE(header->sortIndicatorSection(), int(Column::TimeColumn));
    // The third click turns descending into ascending. If the direction had been forgotten, the
    // header could not continue the alternation.
    clickTime();
    QCOMPARE(shown(), QStringList({u"Review"_qs, u"Writing"_qs, u"Calls"_qs, u"Planning"_qs}));
    snapshot(header->grab().toImage(), QStringLiteral("header-sorted"));
}

void TestTaskTable::columnsShrinkInANarrowTable_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("format");
    // The rows are chosen to reach each of the three cases told apart in the test: room for all,
    // shrinking columns, and least widths with scrolling.
    QTest::newRow("room for all, short dates") << 520 << 0;
    QTest::newRow("the description gives way") << 210 << 0;
    QTest::newRow("the others shrink, short dates") << 170 << 0;
    QTest::newRow("the others shrink, long dates") << 240 << 3;
    QTest::newRow("long dates, narrower than every least width") << 200 << 3;
    QTest::newRow("narrower than every least width") << 90 << 0;
}

// A narrow table: the description gives way first, then time, date and note shrink towards what their content
// needs, and no time or date is cut while the least widths fit.
void TestTaskTable::columnsShrinkInANarrowTable()
{
    QFETCH(int, width);
    QFETCH(int, format);
    Fixture f;
    m_env->set(QStringLiteral("dateFormat"), format);
    Q_EMIT VLNotificationCenter::defaultCenter()->VLDateFormatChangedNotification();
    // A long month name and a two-digit day, together with the 99:59:59 below, ask for the most
    // width in the first row.
    f.task(0)->setDate(QDateTime(QDate(2024, 9, 28), QTime(12, 0)));
    f.task(0)->setSeconds(99 * 3600 + 59 * 60 + 59);
    f.window.resize(width, 240);
    QTRY_COMPARE(f.table->width(), width);
    QApplication::processEvents();
    snapshot(f.grab(), QStringLiteral("narrow-%1-%2").arg(width).arg(format));
    QHeaderView* header = f.table->horizontalHeader();
    const QFont font = VLTaskRowPainter::rowFont(f.table->viewport());
    const int leastTime = VLTaskColumns::leastTimeWidth(font);
    const int leastDate = VLTaskColumns::leastDateWidth(format, font);
    // What time, date and note take when there is room. With a date column of 100 this is 76 + 100
    // + 40 = 216, and 500 points of room would leave 284 for the description.
    const int natural = 76 + f.table->dateColumnWidth(format) + 40;
    // The viewport's width, not the window's, because a frame or scroll bar takes its part.
    const int room = f.table->viewport()->width();
    const int time = header->sectionSize(Column::TimeColumn);
    const int date = header->sectionSize(Column::DateColumn);
    const int note = header->sectionSize(Column::NoteColumn);
    // The cases are worked out from the font's real measures instead of being written into the
    // data, so the same row may fall into another case on a machine with other fonts.
    if (room >= natural + header->minimumSectionSize()) {
        QCOMPARE(time, 76);
        QCOMPARE(date, f.table->dateColumnWidth(format));
        QCOMPARE(note, 40);
        QCOMPARE(header->sectionSize(Column::DescriptionColumn), room - natural);
    } else if (room >= leastTime + leastDate + VLTaskColumns::kLeastNoteWidth + header->minimumSectionSize()) {
        // Everything fits: the description at its least, the others shrunk no further than they must.
        QCOMPARE(time + date + note + header->minimumSectionSize(), room);
        QVERIFY(time >= leastTime && date >= leastDate && note >= VLTaskColumns::kLeastNoteWidth);
    } else {
        // Each at its least, and the rows scroll sideways to what does not fit.
        QCOMPARE(time, leastTime);
        QCOMPARE(date, leastDate);
        QCOMPARE(note, int(VLTaskColumns::kLeastNoteWidth));
        QCOMPARE(header->sectionSize(Column::DescriptionColumn), header->minimumSectionSize());
        // The columns together are wider than the viewport, so there has to be something to
        // scroll.
        QVERIFY(f.table->horizontalScrollBar()->maximum() > 0);
    }
    // The figures are whole in their cells: the time 3 in, the date 2 in from the left.
    const QFontMetricsF metrics(font);
    // Nines in every place stand for the widest time, whatever digits the cell shows. This holds
    // in all three cases, since no column goes below its least width.
    QVERIFY(3 + metrics.horizontalAdvance(u"99:99:99"_qs) <= time);
    const QString day = VLCalendarFormatter(VLDateFormatTable::formatString(format)).stringFromDate(f.task(0)->date());
    QVERIFY2(2 + metrics.horizontalAdvance(day) <= date, qPrintable(day));
    // Put back and announced, so the next row and the next test start with format 0.
    m_env->set(QStringLiteral("dateFormat"), 0);
    Q_EMIT VLNotificationCenter::defaultCenter()->VLDateFormatChangedNotification();
}

// Creates the QApplication first, which initTestCase needs when it sets the font.
QTEST_MAIN(TestTaskTable)
#include "tst_tasktable.moc"
