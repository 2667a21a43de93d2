/*
 * Runs the whole application against a small job tree and checks that undo and redo restore jobs,
 * groups and tasks exactly. Before a test or data row runs, init() makes a fresh environment and
 * writes the sample archive, which has to be on disk before an App is built because the tests
 * address its nodes by row straight away. A change is then made through commands, models or key
 * strokes, and the result is judged by text dumps of the tree, by node pointers kept from before,
 * or by the state of the history. Time passes only when a test moves the environment's clock or
 * adds seconds itself, so timed results are exact sums.
 */
#include "KRAppController.h"
#include "VLAddressBook.h"
#include "VLAlert.h"
#include "VLBuildFlavour.h"
#include "VLInfoPanel.h"
#include "VLJob.h"
#include "VLJobDataStore.h"
#include "VLJobCommands.h"
#include "VLJobOutlineView.h"
#include "VLJobSettingsWindowController.h"
#include "VLJobs.h"
#include "VLMainMenu.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLPanels.h"
#include "VLPeoplePickerView.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTimingEngine.h"
#include "VLTitleEditing.h"
#include "VLTreeArchiver.h"
#include "VLUndoHistory.h"
#include "VLWindowOpeners.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace VLTestTrees;

namespace {
// Clients (expanded) > [Acme (2 tasks), Globex (2 tasks), Archive (collapsed) > [Old]], Solo (no tasks):
// rows Clients 0, Acme 1, Globex 2, Archive 3, Solo 4.
std::unique_ptr<VLJobGroup> sampleTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* clients = addGroup(*root, u"Clients"_qs, true);
    // Both jobs get the same rate, address and tasks, 90.25 s of Planning followed by 30 s of
    // Calls. The order matters: sorting by description has to swap the two tasks, and the expected
    // times in the timer tests start from these numbers.
    for (const QString& name : {u"Acme"_qs, u"Globex"_qs}) {
        VLJob* job = addJob(*clients, name, 50.0, u"Main Street 1"_qs);
        addTask(*job, 90.25, u"Planning"_qs, u"first call"_qs);
        addTask(*job, 30, u"Calls"_qs, u"follow-up"_qs);
    }
    // The closed group gives the tests a target whose children have no rows and an expansion state
    // that undo has to keep. Opening it here would move Solo from row 4 to row 5.
    VLJobGroup* archive = addGroup(*clients, u"Archive"_qs, false);
    addTask(*addJob(*archive, u"Old"_qs), 600, u"Done"_qs);
    addJob(*root, u"Solo"_qs);
    // The caller owns the tree: writeSample() archives it and lets it go, while
    // aNewTreeClearsTheHistory() hands it on to the controller.
    return root;
}

// Every field of every node and task, in tree order, one line each.
QString dump(const VLJobViewItem& node, int depth = 0)
{
    // Two spaces per level make the dump show depth as well as order. Solo, for example, stands at
    // 2 spaces under the root and at 6 once it is moved into Archive, so a node put back under the
    // wrong parent cannot go unnoticed.
    const QString indent(depth * 2, u' ');
    QString text;
    // A node that is not a group is taken to be a job below, so a third kind of node would need a
    // branch of its own here.
    if (const VLJobGroup* group = node.asGroup()) {
        text +=
            indent + u"group "_qs + node.displayName() + (group->isExpanded() ? u" open"_qs : u" closed"_qs) + u'\n';
        for (const auto& child : group->childItems()) {
            text += dump(*child, depth + 1);
        }
        return text;
    }
    const VLJob* job = node.asJob();
    // Seventeen significant digits are enough to tell any two doubles apart, so a rate that comes
    // back slightly off changes the text. The job's selected task is part of the line too, which
    // means a step has to restore that along with the data.
    text += indent +
            QStringList{u"job"_qs,
                        job->displayName(),
                        QString::number(job->hourlyRate(), 'g', 17),
                        job->invoiceNumber(),
                        job->storedInvoiceDate().toString(Qt::ISODateWithMs),
                        job->invoiceUsesCurrentDate() ? u"today"_qs : u"dated"_qs,
                        job->clientAddress(),
                        QString::number(job->selectedTask())}
                .join(u" | "_qs) +
            u'\n';
    // The tasks are written in the job's own order, not the order shown in the table, so a sort
    // counts as a change only once it is written back to the job.
    for (const auto& task : job->tasks()) {
        text += indent + u"  task "_qs +
                QStringList{QString::number(task->time(), 'g', 17), task->VL_TASK_DESCRIPTION(), task->note(),
                            task->date().toString(Qt::ISODateWithMs)}
                    .join(u" | "_qs) +
                u'\n';
    }
    return text;
}

// The application as the user has it, with both of its item models under the model tester.
struct App
{
    // Members are destroyed in reverse order: the testers go first, while the models they watch
    // still exist, then the window, and the controller last.
    KRAppController controller;
    VLMainWindow window;
    std::unique_ptr<QAbstractItemModelTester> jobListTester;
    std::unique_ptr<QAbstractItemModelTester> taskListTester;
    App()
    {
        // The controller gets the window before it is shown and before the launch step runs, so
        // the tree and its views are connected by the time a test asks for rows.
        controller.awakeFromNib(&window);
        window.show();
        controller.applicationDidFinishLaunching();
        window.activateWindow();
        // Shortcuts such as Ctrl+Z fire only in an active window, so the setup waits for
        // activation before it gives the job list the focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        outline()->setFocus(Qt::OtherFocusReason);
        // The testers are attached after launch, so they check the changes a test makes and not
        // the first loading. In this mode a broken model signal or index is reported as a failure
        // of the running test.
        jobListTester = std::make_unique<QAbstractItemModelTester>(
            controller.jobs(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        taskListTester = std::make_unique<QAbstractItemModelTester>(
            controller.tasksArrayController(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    // The body runs before any member is destroyed, so the controller can still reach its window
    // and models while it shuts down.
    ~App() { controller.applicationWillTerminate(); }
    VLJobOutlineView* outline() const { return window.jobsOutlineView(); }
    VLJobs* jobs() const { return controller.jobs(); }
    VLTaskArrayController* tasks() const { return controller.tasksArrayController(); }
    VLUndoHistory& history() const { return controller.undoHistory(); }
    QString tree() const { return dump(*jobs()->root()); }
    // Rows count visible nodes only and shift with every insert, delete, move or expansion. A test
    // that needs a node after a change keeps the pointer instead.
    VLJobViewItem* item(int row) const { return VLJobs::itemForIndex(outline()->indexForRow(row)); }
    // Searches the visible rows from the top and returns the first match. A job inside a closed
    // group, such as Old in Archive, gives null.
    VLJobViewItem* named(const QString& name) const
    {
        for (int row = 0; row < outline()->numberOfRows(); ++row) {
            if (item(row)->displayName() == name) {
                return item(row);
            }
        }
        return nullptr;
    }
    // All rows are turned into nodes before the selection is touched, so the numbers refer to the
    // list as it stood at the call. An empty list passes an empty selection on.
    void select(const QList<int>& rows)
    {
        QList<VLJobViewItem*> items;
        for (int row : rows) {
            items.append(item(row));
        }
        outline()->selectItems(items, false);
    }
    // Asks for the panel to be shown on each call, so tests need not open it first.
    VLInfoPanel* inspector()
    {
        controller.windowOpeners().showInspectorAction();
        return controller.windowOpeners().inspector();
    }
    // Types into an inspector field and ends the edit with Return.
    void typeIntoInspector(const QString& field, const QString& text)
    {
        // Fields are found by object name, so renaming a widget in the inspector breaks the tests
        // that type into it. Selecting the old text first makes the typed text replace it rather
        // than extend it.
        auto* edit = inspector()->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

// Writes an archive whose root is a single job with one 45 s task, unlike the sample, whose root
// is a group. The job itself is freed on return, so an import can work only from the file.
QString writeArchive(const QString& folder, const QString& name)
{
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(name);
    addTask(*job, 45, u"Imported"_qs);
    const QString path = folder + u'/' + name + u".twk"_qs;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(VLTreeArchiver::archivedDataWithRootObject(*job));
    }
    return path;
}
} // namespace

// Undo and Redo of every change of the job tree and its tasks, in the whole application.
class TestUndo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, ahead of the first test and so ahead of the first App.
    void initTestCase() { KRAppController::initialize(); }
    void init();
    // Each App is a local of its test function and is already gone here, so its shutdown still
    // finds the environment in place.
    void cleanup() { m_env.reset(); }

    void everyStepUndoesAndRedoes_data();
    void everyStepUndoesAndRedoes();
    void undoingADeleteBringsBackTheSameNodesOpenAndSelected();
    void typingMergesWhileTheEditorStaysOpen();
    void theTimersTimeIsNeverTakenBack_data();
    void theTimersTimeIsNeverTakenBack();
    void ticksAreNoSteps();
    void undoingTheTimedJobsDuplicateStopsTheTimer();
    void anUndoneChangeIsSavedAsTheChangeIs_data();
    void anUndoneChangeIsSavedAsTheChangeIs();
    void aHundredStepsAreKept();
    void aBigDeleteBeyondTheBudgetDropsOldSteps();
    void aNewTreeClearsTheHistory();
    void ctrlZInTheWindowAndTheEditMenu();

private:
    // The file that writeSample() fills, and whose presence later shows whether an undo has been
    // saved. It depends on the current environment, so it can be used only between init() and
    // cleanup().
    QString mainPath() const { return m_env->applicationFolder() + u"/jobData.twk"_qs; }
    void writeSample();
    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestUndo::init()
{
    // A new environment for every data row keeps the files and settings of one row out of the
    // next.
    m_env = std::make_unique<VLTestEnvironment>();
    // With this check off, the tests delete tasks without preparing an answer. Deleting jobs or
    // groups still asks, so those tests set the alert's answer beforehand.
    m_env->set(u"taskDeleteCheck"_qs, false);
    // Alerts and panels keep their state in statics, which outlive the environment, so answers or
    // file names left by an earlier test have to be cleared by hand.
    VLAlert::clearShownAlerts();
    VLPanels::reset();
    writeSample();
}

void TestUndo::writeSample()
{
    // Opening a file for writing does not create missing folders, so the folder has to be made
    // first.
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    QFile file(mainPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when it leaves scope, before the test function starts and
    // builds its App.
    file.write(VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
}

void TestUndo::everyStepUndoesAndRedoes_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QList<int>>("rows"); // selected in the job list first
    QTest::addColumn<QString>("step");    // the step's name, empty when the build makes no step

    QTest::newRow("delete a folder") << u"delete"_qs << QList<int>{0} << u"Delete Folder"_qs;
    // Globex lies inside Clients and Solo at the top level, so one step has to put nodes back
    // under two different parents.
    QTest::newRow("delete jobs of two levels") << u"delete"_qs << QList<int>{2, 4} << u"Delete Job"_qs;
    QTest::newRow("new job") << u"new job"_qs << QList<int>{1} << u"New Job"_qs;
    // Row 3 is Archive, which is closed, so the new node may arrive without a row of its own.
    QTest::newRow("new group in a closed group") << u"new group"_qs << QList<int>{3} << u"New Group"_qs;
    QTest::newRow("duplicate a folder") << u"duplicate"_qs << QList<int>{0} << u"Duplicate Folder"_qs;
    // The two move rows select nothing because the change picks its nodes from the tree itself.
    QTest::newRow("move later siblings to the front") << u"move to front"_qs << QList<int>{} << u"Move"_qs;
    QTest::newRow("move from two levels into a closed group") << u"move into"_qs << QList<int>{} << u"Move"_qs;
    QTest::newRow("rename") << u"rename"_qs << QList<int>{2} << u"Rename"_qs;
    QTest::newRow("reset times") << u"reset"_qs << QList<int>{1} << u"Reset Times"_qs;
    QTest::newRow("import from the menu") << u"import"_qs << QList<int>{1} << u"Import"_qs;
    QTest::newRow("import by a drop") << u"drop import"_qs << QList<int>{4} << u"Import"_qs;
    QTest::newRow("new task") << u"new task"_qs << QList<int>{1} << u"New Task"_qs;
    QTest::newRow("delete tasks") << u"delete tasks"_qs << QList<int>{1} << u"Delete Tasks"_qs;
    QTest::newRow("move a task") << u"move task"_qs << QList<int>{1} << u"Move Task"_qs;
    // The expected name is empty in the second build, where sorting makes no step; the test then
    // checks only that Undo stays disabled.
    QTest::newRow("sort written back") << u"sort"_qs << QList<int>{1} << (kSecondBuild ? QString() : u"Sort Tasks"_qs);
    QTest::newRow("typing a description") << u"description"_qs << QList<int>{1} << u"Typing"_qs;
    QTest::newRow("typing a time in the inspector") << u"task time"_qs << QList<int>{1} << u"Typing"_qs;
    QTest::newRow("typing a rate in the inspector") << u"rate"_qs << QList<int>{1} << u"Typing"_qs;
    QTest::newRow("job settings") << u"job settings"_qs << QList<int>{1} << u"Job Settings"_qs;
    QTest::newRow("subtract idle time") << u"subtract"_qs << QList<int>{1} << u"Subtract Idle Time"_qs;
}

// Each change, then undo, redo and undo again: the tree is as before, as after, as before, every node and task field
// for field, with both item models checked all the while.
void TestUndo::everyStepUndoesAndRedoes()
{
    QFETCH(QString, change);
    QFETCH(QList<int>, rows);
    QFETCH(QString, step);
    App app;
    app.select(rows);
    // Taken after the selection, because the dump includes each job's selected task. Whatever
    // differs later therefore comes from the change and not from setting up the test.
    const QString before = app.tree();
    VLJobGroup* root = app.jobs()->root();
    // These pointers are fetched while the sample positions still hold: Clients is the root's
    // first child and Archive is the third child of Clients.
    VLJobViewItem* clients = root->childAtIndex(0);
    VLJobGroup* archive = clients->asGroup()->childAtIndex(2)->asGroup();

    if (change == u"delete"_qs) {
        // The answer has to be waiting before the command runs, since the command asks its
        // question while it is being carried out.
        VLAlert::setNextAnswer(VLAlert::FirstButton);
        app.controller.jobCommands().removeJobAction();
    } else if (change == u"new job"_qs) {
        app.controller.jobCommands().addJobAction();
    } else if (change == u"new group"_qs) {
        app.controller.jobCommands().addJobGroupAction();
    } else if (change == u"duplicate"_qs) {
        app.controller.jobCommands().duplicateJobItemAction();
    } else if (change == u"move to front"_qs || change == u"move into"_qs) {
        // As a drag of the list does it.
        const bool front = change == u"move to front"_qs;
        // To the front, Globex and Archive leave indexes 1 and 2 of Clients for index 0 of the
        // same parent, so the removal shifts the siblings the insertion counts on. In the other
        // case Acme comes from Clients and Solo from the root, and both go to index 0 of Archive.
        const QList<VLJobViewItem*> dragged =
            front ? QList<VLJobViewItem*>{clients->asGroup()->childAtIndex(1), archive}
                  : QList<VLJobViewItem*>{clients->asGroup()->childAtIndex(0), root->childAtIndex(1)};
        std::unique_ptr<QMimeData> data(app.jobs()->writeItems(dragged));
        QVERIFY(app.jobs()->acceptDrop(data.get(), front ? clients : archive, 0));
        app.jobs()->draggedImageEndedAt();
    } else if (change == u"rename"_qs) {
        openTitleEditor(app.outline(), app.item(2));
        // The editor may open only after events have run, so the test waits for it before it uses
        // the pointer.
        QTRY_VERIFY(app.outline()->editingJobTitle());
        app.outline()->jobTitleEditor()->selectAll();
        QTest::keyClicks(app.outline()->jobTitleEditor(), u"Initech"_qs);
        QTest::keyClick(app.outline()->jobTitleEditor(), Qt::Key_Return);
    } else if (change == u"reset"_qs) {
        m_env->clock().advance(3600);
        app.controller.jobCommands().resetJobTasksTimesAction();
    } else if (change == u"import"_qs) {
        // The file name is queued first, so that the panel the import asks has its answer ready.
        VLPanels::setNextFileNames({writeArchive(m_env->dataHome(), u"Initech"_qs)});
        app.controller.jobCommands().importJobArchive();
    } else if (change == u"drop import"_qs) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(writeArchive(m_env->dataHome(), u"Dropped"_qs))});
        // No parent means the top level, and index 1 lies between Clients and Solo. The import may
        // finish after the drop has returned, so the next line waits for the root to grow from two
        // children to three.
        QVERIFY(app.jobs()->acceptDrop(&data, nullptr, 1));
        QTRY_COMPARE(root->numberOfChildren(), 3);
    } else if (change == u"new task"_qs) {
        app.tasks()->add();
        // Adding a task may open an editor through the event loop. Events get 10 ms to run and
        // editing is then ended, so that no open editor is left when the steps are counted.
        QTest::qWait(10);
        app.window.tasksTable()->endAllEditing();
    } else if (change == u"delete tasks"_qs) {
        app.tasks()->setSelectionRange(0, 2);
        app.tasks()->remove();
    } else if (change == u"move task"_qs) {
        // Moves Calls from row 1 to row 0, ahead of Planning.
        QVERIFY(app.tasks()->moveObjectsInArrangedObjectsFromIndexes({1}, 0));
    } else if (change == u"sort"_qs) {
        // What a header click does: the rows sorted, then (first build) the order written back.
        app.tasks()->sort(VLTaskTableModel::DescriptionColumn);
        Q_EMIT VLNotificationCenter::defaultCenter()->VLTableSortedNotification();
    } else if (change == u"description"_qs) {
        app.window.tasksTable()->startEditingDescriptionForRow(0);
        app.window.tasksTable()->descriptionEditor()->selectAll();
        QTest::keyClicks(app.window.tasksTable()->descriptionEditor(), u"Kickoff"_qs);
        QTest::keyClick(app.window.tasksTable()->descriptionEditor(), Qt::Key_Return);
    } else if (change == u"task time"_qs) {
        // The text is read as hours, minutes and seconds: 1:02:03 is 3600 + 120 + 3 = 3723 s in
        // place of Planning's 90.25 s.
        app.typeIntoInspector(u"taskTime"_qs, u"1:02:03"_qs);
    } else if (change == u"rate"_qs) {
        app.inspector()->selectTab(u"job"_qs);
        auto* rate = app.inspector()->findChild<QAbstractSpinBox*>(u"hourlyRate"_qs);
        rate->selectAll();
        QTest::keyClicks(rate, u"72.5"_qs);
        QTest::keyClick(rate, Qt::Key_Return);
        // Ends any edit still pending in the panel, so the new rate of 72.5 is in the job before
        // the tree is dumped.
        app.inspector()->commitEditing();
    } else if (change == u"job settings"_qs) {
        // The sheet as the user has it: a person picked from an address book, then OK.
        const QString cards = m_env->dataHome() + u"/contacts.vcf"_qs;
        QFile file(cards);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The organisation and address differ from Acme's name and street, so accepting this card
        // has something to change in the job.
        file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Jane\r\nORG:Initech\r\n"
                   "ADR;TYPE=work:;;9 Low Rd;Austin;TX;78701;USA\r\nEND:VCARD\r\n");
        // Closing flushes the text to disk; the address book opens the file by its path and could
        // otherwise find it empty.
        file.close();
        VLAddressBook book;
        QVERIFY(book.addFile(cards).added);
        VLJobSettingsWindowController sheet(&book);
        // The sheet is built by hand here, so it has to be given the application's history for its
        // OK to be recorded where the test looks.
        sheet.setUndoHistory(&app.history());
        sheet.beginSheetForJob(app.jobs()->currentJob(), &app.window);
        QListView* people = sheet.peoplePicker()->peopleList();
        // The list needs its final layout before a click can be aimed at the first person's
        // rectangle.
        QVERIFY(QTest::qWaitForWindowExposed(sheet.sheet()));
        QTest::mouseClick(people->viewport(), Qt::LeftButton, {},
                          people->visualRect(people->model()->index(0, 0)).center());
        QTest::mouseClick(sheet.sheet()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QVERIFY(!sheet.isSheetShown());
    } else if (change == u"subtract"_qs) {
        // Takes 60 s off Planning, leaving 30.25 s of its 90.25 s.
        app.history().subtractIdleTime(app.jobs()->currentJob()->taskAtIndex(0), 60);
    }
    const QString after = app.tree();
    QAction* undo = app.history().undoAction();
    QAction* redo = app.history().redoAction();
    // In a build that makes no step for this change, the action has to stay disabled and keep its
    // plain text with no step name.
    if (step.isEmpty()) {
        QVERIFY(!undo->isEnabled());
        QCOMPARE(undo->text(), u"Undo"_qs);
        return;
    }
    QVERIFY(after != before);
    // However many nodes, fields or key strokes the change took, the user gets one step for it.
    QCOMPARE(app.history().stack().count(), 1);
    QVERIFY(undo->isEnabled());
    QCOMPARE(undo->text(), u"Undo "_qs + step);
    QVERIFY(!redo->isEnabled());

    undo->trigger();
    QCOMPARE(app.tree(), before);
    QCOMPARE(redo->text(), u"Redo "_qs + step);
    QVERIFY(!undo->isEnabled());
    redo->trigger();
    QCOMPARE(app.tree(), after);
    // The second undo shows that redo leaves the step fit for use again, with its nodes and old
    // values still at hand.
    undo->trigger();
    QCOMPARE(app.tree(), before);
}

// The delete the user sees: a folder with its children, one of them a closed group, goes; Ctrl+Z brings the very same
// nodes back, the folder open and its closed group closed, the deleted selection selected and the jobs' tasks shown.
void TestUndo::undoingADeleteBringsBackTheSameNodesOpenAndSelected()
{
    App app;
    // The pointers are kept across the delete on purpose: undo has to return these very objects,
    // since other code and older steps may refer to them. An equal copy would fail the comparisons
    // below.
    VLJobViewItem* clients = app.item(0);
    VLJobViewItem* acme = app.item(1);
    VLTask* planning = acme->asJob()->taskAtIndex(0);
    app.select({0});
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    QTest::keyClick(app.outline(), Qt::Key_Delete);
    // Acme, Globex and Old went with the folder, which leaves Solo as the only one of four jobs.
    QCOMPARE(app.jobs()->jobCount(), 1);
    QVERIFY(app.outline()->allSelectedItems().isEmpty());

    QTest::keySequence(app.outline(), QKeySequence(u"Ctrl+Z"_qs));
    QCOMPARE(app.item(0), clients);
    QCOMPARE(app.item(1), acme);
    QCOMPARE(acme->asJob()->taskAtIndex(0), planning);
    QVERIFY(app.outline()->isItemExpanded(clients));
    QVERIFY(!app.outline()->isItemExpanded(app.named(u"Archive"_qs)));
    QCOMPARE(app.outline()->allSelectedItems(), QList<VLJobViewItem*>{clients});
    QCOMPARE(app.jobs()->currentJobGroup(), clients);

    // Redo deletes it again, nothing selected; selecting a job shows its tasks after another undo.
    QTest::keySequence(app.outline(), QKeySequence(u"Ctrl+Shift+Z"_qs));
    QCOMPARE(app.jobs()->jobCount(), 1);
    // Redo must not leave the deleted folder as the current group, or later commands would act on
    // a node outside the tree.
    QVERIFY(!app.jobs()->currentJobGroup());
    QTest::keySequence(app.outline(), QKeySequence(u"Ctrl+Z"_qs));
    app.select({1});
    QCOMPARE(app.tasks()->taskAtRow(0), planning);
}

// Digits typed into the open time editor are one step; the timer's ticks between them stay out of it.
void TestUndo::typingMergesWhileTheEditorStaysOpen()
{
    App app;
    app.select({1});
    VLTaskTable* table = app.window.tasksTable();
    VLTask* task = app.jobs()->currentJob()->taskAtIndex(0);
    const double before = task->time();
    app.tasks()->setSelectionIndex(0);
    const QRect cell = table->visualRect(app.tasks()->index(0, VLTaskTableModel::TimeColumn));
    // The click lands 30 pixels into the cell, to hit a segment of the time itself; the next line
    // confirms that one was opened.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 30, cell.center().y()));
    QVERIFY(table->editing() != VLTaskTable::NoSegment);
    QTest::keyClick(table, Qt::Key_4);
    {
        // A tick while typing: the timer's time.
        const VLUndoHistory::Unrecorded timed(&app.history());
        task->addSecondsToTime(5);
    }
    QTest::keyClick(table, Qt::Key_2);
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(table->editing(), int(VLTaskTable::NoSegment));
    // Read after the editor has closed, so it is the value that redo has to reach.
    const double typed = task->time();
    QCOMPARE(app.history().stack().count(), 1);
    QCOMPARE(app.history().undoText(), u"Typing"_qs);
    app.history().undo();
    // Undo takes back the typed digits and keeps the tick: 90.25 + 5 = 95.25 s. Restoring the
    // plain old value of 90.25 would lose time that was really worked.
    QCOMPARE(task->time(), before + 5);
    app.history().redo();
    QCOMPARE(task->time(), typed);

    // A second edit of the same field after the editor closed is a step of its own.
    table->startEditingDescriptionForRow(0);
    QTest::keyClicks(table->descriptionEditor(), u"x"_qs);
    QTest::keyClick(table->descriptionEditor(), Qt::Key_Return);
    QCOMPARE(app.history().stack().count(), 2);

    // Days stepped in the inspector's date field while it has the focus are one step too.
    VLInfoPanel* inspector = app.inspector();
    inspector->selectTab(u"task"_qs);
    inspector->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(inspector));
    auto* date = inspector->findChild<QDateEdit*>(u"taskDate"_qs);
    date->setFocus(Qt::OtherFocusReason);
    // Steps in this field merge while it has the focus, so the focus has to have arrived before
    // the first key.
    QTRY_VERIFY(date->hasFocus());
    const QDateTime day = task->date();
    // Up changes the current section, so the day has to be chosen for two presses to mean two
    // days.
    date->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(date, Qt::Key_Up);
    QTest::keyClick(date, Qt::Key_Up);
    QCOMPARE(task->date(), day.addDays(2));
    QCOMPARE(app.history().stack().count(), 3);
    // One undo takes back both days, which shows that the two presses were merged.
    app.history().undo();
    QCOMPARE(task->date(), day);
}

void TestUndo::theTimersTimeIsNeverTakenBack_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<double>("timedAfterUndo"); // Planning's time after the undo; it had 90.25 + 10 s timed
    QTest::addColumn<double>("callsAfterUndo");
    QTest::addColumn<bool>("timing"); // whether the timer still runs after the undo

    // The change comes after 10 s of timing Planning, the undo after 5 s more.
    QTest::newRow("reset of the timed job") << u"reset"_qs << 105.25 << 30.0 << true;
    // Typing replaces 100.25 s by 7200 s and the timer adds 5, giving 7205 s. Undo removes the
    // difference of 7099.75 s that the step made, so 105.25 s remain.
    QTest::newRow("typed time of the timed task") << u"typed"_qs << 105.25 << 30.0 << true;
    // Taking 8 s from 100.25 leaves 92.25, the timer makes it 97.25, and undo adds the 8 back to
    // reach 105.25 s.
    QTest::newRow("subtracted idle time") << u"subtract"_qs << 105.25 << 30.0 << true;
    // The timer went on with Calls, the task selected in its place; Planning comes back as it was and is timed again.
    QTest::newRow("timed task deleted") << u"delete task"_qs << 100.25 << 35.0 << true;
    // Deleting every task of the timed job stopped the timer; the undo leaves it stopped.
    QTest::newRow("every task of the timed job deleted") << u"delete all"_qs << 100.25 << 30.0 << false;
}

// Undoing while the timer runs takes back what the step changed, never the time the timer added since.
void TestUndo::theTimersTimeIsNeverTakenBack()
{
    QFETCH(QString, change);
    QFETCH(double, timedAfterUndo);
    QFETCH(double, callsAfterUndo);
    QFETCH(bool, timing);
    App app;
    app.select({1});
    VLJob* acme = app.jobs()->currentJob();
    VLTask* planning = acme->taskAtIndex(0);
    VLTask* calls = acme->taskAtIndex(1);
    app.tasks()->setSelectionIndex(0);
    VLTimingEngine& timer = app.controller.timingEngine();
    // The same action starts and stops the timer; this call starts it on Planning, the task
    // selected just before.
    timer.timerButtonAction();
    QVERIFY(timer.isTiming());
    m_env->clock().advance(10);
    timer.updateTime();
    // The 10 s are in the task before the change is made, so the step starts from 100.25 s and not
    // from the archived 90.25 s.
    QCOMPARE(planning->time(), 100.25);

    if (change == u"reset"_qs) {
        app.controller.jobCommands().resetJobTasksTimesAction();
    } else if (change == u"typed"_qs) {
        app.typeIntoInspector(u"taskTime"_qs, u"2:00:00"_qs);
        QCOMPARE(planning->time(), 7200.0);
    } else if (change == u"subtract"_qs) {
        app.history().subtractIdleTime(planning, 8);
    } else if (change == u"delete task"_qs) {
        app.tasks()->setSelectionIndex(0);
        app.tasks()->remove();
    } else if (change == u"delete all"_qs) {
        app.tasks()->setSelectionRange(0, 2);
        app.tasks()->remove();
    }
    m_env->clock().advance(5);
    timer.updateTime();
    // The 10 s before the change and the 5 s after it add no steps of their own, so the undo below
    // meets the change itself.
    QCOMPARE(app.history().stack().count(), 1);
    app.history().undo();
    QCOMPARE(planning->time(), timedAfterUndo);
    QCOMPARE(calls->time(), callsAfterUndo);
    QCOMPARE(timer.isTiming(), timing);
    QCOMPARE(acme->taskCount(), 2);
    // One more second shows which task the timer feeds after the undo; still feeding Calls would
    // leave Planning unchanged. The timer is then stopped before the App closes.
    if (timing) {
        // Planning is the timed task again.
        m_env->clock().advance(1);
        timer.updateTime();
        QCOMPARE(planning->time(), timedAfterUndo + 1);
        timer.timerButtonAction();
    }
}

void TestUndo::ticksAreNoSteps()
{
    App app;
    app.select({1});
    app.tasks()->setSelectionIndex(0);
    VLTimingEngine& timer = app.controller.timingEngine();
    timer.timerButtonAction();
    for (int i = 0; i < 5; ++i) {
        m_env->clock().advance(1);
        timer.updateTime();
    }
    timer.timerButtonAction();
    // Five ticks of one second: 90.25 + 5 = 95.25 s, so the time was counted although no step was
    // made.
    QCOMPARE(app.jobs()->currentJob()->taskAtIndex(0)->time(), 95.25);
    QCOMPARE(app.history().stack().count(), 0);
    QVERIFY(!app.history().undoAction()->isEnabled());
}

// The copy being timed goes with the undo: the timer stops first, and what it timed is saved with the copy's step.
void TestUndo::undoingTheTimedJobsDuplicateStopsTheTimer()
{
    App app;
    app.select({1});
    app.controller.jobCommands().duplicateJobItemAction();
    // The duplicate is selected once it is made, so the selection leads to the copy; the next line
    // makes sure it is not Acme itself.
    VLJob* copy = app.outline()->selectedItem()->asJob();
    QVERIFY(copy && copy != app.item(1));
    app.tasks()->setSelectionIndex(0);
    VLTimingEngine& timer = app.controller.timingEngine();
    timer.timerButtonAction();
    QCOMPARE(app.jobs()->activeJob(), copy);
    m_env->clock().advance(7);
    timer.updateTime();
    // This removes the very job being timed. The timer must let go of it, or it would go on adding
    // time to a job outside the tree.
    app.history().undo();
    QVERIFY(!timer.isTiming());
    QVERIFY(!app.jobs()->activeJob());
    QVERIFY(!app.jobs()->isInTree(copy));
    app.history().redo();
    QCOMPARE(app.outline()->selectedItem(), copy);
    // The copy starts at a whole 90 s, not Acme's 90.25 s, and the 7 s timed before the undo are
    // still there after the redo.
    QCOMPARE(copy->taskAtIndex(0)->time(), 90.0 + 7);
}

void TestUndo::anUndoneChangeIsSavedAsTheChangeIs_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("savedAtOnce");
    QTest::newRow("delete: at once in both builds") << u"delete"_qs << true;
    // An expected value that depends on the build: true in the first, where an edit is written at
    // once, and false in the second.
    QTest::newRow("rename: as an edit, at once in the first build only") << u"rename"_qs << !kSecondBuild;
    QTest::newRow("duplicate: by the periodic save") << u"duplicate"_qs << false;
}

// The undo and the redo reach the disk when the change itself would: the file holds the undone tree at once, or not
// yet.
void TestUndo::anUndoneChangeIsSavedAsTheChangeIs()
{
    QFETCH(QString, change);
    QFETCH(bool, savedAtOnce);
    App app;
    app.select({2});
    if (change == u"delete"_qs) {
        VLAlert::setNextAnswer(VLAlert::FirstButton);
        app.controller.jobCommands().removeJobAction();
    } else if (change == u"rename"_qs) {
        // Setting the name directly on a node in the tree is recorded as a step, without any
        // editor.
        app.item(2)->setDisplayName(u"Initech"_qs);
    } else {
        app.controller.jobCommands().duplicateJobItemAction();
    }
    // Everything is saved and the saves are waited for, so no write is left over that could
    // recreate the file after it is removed below.
    app.controller.saveAllJobData();
    VLJobDataStore& store = app.controller.jobDataStore();
    store.waitForSaves();
    const QString changed = app.tree();
    // With the file gone, its mere presence later tells that a save has run, with no need to read
    // it.
    QFile::remove(mainPath());
    app.history().undo();
    store.waitForSaves();
    QCOMPARE(QFile::exists(mainPath()), savedAtOnce);
    app.history().redo();
    store.waitForSaves();
    QCOMPARE(app.tree(), changed);
    QCOMPARE(QFile::exists(mainPath()), savedAtOnce);
}

void TestUndo::aHundredStepsAreKept()
{
    App app;
    VLJobViewItem* solo = app.item(4);
    // One rename more than the limit. With a limit of 100 the names run from Name 1 to Name 101,
    // and the step from Solo to Name 1 is the one that gets dropped.
    for (int i = 1; i <= VLUndoHistory::kStepLimit + 1; ++i) {
        solo->setDisplayName(u"Name %1"_qs.arg(i));
    }
    QCOMPARE(app.history().stack().count(), VLUndoHistory::kStepLimit);
    int undone = 0;
    while (app.history().canUndo()) {
        app.history().undo();
        ++undone;
    }
    QCOMPARE(undone, VLUndoHistory::kStepLimit);
    // The first rename was dropped: the oldest name within reach is the one it gave.
    QCOMPARE(solo->displayName(), u"Name 1"_qs);
}

// A delete that holds more than the budget keeps itself and lets every older step go.
void TestUndo::aBigDeleteBeyondTheBudgetDropsOldSteps()
{
    App app;
    app.item(4)->setDisplayName(u"Solo 2"_qs);
    app.item(4)->setDisplayName(u"Solo 3"_qs);
    // The budget is 65536 bytes, which the two renames already made do not fill.
    app.history().setByteBudget(64 * 1024);
    QVERIFY(app.history().heldBytes() < app.history().byteBudget());
    // A group of 200 jobs with 20 tasks each, inserted as an import is.
    auto group = std::make_unique<VLJobGroup>();
    group->setDisplayName(u"Large"_qs);
    // This makes 200 x 20 = 4000 tasks. The budget would leave about 16 bytes for each, far less
    // than their texts take, so holding the group is sure to exceed it.
    for (int j = 0; j < 200; ++j) {
        VLJob* job = addJob(*group, u"Job %1"_qs.arg(j));
        for (int t = 0; t < 20; ++t) {
            addTask(*job, t, u"A task with a description of some length %1"_qs.arg(t), u"and a note"_qs);
        }
    }
    VLJobViewItem* large = app.history().insertNode(app.jobs()->root(), std::move(group), 0, u"Import"_qs);
    // Inserting the large group drops nothing: the tree holds the nodes while they are in it, and
    // the history has to account for them only after the delete.
    QCOMPARE(app.history().stack().count(), 3);
    app.select({0});
    QCOMPARE(app.outline()->selectedItem(), large);
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    app.controller.jobCommands().removeJobAction();
    // The newest step is kept even though it exceeds the budget by itself; otherwise a large
    // delete could not be undone at all.
    QVERIFY(app.history().heldBytes() > app.history().byteBudget());
    QVERIFY(app.history().canUndo());
    app.history().undo();
    QCOMPARE(app.item(0), large);
    // The steps before it are gone: nothing more to undo, and the redo still goes.
    QVERIFY(!app.history().canUndo());
    QVERIFY(!app.history().undoAction()->isEnabled());
    // The renames can no longer be undone, so Solo keeps its last name while the group above it
    // comes and goes.
    QCOMPARE(app.item(app.outline()->numberOfRows() - 1)->displayName(), u"Solo 3"_qs);
    app.history().redo();
    QVERIFY(!app.jobs()->isInTree(large));
}

void TestUndo::aNewTreeClearsTheHistory()
{
    App app;
    app.item(4)->setDisplayName(u"Solo 2"_qs);
    QVERIFY(app.history().canUndo());
    // The steps refer to nodes of the tree being replaced, so none of them may outlive it.
    app.controller.installJobTree(sampleTree());
    QCOMPARE(app.history().stack().count(), 0);
    QVERIFY(!app.history().undoAction()->isEnabled());
    QCOMPARE(app.history().undoAction()->text(), u"Undo"_qs);
}

// Edit > Undo and Redo stand first in the Edit menu, named after the step, and Ctrl+Z and Ctrl+Shift+Z take them.
void TestUndo::ctrlZInTheWindowAndTheEditMenu()
{
    App app;
    QMenu* edit = nullptr;
    for (QAction* action : app.window.menuBar()->actions()) {
        // The ampersand marks the menu's access key and is part of the text, so the comparison has
        // to include it.
        if (action->text() == u"&Edit"_qs) {
            edit = action->menu();
        }
    }
    QVERIFY(edit);
    // Asking by value gives null for a menu that is too short, so a missing entry fails the
    // comparison rather than reading past the end.
    QCOMPARE(edit->actions().value(0), app.history().undoAction());
    QCOMPARE(edit->actions().value(1), app.history().redoAction());
    QCOMPARE(app.history().undoAction()->shortcut(), QKeySequence(u"Ctrl+Z"_qs));
    QCOMPARE(app.history().redoAction()->shortcut(), QKeySequence(u"Ctrl+Shift+Z"_qs));
    app.select({2});
    app.controller.jobCommands().duplicateJobItemAction();
    QCOMPARE(app.history().undoAction()->text(), u"Undo Duplicate Job"_qs);
    // The picture is taken only when this variable names a folder; a normal run skips the popup
    // and its wait of 100 ms for painting.
    if (!qEnvironmentVariableIsEmpty("TARNWICK_SHOTS")) {
        edit->popup(app.window.mapToGlobal(QPoint(40, 20)));
        QTest::qWait(100);
        edit->grab().save(qEnvironmentVariable("TARNWICK_SHOTS") + u"/edit-menu.png"_qs);
        edit->hide();
    }
    // The keys go to the window and not to the job list, so the shortcut has to work without the
    // list being addressed.
    QTest::keySequence(&app.window, QKeySequence(u"Ctrl+Z"_qs));
    QCOMPARE(app.history().redoAction()->text(), u"Redo Duplicate Job"_qs);
    QCOMPARE(app.history().undoAction()->text(), u"Undo"_qs);
    QVERIFY(!app.history().undoAction()->isEnabled());
}

// Supplies a main() that creates the application object and runs the private slots as tests. The
// include after it is needed because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_MAIN(TestUndo)
#include "tst_undo.moc"
