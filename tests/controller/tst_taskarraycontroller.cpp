/*
 * Exercises the task table's model on small jobs whose tasks have one-letter descriptions, so that
 * a whole order can be compared as a short string. A fixture builds a job, makes it current and
 * puts a controller over it; each test then changes the list through the controller, the job or a
 * real table widget. Results are read back from both sides: the arranged order the controller
 * shows and the order stored in the job. An accepted drop is only queued, so the tests must turn
 * the event loop before they look at its result. Expectations that depend on kSecondBuild differ
 * because that build does not react to the table-sorted notification.
 */
#include "KRAppController.h"
#include "VLAlert.h"
#include "VLBuildFlavour.h"
#include "VLJob.h"
#include "VLJobs.h"
#include "VLNotificationCenter.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDataStream>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <random>

using namespace VLTestTrees;

namespace {
// The application controller's part in the task list: it counts the saves it is asked for.
struct SaveCounter : VLJobDataKeeper
{
    void saveAllJobData() override { ++saves; }
    // Tests compare this with an exact number: adding a task must give 1, a cancelled removal 0.
    int saves = 0;
};

// One job of tasks named by the letters of `names` (A with 10 s, B with 20 s, ...), current in its own job tree,
// with the controller over it under the model tester.
struct Fixture
{
    // Declaration order matters here. Members are destroyed from the last up, so the tester goes
    // before the controller it watches, and the controller before the jobs and the keeper it was
    // given by pointer.
    SaveCounter keeper;
    VLJobs jobs;
    // Not owned. The job belongs to the root group, which moves into `jobs`; moving the unique_ptr
    // leaves the job at the same address, so this pointer stays good.
    VLJob* job = nullptr;
    std::unique_ptr<VLTaskArrayController> controller;
    std::unique_ptr<QAbstractItemModelTester> tester;

    explicit Fixture(const QString& names = QStringLiteral("ABCDE"))
    {
        auto root = std::make_unique<VLJobGroup>(-1);
        job = addJob(*root, QStringLiteral("Job"));
        for (qsizetype i = 0; i < names.size(); ++i) {
            // The seconds follow the position, not the letter: with "CAB", C gets 10 s, A 20 s and
            // B 30 s.
            addTask(*job, 10.0 * double(i + 1), QString(names.at(i)));
        }
        jobs.setRoot(std::move(root));
        jobs.setCurrentJob(job);
        controller = std::make_unique<VLTaskArrayController>(&jobs);
        controller->setController(&keeper);
        // In QtTest mode a broken model rule, such as rows changing without the matching begin and
        // end signals, fails the test that is running, even where that test has no check of its
        // own for it.
        tester = std::make_unique<QAbstractItemModelTester>(controller.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    // The arranged descriptions.
    QString shown() const
    {
        QString text;
        for (VLTask* task : controller->arrangedObjects()) {
            text += task->VL_TASK_DESCRIPTION();
        }
        return text;
    }
    // The job's stored order.
    QString stored() const
    {
        QString text;
        for (const auto& task : job->tasks()) {
            text += task->VL_TASK_DESCRIPTION();
        }
        return text;
    }
    // Descriptions are joined in the order selectedObjects() returns them, and the expected
    // strings list them in row order, such as "BD".
    QString selected() const
    {
        QString text;
        for (VLTask* task : controller->selectedObjects()) {
            text += task->VL_TASK_DESCRIPTION();
        }
        return text;
    }
    // Replaces the selection with these full rows, from column 0 to the last. An empty list clears
    // the selection, which the "nothing selected" case of remove() relies on.
    void select(const std::vector<int>& rows)
    {
        QItemSelection selection;
        for (int row : rows) {
            selection.select(controller->index(row, 0), controller->index(row, VLTaskArrayController::ColumnCount - 1));
        }
        controller->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // The caller owns the payload, as mimeData() hands over a new object. Starting another drag on
    // the same controller makes an earlier payload stale, so take a second one only where that is
    // wanted.
    std::unique_ptr<QMimeData> drag(const std::vector<int>& rows) const
    {
        QModelIndexList indexes;
        for (int row : rows) {
            indexes.append(controller->index(row, 0));
        }
        return std::unique_ptr<QMimeData>(controller->mimeData(indexes));
    }
};

// The move as first described: one task at a time, from the largest position down, each taken out and put in
// before the (adjusted) target.
QString referenceMove(QString list, std::vector<int> rows, int target)
{
    // `rows` is a copy, so sorting it leaves the caller's list as it was.
    std::sort(rows.begin(), rows.end());
    unsigned t = unsigned(target);
    int k = 0;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const unsigned i = unsigned(*it);
        int from = 0;
        // A row at or below the target moves up. Those already moved up were put in above it and
        // pushed it down by one each, which `k` makes good. With "ABCDE", rows 1 and 3 and target
        // 0, D goes first and gives "DABCE"; B is then at 1 + 1 = 2, and the result is "BDACE".
        if (i >= t) {
            from = int(i) + k;
            ++k;
        } else {
            from = int(i);
            // Taking out a row above the target shifts the target up by one. With rows 0 and 1 and
            // target 3, B goes in at 2, giving "ACBDE", then A at 1, giving "CABDE". The unsigned
            // value cannot wrap, because i < t means that t is at least 1.
            --t;
        }
        const QChar task = list.at(from);
        list.remove(from, 1);
        list.insert(int(t), task);
    }
    return list;
}

// A drag payload with the header of `real` and the rows given, for rows the table would never write.
QByteArray rewritten(const QByteArray& real, const QList<qint32>& rows, qint64 pidDelta = 0)
{
    // QDataStream takes a non-const pointer to the array, so the reading is done from a copy.
    QByteArray copy = real;
    QDataStream in(&copy, QIODevice::ReadOnly);
    // Both streams are pinned to one format version, so that the header fields are decoded and
    // encoded alike whatever Qt the test runs on.
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint64 pid = 0;
    quint64 token = 0;
    quint64 serial = 0;
    in >> magic >> pid >> token >> serial;
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_0);
    // Apart from `pidDelta`, the header is passed on unchanged, token and serial included. A
    // refusal is therefore down to the process id or the rows that the test altered. The row count
    // goes before the rows.
    stream << magic << qint64(pid + pidDelta) << token << serial << quint32(rows.size());
    for (qint32 row : rows) {
        stream << row;
    }
    return out;
}
} // namespace

// Qt Test runs the private slots as tests, with initTestCase() once at the start and init() before
// each test and each of its data rows. A slot ending in _data fills the table for the test of the
// same name.
class TestTaskArrayController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_env = std::make_unique<VLTestEnvironment>(); }
    void init()
    {
        // Shown alerts pile up across tests, and remove() checks their exact number, so the list
        // has to start empty.
        VLAlert::clearShownAlerts();
        // With the confirmation off, tests that call the controller's remove() need no prepared
        // answer. The remove() test sets its own value after this.
        m_env->set(QStringLiteral("taskDeleteCheck"), false);
    }

    void drop_data();
    void drop();
    void movedOrderMatchesStepByStep();
    void dropRefused_data();
    void dropRefused();
    void dropAfterRemovalDoesNothing();
    void sortIsStableAndWrittenBack();
    void add_data();
    void add();
    void remove_data();
    void remove();
    void removeSelectedLastRow();
    void removeWithEditorOpen_data();
    void removeWithEditorOpen();
    void foreignChangeOfTheJob();
    void tickUpdatesOneRow();

private:
    std::unique_ptr<VLTestEnvironment> m_env;
};

// `target` is a gap between rows of the order before the move, from 0 (above the first) to 5
// (below the last). For "two down", gap 3 lies before D; without A and B the rest is CDE, and the
// two go in before D, giving "CABDE".
void TestTaskArrayController::drop_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("selected");

    QTest::newRow("two down") << QList<int>{0, 1} << 3 << u"CABDE"_qs << u"AB"_qs;
    QTest::newRow("two apart up to the top") << QList<int>{1, 3} << 0 << u"BDACE"_qs << u"BD"_qs;
    // A row has two gaps that leave it in place, the one above it and the one below it: 2 and 3
    // for C.
    QTest::newRow("onto itself") << QList<int>{2} << 2 << u"ABCDE"_qs << u"C"_qs;
    QTest::newRow("just below itself") << QList<int>{2} << 3 << u"ABCDE"_qs << u"C"_qs;
    QTest::newRow("to the end") << QList<int>{0, 2} << 5 << u"BDEAC"_qs << u"AC"_qs;
    QTest::newRow("last to the top") << QList<int>{4} << 0 << u"EABCD"_qs << u"E"_qs;
    QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4} << 2 << u"ABCDE"_qs << u"ABCDE"_qs;
}

void TestTaskArrayController::drop()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, target);
    QFETCH(QString, order);
    QFETCH(QString, selected);
    Fixture f;
    // The timer runs on C: after the move it must still run on C.
    f.job->setSelectedTask(2);
    // The spies must exist before the drop, since they record only signals sent after they are
    // made.
    QSignalSpy sorted(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLTableSortedNotification);
    QSignalSpy selection(f.controller.get(), &VLTaskArrayController::selectionDidChange);

    const std::vector<int> dragged(rows.begin(), rows.end());
    auto data = f.drag(dragged);
    // Drag feedback and the drop itself are separate calls, and both have to agree that the
    // payload is fit.
    QVERIFY(f.controller->canDropMimeData(data.get(), Qt::MoveAction, target, 0, {}));
    QVERIFY(f.controller->acceptDrop(data.get(), target));
    // Accepted at once, carried out on the next turn.
    QCOMPARE(f.shown(), u"ABCDE"_qs);
    // Runs the queued move. Without this turn of the event loop the order would still be "ABCDE".
    QCoreApplication::processEvents();

    QCOMPARE(f.shown(), order);
    QCOMPARE(f.stored(), order);
    QCOMPARE(f.selected(), selected);
    // The second build posts nothing after a move and makes no call of its own to the selection handler; the
    // selection's own change of rows still reaches it, so the job's selected task stays the task moved.
    QCOMPARE(sorted.count(), kSecondBuild ? 0 : 1);
    // In the second build a move that changes no order may leave the selection handler without a
    // call, so the check is left out for that case.
    if (!kSecondBuild || order != u"ABCDE"_qs) {
        QVERIFY(!selection.isEmpty());
    }
    QCOMPARE(f.job->selectedTaskObject()->VL_TASK_DESCRIPTION(), u"C"_qs);
    // A payload is good for one drop only.
    QVERIFY(!f.controller->acceptDrop(data.get(), 0));
}

// Checks the one-pass calculation against referenceMove() on many small lists. movedOrder() gives,
// for each new position, the old row that goes there: five rows with 1 and 3 moved to 0 give 1, 3,
// 0, 2, 4, read off as "BDACE".
void TestTaskArrayController::movedOrderMatchesStepByStep()
{
    // The fixed seed gives the same 2000 cases on each run, so a failure can be repeated.
    std::mt19937 random(20080301);
    const QString letters = QStringLiteral("ABCDEFGHIJKL");
    for (int round = 0; round < 2000; ++round) {
        // Between 1 and 12 rows; `letters` must hold at least as many as the largest count, or
        // left() would return too short a list.
        const int count = 1 + int(random() % 12);
        std::vector<int> rows;
        for (int row = 0; row < count; ++row) {
            if (random() % 3 == 0) {
                rows.push_back(row);
            }
        }
        // A drag has at least one row, so an empty pick is replaced by one random row.
        if (rows.empty()) {
            rows.push_back(int(random() % unsigned(count)));
        }
        // The modulus is count + 1 because the gap below the last row is a legal target too.
        const int target = int(random() % unsigned(count + 1));
        const QString list = letters.left(count);
        QString moved;
        for (int from : VLTaskArrayController::movedOrder(count, rows, target)) {
            moved += list.at(from);
        }
        QCOMPARE(moved, referenceMove(list, rows, target));
    }
}

// Each kind names one way in which a payload can be unfit; dropRefused() builds the matching data
// from the name.
void TestTaskArrayController::dropRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("another table") << u"other"_qs;
    QTest::newRow("another process") << u"pid"_qs;
    QTest::newRow("an older drag") << u"stale"_qs;
    QTest::newRow("row out of range") << u"range"_qs;
    QTest::newRow("row repeated") << u"repeat"_qs;
    QTest::newRow("rows out of order") << u"order"_qs;
    QTest::newRow("cut short") << u"short"_qs;
    QTest::newRow("garbage") << u"garbage"_qs;
    QTest::newRow("plain text") << u"text"_qs;
}

void TestTaskArrayController::dropRefused()
{
    QFETCH(QString, kind);
    Fixture f;
    Fixture other(QStringLiteral("XYZ"));
    QSignalSpy sorted(VLNotificationCenter::defaultCenter(), &VLNotificationCenter::VLTableSortedNotification);
    // The other kinds derive from this valid payload, and it stays the latest drag of this
    // controller except in the "stale" case, so its serial is still current when the altered
    // copies are tried.
    auto own = f.drag({0, 2});
    const QByteArray real = own->data(VLTaskArrayController::MovedRowsType);
    std::unique_ptr<QMimeData> data;
    if (kind == u"other") {
        data = other.drag({0});
    } else if (kind == u"stale") {
        data = std::move(own);
        // Merely starting this second drag makes the first one stale. It need not be dropped, nor
        // even outlive this block.
        auto newer = f.drag({1});
        Q_UNUSED(newer);
    } else {
        data = std::make_unique<QMimeData>();
        QByteArray bytes;
        if (kind == u"pid") {
            bytes = rewritten(real, {0, 2}, 1);
        } else if (kind == u"range") {
            // Five tasks have rows 0 to 4, so 7 lies outside while 0 alone would be fine.
            bytes = rewritten(real, {0, 7});
        } else if (kind == u"repeat") {
            bytes = rewritten(real, {0, 0});
        } else if (kind == u"order") {
            // Both rows exist and differ; only their descending order makes the payload unfit.
            bytes = rewritten(real, {2, 0});
        } else if (kind == u"short") {
            // Two bytes are less than one qint32, so the cut leaves the data ending inside a
            // value.
            bytes = real.left(real.size() - 2);
        } else if (kind == u"garbage") {
            // 40 bytes is also what rewritten() produces for two rows: 4 + 8 + 8 + 8 for the
            // header, 4 for the count and 2 times 4 for the rows. The length alone therefore does
            // not give the garbage away.
            bytes = QByteArray(40, '\x7f');
        }
        if (kind == u"text") {
            // The text looks like a list of rows, but it is stored as plain text and not under
            // MovedRowsType.
            data->setText(QStringLiteral("0\n2"));
        } else {
            data->setData(VLTaskArrayController::MovedRowsType, bytes);
        }
    }
    // Gap 4 is a legal target for five rows, so the refusal has to come from the payload.
    QVERIFY(!f.controller->canDropMimeData(data.get(), Qt::MoveAction, 4, 0, {}));
    QVERIFY(!f.controller->acceptDrop(data.get(), 4));
    // Gives a move that was queued by mistake the chance to run and show up in the order.
    QCoreApplication::processEvents();
    QCOMPARE(f.shown(), u"ABCDE"_qs);
    QCOMPARE(sorted.count(), 0);
}

void TestTaskArrayController::dropAfterRemovalDoesNothing()
{
    // The drop is carried out on the next turn; a removal in between must not make it touch a destroyed task.
    Fixture f;
    auto data = f.drag({3});
    QVERIFY(f.controller->acceptDrop(data.get(), 0));
    f.select({3});
    f.controller->remove();
    QCoreApplication::processEvents();
    // After the removal row 3 holds E. A move carried out by row number alone would give "EABC"
    // here.
    QCOMPARE(f.shown(), u"ABCE"_qs);
}

void TestTaskArrayController::sortIsStableAndWrittenBack()
{
    // The application controller writes the displayed order into the job when the header posts its click.
    KRAppController app;
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJob* job = addJob(*root, QStringLiteral("Job"));
    for (const auto& [seconds, name] : std::vector<std::pair<double, QString>>{
             {30, u"a"_qs}, {10, u"b"_qs}, {30, u"c"_qs}, {10, u"d"_qs}, {20, u"e"_qs}}) {
        addTask(*job, seconds, name);
    }
    app.jobs()->setRoot(std::move(root));
    app.jobs()->setCurrentJob(job);
    VLTaskArrayController* controller = app.tasksArrayController();
    QAbstractItemModelTester tester(controller, QAbstractItemModelTester::FailureReportingMode::QtTest);
    job->setSelectedTask(2); // c
    controller->setSelectionIndex(2);

    // The times are a 30, b 10, c 30, d 10 and e 20. Ascending, that is b and d, then e, then a
    // and c, with equal times in their stored order.
    controller->sort(VLTaskArrayController::TimeColumn, Qt::AscendingOrder);
    auto names = [](const QList<VLTask*>& tasks) {
        QString text;
        for (VLTask* task : tasks) {
            text += task->VL_TASK_DESCRIPTION();
        }
        return text;
    };
    // Equal times keep their order; the selection follows its task.
    QCOMPARE(names(controller->arrangedObjects()), u"bdeac"_qs);
    QCOMPARE(names(controller->selectedObjects()), u"c"_qs);
    // The test posts what a header click would post; sort() is not expected to write to the job by
    // itself. The stored order is read straight afterwards without turning the event loop, so the
    // write-back must happen during this call.
    Q_EMIT VLNotificationCenter::defaultCenter()->VLTableSortedNotification();
    QString stored;
    for (const auto& task : job->tasks()) {
        stored += task->VL_TASK_DESCRIPTION();
    }
    // The second build does not listen: the stored order stays, and the job's selected task is still the task the
    // table shows selected, wherever the sort put its row.
    QCOMPARE(stored, kSecondBuild ? u"abcde"_qs : u"bdeac"_qs);
    QCOMPARE(job->selectedTaskObject()->VL_TASK_DESCRIPTION(), u"c"_qs);

    controller->sort(VLTaskArrayController::DescriptionColumn, Qt::DescendingOrder);
    QCOMPARE(names(controller->arrangedObjects()), u"edcba"_qs);
    // Back to the stored order without a write-back.
    controller->clearSortDescriptors();
    QCOMPARE(names(controller->arrangedObjects()), kSecondBuild ? u"abcde"_qs : u"bdeac"_qs);
    QCOMPARE(controller->sortColumn(), -1);
}

// "CAB" is stored out of alphabetical order on purpose, so that the sorted view "ABC" can be told
// from the stored order after the sort is dropped.
void TestTaskArrayController::add_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("sorted");
    QTest::newRow("empty job") << QString() << false;
    QTest::newRow("sorted list") << u"CAB"_qs << true;
}

void TestTaskArrayController::add()
{
    QFETCH(QString, names);
    QFETCH(bool, sorted);
    Fixture f(names);
    if (sorted) {
        f.controller->sort(VLTaskArrayController::DescriptionColumn, Qt::AscendingOrder);
        QCOMPARE(f.shown(), u"ABC"_qs);
    }
    f.controller->add();
    // The sort is dropped: the stored order, the new task last and alone selected.
    QCOMPARE(f.controller->sortColumn(), -1);
    QCOMPARE(f.shown(), names + u"New Task"_qs);
    QCOMPARE(f.stored(), names + u"New Task"_qs);
    // Rows count from 0, so the new last row has the old number of tasks as its index: 0 in the
    // empty job, 3 after "CAB".
    QCOMPARE(f.controller->selectionIndex(), int(names.size()));
    QCOMPARE(f.selected(), u"New Task"_qs);
    // Saved at once in both builds.
    QCOMPARE(f.keeper.saves, 1);
}

// `selectedAfter` is the task that ends up at the row number of the first one removed. Taking out
// rows 1 and 3 leaves "ACE", and row 1 is now C. A cancelled removal keeps the selection and saves
// nothing.
void TestTaskArrayController::remove_data()
{
    QTest::addColumn<bool>("check");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<int>("saves");

    QTest::newRow("no confirmation") << false << 0 << QList<int>{1, 3} << u"ACE"_qs << u"C"_qs << 1;
    QTest::newRow("confirmed") << true << int(VLAlert::FirstButton) << QList<int>{1, 2} << u"ADE"_qs << u"D"_qs << 1;
    QTest::newRow("cancelled") << true << int(VLAlert::SecondButton) << QList<int>{1} << u"ABCDE"_qs << u"B"_qs << 0;
    QTest::newRow("scattered") << false << 0 << QList<int>{0, 2, 4} << u"BD"_qs << u"B"_qs << 1;
    // With the check on, an empty selection still brings up the alert, and confirming it counts as
    // one save although no task goes.
    QTest::newRow("nothing selected") << true << int(VLAlert::FirstButton) << QList<int>{} << u"ABCDE"_qs << QString()
                                      << 1;
}

void TestTaskArrayController::remove()
{
    QFETCH(bool, check);
    QFETCH(int, answer);
    QFETCH(QList<int>, rows);
    QFETCH(QString, left);
    QFETCH(QString, selectedAfter);
    QFETCH(int, saves);
    m_env->set(QStringLiteral("taskDeleteCheck"), check);
    Fixture f;
    f.select(std::vector<int>(rows.begin(), rows.end()));
    if (check) {
        // The answer has to be in place before remove(), because the alert is put up and answered
        // within that call.
        VLAlert::setNextAnswer(answer);
    }
    f.controller->remove();

    QCOMPARE(f.shown(), left);
    QCOMPARE(f.stored(), left);
    QCOMPARE(f.selected(), selectedAfter);
    QCOMPARE(f.keeper.saves, saves);
    QCOMPARE(VLAlert::shownAlerts().size(), check ? 1 : 0);
    if (check) {
        const VLAlert::Request& alert = VLAlert::shownAlerts().first();
        QCOMPARE(alert.message, u"Delete Task"_qs);
        QCOMPARE(alert.informativeText, u"Are you sure you want to delete the selected task?"_qs);
        QCOMPARE(alert.buttons, (QStringList{u"Delete Task"_qs, u"Cancel"_qs}));
        QCOMPARE(alert.style, VLAlert::Style::Critical);
    }
}

// Removing the last row leaves no task at its old number, so both the table's selection and the
// job's index must step back from 4 to 3.
void TestTaskArrayController::removeSelectedLastRow()
{
    Fixture f;
    f.job->setSelectedTask(4);
    f.controller->setSelectionIndex(4);
    f.controller->remove();
    // The nearest row is selected, and the timer's index still names a task.
    QCOMPARE(f.selected(), u"D"_qs);
    QCOMPARE(f.job->selectedTask(), 3);
    QCOMPARE(f.job->selectedTaskObject()->VL_TASK_DESCRIPTION(), u"D"_qs);

    f.select({0, 1, 2, 3});
    f.controller->remove();
    QCOMPARE(f.controller->rowCount(), 0);
    // An index of 0 does not prove that a task exists: in an empty job it goes with a null task
    // object, which is what callers have to test for.
    QCOMPARE(f.job->selectedTask(), 0);
    QCOMPARE(f.job->selectedTaskObject(), nullptr);
}

void TestTaskArrayController::removeWithEditorOpen_data()
{
    QTest::addColumn<QString>("editor");
    QTest::newRow("description") << u"description"_qs;
    QTest::newRow("note") << u"note"_qs;
    QTest::newRow("date") << u"date"_qs;
    QTest::newRow("time") << u"time"_qs;
}

void TestTaskArrayController::removeWithEditorOpen()
{
    // Run under ASan: no editor may write into or point at a removed task.
    QFETCH(QString, editor);
    Fixture f;
    // Declared after the fixture so that the table is destroyed first, while the controller it was
    // given is still there.
    VLTaskTable table;
    table.setArrayController(f.controller.get());
    table.resize(500, 200);
    table.show();
    // Cell positions and mouse events depend on the window being shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    f.controller->setSelectionIndex(1);
    const int column = editor == u"description" ? VLTaskArrayController::DescriptionColumn
                       : editor == u"note"      ? VLTaskArrayController::NoteColumn
                       : editor == u"date"      ? VLTaskArrayController::DateColumn
                                                : VLTaskArrayController::TimeColumn;
    const QRect cell = table.visualRect(f.controller->index(1, column));
    // The double click lands about 5 pixels inside the left edge of the cell, at mid-height: for a
    // cell 100 wide it is 45 left of the centre. visualRect() is in viewport coordinates, hence
    // the viewport as the receiver.
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center() - QPoint(cell.width() / 2 - 5, 0));
    if (editor == u"description") {
        QVERIFY(table.editingDescription());
        // The text is typed but not confirmed, so the editor still holds it when its task is
        // removed.
        QTest::keyClicks(table.descriptionEditor(), QStringLiteral("Typed"));
    } else if (editor == u"note") {
        QVERIFY(table.editingNote());
        QTest::keyClicks(table.noteTextView(), QStringLiteral("Typed"));
    } else if (editor == u"date") {
        QVERIFY(table.editingDate());
    } else {
        QVERIFY(table.editing() != VLTaskTable::NoSegment);
    }
    f.controller->remove();
    // C has moved up to row 1, where B was being edited. Text written back by row number would
    // show up here as "Typed" in place of C.
    QCOMPARE(f.shown(), u"ACDE"_qs);
    QVERIFY(!table.editingDescription() && !table.editingNote() && !table.editingDate());
    QCOMPARE(table.editing(), int(VLTaskTable::NoSegment));
    QCOMPARE(table.editingTask(), nullptr);
    // Events still queued for the editors find nothing of the removed task.
    QTest::qWait(20);
    // Paints at once instead of on a later turn, so that the drawing code runs over the remaining
    // rows within the test.
    table.repaint();
}

void TestTaskArrayController::foreignChangeOfTheJob()
{
    // A task added to the job by someone else shows at once, with the precise signals checked by the tester.
    Fixture f;
    // Goes straight to the job and past the controller's add(), so the controller can learn of it
    // only from the job.
    addTask(*f.job, 5, QStringLiteral("F"));
    QCOMPARE(f.shown(), u"ABCDEF"_qs);
    // The list names all six indexes, 5 being the task F that was just added.
    f.job->reorderTasks({5, 4, 3, 2, 1, 0});
    QCOMPARE(f.shown(), u"FEDCBA"_qs);
}

void TestTaskArrayController::tickUpdatesOneRow()
{
    Fixture f;
    // Done before the spy is made, so that signals caused by the selection are not counted as part
    // of the tick.
    f.controller->setSelectionIndex(3);
    QSignalSpy changed(f.controller.get(), &QAbstractItemModel::dataChanged);
    f.job->taskAtIndex(3)->addSecondsToTime(1);
    QCOMPARE(changed.count(), 1);
    // The two arguments are the top left and bottom right of the changed area; both in row 3 means
    // that no other row is redrawn.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 3);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 3);
    // The time shown is the rounded one, as the reports count it.
    f.job->taskAtIndex(3)->setSeconds(59.6);
    QCOMPARE(f.controller->data(f.controller->index(3, VLTaskArrayController::TimeColumn)).toString(), u"00:01:00"_qs);
}

QTEST_MAIN(TestTaskArrayController)
#include "tst_taskarraycontroller.moc"
