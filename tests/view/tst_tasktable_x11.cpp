// The task table driven by real X11 input: xdotool moves the pointer, clicks and types into an Xvfb server, so the
// events come through the X server and Qt's xcb platform as a user's would. Run under xvfb-run.
#include "VLDatePickerView.h"
#include "VLEditWindow.h"
#include "VLJob.h"
#include "VLJobs.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

using namespace VLTestTrees;
using Column = VLTaskArrayController::Column;

namespace {
bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

bool clickAt(const QPoint& global, int repeat = 1)
{
    return xdotool({u"mousemove"_qs, u"--sync"_qs, QString::number(global.x()), QString::number(global.y())}) &&
           xdotool({u"click"_qs, u"--repeat"_qs, QString::number(repeat), u"--delay"_qs, u"60"_qs, u"1"_qs});
}
} // namespace

class TestTaskTableX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb") {
            QSKIP("needs an X server (run under xvfb-run)");
        }
        m_env = std::make_unique<VLTestEnvironment>();
    }
    void doubleClickTypeAndClickOutside();
    void quickClicksOnAMonthArrow_data();
    void quickClicksOnAMonthArrow();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestTaskTableX11::doubleClickTypeAndClickOutside()
{
    VLJobs jobs;
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJob* job = addJob(*root, QStringLiteral("Job"));
    addTask(*job, 600, QStringLiteral("Calls"), QStringLiteral("old note"));
    addTask(*job, 60, QStringLiteral("Review"));
    jobs.setRoot(std::move(root));
    jobs.setCurrentJob(job);
    VLTaskArrayController controller(&jobs);
    QWidget window;
    auto* table = new VLTaskTable(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(table);
    layout->addWidget(new QLineEdit(&window));
    table->setArrayController(&controller);
    window.setGeometry(100, 100, 500, 220);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto centreOf = [&](int row, int column) {
        const QRect cell = table->visualRect(controller.index(row, column));
        return table->viewport()->mapToGlobal(QPoint(cell.left() + 10, cell.center().y()));
    };
    // A real double click on a description, real typing, Return.
    QVERIFY(clickAt(centreOf(1, Column::DescriptionColumn), 2));
    QTRY_VERIFY(table->editingDescription());
    QVERIFY(xdotool({u"type"_qs, u"--delay"_qs, u"20"_qs, u"Proofreading"_qs}));
    QVERIFY(xdotool({u"key"_qs, u"Return"_qs}));
    QTRY_COMPARE(controller.taskAtRow(1)->VL_TASK_DESCRIPTION(), u"Proofreading"_qs);

    // The note pop-up: typing goes into it, a real click outside stores and closes it.
    QVERIFY(clickAt(centreOf(0, Column::NoteColumn), 2));
    QTRY_VERIFY(table->noteWindow()->isVisible());
    QTRY_VERIFY(table->noteTextView()->hasFocus());
    QVERIFY(xdotool({u"type"_qs, u"--delay"_qs, u"20"_qs, u"new note"_qs}));
    QTRY_COMPARE(table->noteTextView()->toPlainText(), u"new note"_qs);
    QVERIFY(clickAt(centreOf(1, Column::TimeColumn)));
    QTRY_VERIFY(!table->noteWindow()->isVisible());
    QCOMPARE(controller.taskAtRow(0)->note(), u"new note"_qs);

    // Time by typing into the minutes segment.
    const QRect time = table->visualRect(controller.index(1, Column::TimeColumn));
    QVERIFY(clickAt(table->viewport()->mapToGlobal(QPoint(time.left() + 30, time.center().y())), 2));
    QTRY_COMPARE(table->editing(), int(VLTaskTable::Minutes));
    QVERIFY(xdotool({u"type"_qs, u"--delay"_qs, u"20"_qs, u"25"_qs}));
    QTRY_COMPARE(controller.taskAtRow(1)->time(), 25 * 60.0);
    QVERIFY(xdotool({u"key"_qs, u"Return"_qs}));
    QTRY_COMPARE(table->editing(), int(VLTaskTable::NoSegment));
}

void TestTaskTableX11::quickClicksOnAMonthArrow_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("two on the next arrow") << true << 2 << QDate(2008, 5, 12);
    QTest::newRow("three on the next arrow") << true << 3 << QDate(2008, 6, 12);
    QTest::newRow("two on the previous arrow") << false << 2 << QDate(2008, 1, 12);
}

// Quick clicks on an arrow of the date pop-up, as the X server sends them (the second press of a pair arrives as a
// double click): each click steps a month, none chooses a day or closes the calendar.
void TestTaskTableX11::quickClicksOnAMonthArrow()
{
    QFETCH(bool, forward);
    QFETCH(int, clicks);
    QFETCH(QDate, expected);
    VLJobs jobs;
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJob* job = addJob(*root, QStringLiteral("Job"));
    VLTask* task = addTask(*job, 600, QStringLiteral("Calls"), std::nullopt,
                           QDateTime(QDate(2008, 3, 12), QTime(15, 45), Qt::LocalTime).toUTC());
    jobs.setRoot(std::move(root));
    jobs.setCurrentJob(job);
    VLTaskArrayController controller(&jobs);
    VLTaskTable table;
    table.setArrayController(&controller);
    table.setGeometry(100, 100, 500, 220);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    table.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&table));

    const QRect cell = table.visualRect(controller.index(0, Column::DateColumn));
    QVERIFY(clickAt(table.viewport()->mapToGlobal(cell.center()), 2));
    QTRY_VERIFY(table.dateWindow()->isVisible());
    VLDatePickerView* picker = table.datePicker();
    QTRY_VERIFY(QTest::qWaitForWindowExposed(picker->window()));
    // A loaded machine may place the pop-up and take its grab a little after it is exposed; a click before that
    // lands elsewhere, so wait until it is the active pop-up and stands still.
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(picker->window()));
    QPoint lastPlace(-1, -1);
    QTRY_VERIFY([&] {
        const QPoint place = picker->mapToGlobal(QPoint(0, 0));
        const bool still = place == lastPlace;
        lastPlace = place;
        return still;
    }());
    const QRectF arrow = forward ? picker->nextMonthRect() : picker->previousMonthRect();
    QVERIFY(clickAt(picker->mapToGlobal(arrow.center().toPoint()), clicks));
    QTRY_COMPARE(task->date().toLocalTime().date(), expected);
    // Nothing more arrives late.
    QTest::qWait(300);
    QCOMPARE(task->date().toLocalTime(), QDateTime(expected, QTime(15, 45), Qt::LocalTime));
    QVERIFY(table.dateWindow()->isVisible());
    table.closeDateWindow();
}

QTEST_MAIN(TestTaskTableX11)
#include "tst_tasktable_x11.moc"
