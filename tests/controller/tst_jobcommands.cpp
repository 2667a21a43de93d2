/*
 * Runs the application with a real window and gives it job commands by clicks, shortcuts, menu
 * actions and direct calls, then checks the tree, the widgets, the alerts and the job data file.
 * Each test gets a fresh environment, and the ones that need data write the sample tree into it
 * before they start the application, since the file is loaded at start-up. Answers to alerts and
 * file panels are set before the command that asks for them. Job data is saved on another thread,
 * so tests wait for the store before they read the file back. Where the two builds behave
 * differently, the expected value depends on kSecondBuild.
 */
#include "KRAppController.h"
#include "VLAlert.h"
#include "VLBottomBar.h"
#include "VLBottomButton.h"
#include "VLBuildFlavour.h"
#include "VLEnglishPlurals.h"
#include "VLInfoPanel.h"
#include "VLJob.h"
#include "VLJobCommands.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainMenu.h"
#include "VLMainWindow.h"
#include "VLMessageBoxPresenter.h"
#include "VLPanels.h"
#include "VLSettingsKeys.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTimingEngine.h"
#include "VLTitleEditing.h"
#include "VLTrayIcon.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"
#include "VLWindowOpeners.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace VLTestTrees;

namespace {
// Clients (expanded) > [Acme (2 tasks), Globex (2 tasks), Archive (collapsed) > [Old]], Solo (no tasks):
// rows Clients 0, Acme 1, Globex 2, Archive 3, Solo 4.
std::unique_ptr<VLJobGroup> sampleTree()
{
    // The root stands at level -1 so that the nodes directly under it can be at level 0, which is
    // the level archiveAllThenImport expects of a top-level node.
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* clients = addGroup(*root, u"Clients"_qs, true);
    // Each of the two jobs holds 90 + 30 = 120 seconds. With the 600 seconds of Old the whole tree
    // comes to 2 * 120 + 600 = 840 seconds, the figure behind "00:14:00" and the 840.0 in the
    // tests below. A changed duration here has to be carried into all of them.
    for (const QString& name : {u"Acme"_qs, u"Globex"_qs}) {
        VLJob* job = addJob(*clients, name, 50.0);
        addTask(*job, 90, u"Planning"_qs, u"first call"_qs);
        addTask(*job, 30, u"Calls"_qs, u"follow-up"_qs);
    }
    // Being collapsed, this group hides Old from the row numbers and gives the duplicate and
    // import tests a closed group whose flag must survive. It has to stay the third child of
    // Clients, since those tests fetch it by index 2.
    VLJobGroup* archive = addGroup(*clients, u"Archive"_qs, false);
    addTask(*addJob(*archive, u"Old"_qs), 600, u"Done"_qs);
    addJob(*root, u"Solo"_qs);
    return root;
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller that
// compares two reads must first check that there was something to read.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Passes ownership of the root to the caller. A missing file goes into the unarchiver as empty
// bytes, so callers check the pointer before they look into the tree.
std::unique_ptr<VLJobViewItem> readTree(const QString& path)
{
    return std::move(VLTreeUnarchiver::unarchiveObjectWithData(readBytes(path)).root);
}

// Lists the direct children in tree order and does not go down into groups; a nested group needs a
// call of its own.
QStringList names(const VLJobGroup& group)
{
    QStringList list;
    for (const auto& child : group.childItems()) {
        list.append(child->displayName());
    }
    return list;
}

// The application as the user has it: the window shown, the job data loaded from the test's folder.
struct App
{
    // Declared before the window, so the window is destroyed first and the controller after it.
    KRAppController controller;
    VLMainWindow window;
    App()
    {
        // The order matters: the controller gets its window first, and the job data is loaded only
        // in applicationDidFinishLaunching(), which then has lists to fill.
        controller.awakeFromNib(&window);
        window.show();
        controller.applicationDidFinishLaunching();
        window.activateWindow();
        // Qt reports no focus widget while none of the application's windows is active, and
        // press() sends its keys to the focus widget, so the window has to be active before the
        // first shortcut.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        outline()->setFocus(Qt::OtherFocusReason);
    }
    // Runs before the members are destroyed, while the window still exists. In
    // closingTheWindowQuitsInOrder the same slot has already run from aboutToQuit, so it has to
    // bear a second call.
    ~App() { controller.applicationWillTerminate(); }
    VLJobOutlineView* outline() const { return window.jobsOutlineView(); }
    VLMainMenu* menu() const { return controller.mainMenu(); }
    VLJobs* jobs() const { return controller.jobs(); }
    VLJobViewItem* item(int row) const { return VLJobs::itemForIndex(outline()->indexForRow(row)); }
    // Selects the rows as the user does: a click, then Ctrl-clicks.
    void select(const QList<int>& rows)
    {
        // Starting from an empty selection makes the result depend on the given rows alone. For an
        // empty list the loop does nothing and this line is the whole effect.
        outline()->selectionModel()->clearSelection();
        for (int i = 0; i < rows.size(); ++i) {
            // Rows count what is visible at the moment of the call, so expanding a group shifts
            // the numbers below it. The rectangle is in viewport coordinates, which is why the
            // click goes to the viewport and not to the view.
            const QRect rect = outline()->visualRect(outline()->indexForRow(rows[i]));
            QTest::mouseClick(outline()->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              rect.center());
        }
    }
    // Sends the keys to the given widget, else to the one with the focus, else to the window.
    // Tests name a target when another window, such as the inspector, may have taken the focus.
    void press(const QKeySequence& keys, QWidget* target = nullptr)
    {
        QTest::keySequence(target ? target : QApplication::focusWidget() ? QApplication::focusWidget() : &window, keys);
    }
    // A click on the description of the task in `row` of the table.
    void clickTask(int row)
    {
        VLTaskTable* table = window.tasksTable();
        // The row is one of the array controller's rows, so the table has to show that very model
        // for visualRect() to find the right cell.
        const QModelIndex cell =
            controller.tasksArrayController()->index(row, VLTaskArrayController::DescriptionColumn);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    }
};
} // namespace

// The job commands as the user gives them: the menu bar's shortcuts, the bar's buttons, the keys of the lists.
class TestJobCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once, before the first init(), so what is set up here is shared by every
    // test in the class.
    void initTestCase()
    {
        KRAppController::initialize();
        VLEnglishPlurals::install(qApp);
    }
    void init();
    void cleanup();

    void newNodesLandNextToTheSelection_data();
    void newNodesLandNextToTheSelection();
    void newNodeAndTheDeleteButton_data();
    void newNodeAndTheDeleteButton();
    void currencyFormatsAtTheFirstStart();
    void deleteConfirmsAndAlwaysSaves_data();
    void deleteConfirmsAndAlwaysSaves();
    void deleteAlertSaysWhatGoes_data();
    void deleteAlertSaysWhatGoes();
    void deleteAlertShowsWhatGoes();
    void taskDeleteAlertCountsTheTasks_data();
    void taskDeleteAlertCountsTheTasks();
    void deleteRemovesTheMinimumCover();
    void deletingTheRunningJobStopsTheTimerFirst();
    void deleteKeysGoToTheFocusedList();
    void aNodeDeletedBeforeItsTitleEditorOpens();
    void duplicateKeepsTheExpandedFlags_data();
    void duplicateKeepsTheExpandedFlags();
    void resetTimes();
    void archiveAllThenImport();
    void archiveNamesAreCleanedAndAbsentSelectionDoesNothing();
    void badArchivesLeaveTreeAndFileUntouched_data();
    void badArchivesLeaveTreeAndFileUntouched();
    void openFileAsksFirst_data();
    void openFileAsksFirst();
    void filesWaitForTheLoad();
    void menuValidation_data();
    void menuValidation();
    void informationFollowsTheTimer();
    void inspectorFollowsTheLists();
    void inspectorShowsAndHidesWithItsKeys();
    void inspectorMadeOnFirstUseShowsTheSelection();
    void emptyWindowTellsHowToBegin();
    void jobSettingsSheetHook();
    void closingTheWindowQuitsInOrder();
    void addingAndRemovingTasksSaveAtOnce();

private:
    // The file the application loads at start-up and writes on each save. It is worked out from
    // the current environment at each call, so it follows the fresh one made by init().
    QString mainPath() const { return m_env->applicationFolder() + u"/jobData.twk"_qs; }
    void writeSample();
    // Replaced before each test and each data row. It has to outlive the App of a test, which
    // still uses the environment while it shuts down.
    std::unique_ptr<VLTestEnvironment> m_env;
};

// QtTest runs this before every data row too, so no row sees the files or settings of the one
// before.
void TestJobCommands::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    // An unusual rate, so that newNodesLandNextToTheSelection can tell that a new job took it from
    // the settings.
    m_env->set(u"hourlyRate"_qs, 85.5);
    // Lets tasks be deleted without a question; taskDeleteAlertCountsTheTasks switches the
    // question back on for itself.
    m_env->set(u"taskDeleteCheck"_qs, false);
    // Shown alerts and panels are recorded in static state that outlives a test, and several tests
    // compare their number exactly.
    VLAlert::clearShownAlerts();
    VLPanels::reset();
}

// Runs after the test function has returned, so a local App has already been destroyed when its
// environment goes.
void TestJobCommands::cleanup()
{
    m_env.reset();
}

// Has to be called before the App is made, which reads the file once at start-up. The file is
// closed at the end of this function, so the bytes are on disk by then.
void TestJobCommands::writeSample()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    QFile file(mainPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
}

// The expected index follows from the sample. Acme is child 0 of Clients, so its new neighbour is
// child 1; Clients has three children, so a node added at its end is child 3; Solo is child 1 of
// the top level, so the next one is 2. "All Jobs" is the name of the root.
void TestJobCommands::newNodesLandNextToTheSelection_data()
{
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("group");
    QTest::newRow("job in a group, Ctrl+N") << QList<int>{1} << u"Ctrl+N"_qs << u"Clients"_qs << 1 << false;
    QTest::newRow("job in a group, bar button") << QList<int>{1} << u"button"_qs << u"Clients"_qs << 1 << false;
    QTest::newRow("group selected: its last child") << QList<int>{0} << u"Ctrl+N"_qs << u"Clients"_qs << 3 << false;
    QTest::newRow("top-level job, new group") << QList<int>{4} << u"Ctrl+Shift+N"_qs << u"All Jobs"_qs << 2 << true;
    QTest::newRow("collapsed group gets it and opens")
        << QList<int>{3} << u"Ctrl+Shift+N"_qs << u"Archive"_qs << 1 << true;
    QTest::newRow("nothing selected: end of the top level")
        << QList<int>{} << u"Ctrl+N"_qs << u"All Jobs"_qs << 2 << false;
}

// Gives the command by shortcut or by button, takes the node that is selected afterwards as the
// new one, and checks its place, name and rate, the saved file and finally the title editor.
void TestJobCommands::newNodesLandNextToTheSelection()
{
    QFETCH(QList<int>, selection);
    QFETCH(QString, how);
    QFETCH(QString, parent);
    QFETCH(int, index);
    QFETCH(bool, group);
    writeSample();
    App app;
    app.select(selection);
    if (selection.isEmpty()) {
        app.outline()->selectionModel()->clearSelection();
    }
    // With the loaded file gone, a file found later can only come from the save that the command
    // made.
    QFile::remove(mainPath());
    if (how == u"button"_qs) {
        QTest::mouseClick(app.window.bottomBar()->addJobButton(), Qt::LeftButton);
    } else {
        app.press(QKeySequence(how));
    }
    // The command has to leave the new node selected, and nothing else; the rest of the test
    // reaches the node through this pointer.
    VLJobViewItem* added = app.outline()->selectedItem();
    QVERIFY(added);
    QCOMPARE(added->isGroup(), group);
    QCOMPARE(added->displayName(), group ? u"New Group"_qs : u"New Job"_qs);
    QCOMPARE(added->parent()->displayName(), parent);
    QCOMPARE(added->indexInParent(), index);
    QCOMPARE(app.outline()->allSelectedItems().size(), 1);
    if (!group) {
        QCOMPARE(added->asJob()->hourlyRate(), 85.5);
    }
    // A new node in a collapsed group would be out of sight, so the group must have been opened.
    // The root has no row of its own and is left out.
    if (added->parent() != app.jobs()->root()) {
        QVERIFY(app.outline()->isItemExpanded(added->parent()));
    }
    // Saved at once, with the new node (written on the store's thread).
    app.controller.jobDataStore().waitForSaves();
    auto saved = readTree(mainPath());
    QVERIFY(saved);
    // The title editor opens on the next turn; the second build opens none.
    QVERIFY(!app.outline()->editingJobTitle());
    // The wait gives an editor that was due on a later turn the chance to open, so that its
    // absence means something. The rest of the test types into the editor and so applies to the
    // first build alone.
    if constexpr (kSecondBuild) {
        QTest::qWait(50);
        QVERIFY(!app.outline()->editingJobTitle());
        return;
    }
    QTRY_VERIFY(app.outline()->editingJobTitle());
    QCOMPARE(app.outline()->editingItem(), added);
    // The name ends up as exactly "Initech", so the typed text must replace "New Job" and not be
    // added to it: the editor has to open with its text selected.
    QTest::keyClicks(app.outline()->jobTitleEditor(), u"Initech"_qs);
    QTest::keyClick(app.outline()->jobTitleEditor(), Qt::Key_Return);
    QCOMPARE(added->displayName(), u"Initech"_qs);
    QVERIFY(app.window.bottomBar()->removeJobButton()->isEnabled());
}

void TestJobCommands::newNodeAndTheDeleteButton_data()
{
    // From an empty list, whose delete button is off: is it on after the command, in each build?
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("firstBuild");
    QTest::addColumn<bool>("secondBuild");
    // The two columns differ in this row alone: a new group switches the button on in the first
    // build and leaves it off in the second, while a new job switches it on in both.
    QTest::newRow("new group") << u"Ctrl+Shift+N"_qs << true << false;
    QTest::newRow("new job") << u"Ctrl+N"_qs << true << true;
}

void TestJobCommands::newNodeAndTheDeleteButton()
{
    QFETCH(QString, keys);
    QFETCH(bool, firstBuild);
    QFETCH(bool, secondBuild);
    App app;
    QCOMPARE(app.jobs()->root()->numberOfChildren(), 0);
    QVERIFY(!app.window.bottomBar()->removeJobButton()->isEnabled());
    app.press(QKeySequence(keys));
    QCOMPARE(app.jobs()->root()->numberOfChildren(), 1);
    QCOMPARE(app.window.bottomBar()->removeJobButton()->isEnabled(), kSecondBuild ? secondBuild : firstBuild);
}

void TestJobCommands::currencyFormatsAtTheFirstStart()
{
    // The first build settles the currency patterns at start-up and stores them; the second leaves them unset.
    QVERIFY(!m_env->defaults().objectForKey(VLSettingsKeys::positiveCurrencyFormat).isValid());
    App app;
    // Tested before and after the start, so it is the start-up itself that must have stored the
    // values, and in the second build must not have.
    QCOMPARE(m_env->defaults().objectForKey(VLSettingsKeys::positiveCurrencyFormat).isValid(), !kSecondBuild);
    QCOMPARE(m_env->defaults().objectForKey(VLSettingsKeys::negativeCurrencyFormat).isValid(), !kSecondBuild);
}

// The message column serves as title and as first button of the alert, and an empty one means that
// no question is expected. The topLevel column is what must remain, both in memory and in the
// file.
void TestJobCommands::deleteConfirmsAndAlwaysSaves_data()
{
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("topLevel");
    const QStringList all{u"Clients"_qs, u"Solo"_qs};
    QTest::newRow("job, Delete key") << QList<int>{4} << u"key"_qs << int(VLAlert::FirstButton) << u"Delete Job"_qs
                                     << QStringList{u"Clients"_qs};
    QTest::newRow("group, menu item") << QList<int>{0} << u"menu"_qs << int(VLAlert::FirstButton) << u"Delete Jobs"_qs
                                      << QStringList{u"Solo"_qs};
    QTest::newRow("job, bar button") << QList<int>{4} << u"button"_qs << int(VLAlert::FirstButton) << u"Delete Job"_qs
                                     << QStringList{u"Clients"_qs};
    // Solo is clicked first and Clients second, yet the title is the one for groups, so the order
    // of the clicks does not decide. Both nodes go, which leaves the top level empty.
    QTest::newRow("first selected decides: group")
        << QList<int>{4, 0} << u"menu"_qs << int(VLAlert::FirstButton) << u"Delete Jobs"_qs << QStringList{};
    QTest::newRow("Cancel removes nothing")
        << QList<int>{0} << u"key"_qs << int(VLAlert::SecondButton) << u"Delete Jobs"_qs << all;
    // The button and the menu item are off then; the command itself still saves.
    QTest::newRow("nothing selected: no question")
        << QList<int>{} << u"command"_qs << int(VLAlert::FirstButton) << QString() << all;
}

// Each row gives the same command by another way, and the checks that follow are common to them:
// one alert or none, the tree in memory, the tree on disk, and the state of the button.
void TestJobCommands::deleteConfirmsAndAlwaysSaves()
{
    QFETCH(QList<int>, selection);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(QStringList, topLevel);
    writeSample();
    App app;
    app.select(selection);
    if (selection.isEmpty()) {
        app.outline()->selectionModel()->clearSelection();
    }
    // Even a cancelled delete has to write the file again, which shows only if the loaded one is
    // out of the way.
    QFile::remove(mainPath());
    VLAlert::clearShownAlerts();
    // An answer is set only where a question will use it up; with nothing selected no alert is
    // shown that could take it.
    if (!message.isEmpty()) {
        VLAlert::setNextAnswer(answer);
    }
    if (how == u"key"_qs) {
        QTest::keyClick(app.outline(), Qt::Key_Delete);
    } else if (how == u"button"_qs) {
        QTest::mouseClick(app.window.bottomBar()->removeJobButton(), Qt::LeftButton);
    } else if (how == u"command"_qs) {
        // Called directly because the button and the menu item are disabled without a selection
        // and would never reach the command.
        app.controller.jobCommands().removeJobAction();
    } else {
        app.menu()->deleteAction()->trigger();
    }
    if (message.isEmpty()) {
        QVERIFY(VLAlert::shownAlerts().isEmpty());
    } else {
        QCOMPARE(VLAlert::shownAlerts().size(), 1);
        const VLAlert::Request& alert = VLAlert::shownAlerts().first();
        QCOMPARE(alert.style, VLAlert::Style::Critical);
        QCOMPARE(alert.message, message);
        QCOMPARE(alert.buttons, (QStringList{message, u"Cancel"_qs}));
        QCOMPARE(alert.informativeText, message == u"Delete Job"_qs
                                            ? u"Are you sure you want to delete the selected job?"_qs
                                            : u"Are you sure you want to delete the selected group of jobs?"_qs);
    }
    QCOMPARE(names(*app.jobs()->root()), topLevel);
    // Saved in every case.
    app.controller.jobDataStore().waitForSaves();
    auto saved = readTree(mainPath());
    QVERIFY(saved);
    QCOMPARE(names(*saved->asGroup()), topLevel);
    // After a confirmed delete the current job and group must be cleared, since they could
    // otherwise point to deleted nodes, and the task table must be empty.
    if (answer == VLAlert::FirstButton && !message.isEmpty()) {
        QVERIFY(!app.jobs()->currentJob());
        QVERIFY(!app.jobs()->currentJobGroup());
        QCOMPARE(app.controller.tasksArrayController()->rowCount(), 0);
    }
    // After a delete nothing is selected, and the button has nothing to delete; after Cancel the selection stays.
    QCOMPARE(app.window.bottomBar()->removeJobButton()->isEnabled(),
             !message.isEmpty() && answer == int(VLAlert::SecondButton));
}

// The counts go through all levels: Clients holds Acme with 2 tasks, Globex with 2 and, inside
// Archive, Old with 1, which makes 3 jobs and 5 tasks. The inner folder is not counted as a job.
// Globex, selected together with Clients, gets no line of its own.
void TestJobCommands::deleteAlertSaysWhatGoes_data()
{
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<int>("soloTasks");
    QTest::addColumn<QString>("summary");
    QTest::newRow("job without tasks") << QList<int>{4} << 0 << u"The job \"Solo\""_qs;
    QTest::newRow("job with one task") << QList<int>{4} << 1 << u"The job \"Solo\" and its 1 task"_qs;
    QTest::newRow("job with 12 tasks") << QList<int>{4} << 12 << u"The job \"Solo\" and its 12 tasks"_qs;
    QTest::newRow("folder with a folder inside")
        << QList<int>{0} << 0 << u"The folder \"Clients\" with 3 jobs and 5 tasks"_qs;
    QTest::newRow("several") << QList<int>{1, 4} << 1
                             << u"The job \"Acme\" and its 2 tasks\nThe job \"Solo\" and its 1 task"_qs;
    QTest::newRow("a folder and a job inside it: counted once")
        << QList<int>{0, 2} << 0 << u"The folder \"Clients\" with 3 jobs and 5 tasks"_qs;
}

void TestJobCommands::deleteAlertSaysWhatGoes()
{
    QFETCH(QList<int>, selection);
    QFETCH(int, soloTasks);
    QFETCH(QString, summary);
    writeSample();
    App app;
    for (int i = 0; i < soloTasks; ++i) {
        // The tasks are added to the loaded tree and not to the file, so the summary has to be
        // counted from the tree in memory at the time of the question.
        addTask(*app.item(4)->asJob(), 60);
    }
    app.select(selection);
    VLAlert::clearShownAlerts();
    // The second button is Cancel. The nodes stay, which the count of two top-level nodes at the
    // end confirms.
    VLAlert::setNextAnswer(VLAlert::SecondButton);
    QTest::keyClick(app.outline(), Qt::Key_Delete);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    const VLAlert::Request& alert = VLAlert::shownAlerts().first();
    QCOMPARE(alert.summary, summary);
    // The question itself is as it was.
    QVERIFY(alert.informativeText.startsWith(u"Are you sure you want to delete the selected"_qs));
    QCOMPARE(app.jobs()->root()->numberOfChildren(), 2);
}

void TestJobCommands::deleteAlertShowsWhatGoes()
{
    // The real panel: the summary is in sight under the question, not folded away.
    writeSample();
    App app;
    app.select({0});
    // Replaces the recorded answers by real message boxes, so the alert now blocks in an event
    // loop of its own until a button is clicked.
    VLMessageBoxPresenter::install();
    QString shown;
    // Starts with the failing value: if the timer never found a box to look at, the check at the
    // end does not pass by accident.
    bool folded = true;
    // Has to be set before the key press, because keyClick() does not return while the box is
    // open. The timer fires inside the box's own event loop and reads and closes it from there.
    QTimer::singleShot(0, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown = box->informativeText();
        folded = !box->detailedText().isEmpty();
        const QString dir = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            box->grab().save(dir + u"/delete-alert.png"_qs);
        }
        // Clicking Cancel ends the box's event loop and keeps the tree as it was; without a click
        // the key press would never return.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == u"Cancel"_qs) {
                button->click();
            }
        }
    });
    QTest::keyClick(app.outline(), Qt::Key_Delete);
    // The presenter is shared by the whole process, so the real boxes are taken away again before
    // a later test raises an alert that nobody would click.
    VLAlert::setPresenter({});
    QCOMPARE(shown, u"Are you sure you want to delete the selected group of jobs?\n\n"
                    "The folder \"Clients\" with 3 jobs and 5 tasks"_qs);
    QVERIFY(!folded);
    QCOMPARE(app.jobs()->root()->numberOfChildren(), 2);
}

void TestJobCommands::taskDeleteAlertCountsTheTasks_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("summary");
    QTest::newRow("one task") << 1 << u"1 task"_qs;
    QTest::newRow("two tasks") << 2 << u"2 tasks"_qs;
}

void TestJobCommands::taskDeleteAlertCountsTheTasks()
{
    QFETCH(int, selected);
    QFETCH(QString, summary);
    m_env->set(u"taskDeleteCheck"_qs, true);
    writeSample();
    App app;
    app.select({1});
    VLTaskTable* table = app.window.tasksTable();
    table->setFocus(Qt::TabFocusReason);
    // The range starts at task 0, so (0, 1) selects the first task and (0, 2) both tasks of Acme.
    app.controller.tasksArrayController()->setSelectionRange(0, selected);
    VLAlert::clearShownAlerts();
    VLAlert::setNextAnswer(VLAlert::SecondButton);
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    const VLAlert::Request& alert = VLAlert::shownAlerts().first();
    QCOMPARE(alert.message, u"Delete Task"_qs);
    // The question keeps its singular wording for two tasks as well; the number appears in the
    // summary alone.
    QCOMPARE(alert.informativeText, u"Are you sure you want to delete the selected task?"_qs);
    QCOMPARE(alert.summary, summary);
    QCOMPARE(app.jobs()->currentJob()->taskCount(), 2);
}

void TestJobCommands::deleteRemovesTheMinimumCover()
{
    // A group selected with nodes inside it, two levels deep: each node goes once (ASan sees a double delete).
    writeSample();
    App app;
    app.outline()->expandItem(app.item(3)); // Archive > Old shows as row 4
    QCOMPARE(app.item(4)->displayName(), u"Old"_qs);
    // Clients, Acme, Archive and Old. The last three lie inside Clients and are destroyed with it,
    // so the command must delete Clients only and not touch the others afterwards. Solo, now row
    // 5, is not selected and remains.
    app.select({0, 1, 3, 4});
    QCOMPARE(app.outline()->allSelectedItems().size(), 4);
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    QTest::keyClick(app.outline(), Qt::Key_Backspace);
    QCOMPARE(names(*app.jobs()->root()), QStringList{u"Solo"_qs});
    QCOMPARE(app.outline()->numberOfRows(), 1);
}

void TestJobCommands::deletingTheRunningJobStopsTheTimerFirst()
{
    writeSample();
    App app;
    app.select({1});
    app.controller.timingEngine().timerButtonAction();
    QVERIFY(app.controller.timingEngine().isTiming());
    QCOMPARE(app.menu()->timerAction()->text(), u"Stop Timer"_qs);
    // The test moves the clock itself and calls updateTime() by hand, so time is recorded on the
    // running task without waiting for a real tick.
    m_env->clock().advance(5);
    app.controller.timingEngine().updateTime();
    // Clients contains the timed job without being the timed job itself, so the command has to
    // look for the running job inside what it deletes.
    app.select({0});
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    QTest::keyClick(app.outline(), Qt::Key_Delete);
    QVERIFY(!app.controller.timingEngine().isTiming());
    QVERIFY(!app.jobs()->activeJob());
    QCOMPARE(app.menu()->timerAction()->text(), u"Start Timer"_qs);
    // A tick timer left running would go on adding time to a task that has been deleted.
    QVERIFY(!app.controller.timingEngine().tickTimer().isActive());
    // A tick after the delete has nothing to reach.
    m_env->clock().advance(1);
    app.controller.timingEngine().updateTime();
    // The last job goes too: the delete button and the commands that need a node are disabled.
    app.select({0});
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    QTest::keyClick(app.outline(), Qt::Key_Delete);
    // jobCount() counts the nodes of the top level and not every job: for the full sample, which
    // has four jobs, it gives 2.
    QCOMPARE(app.jobs()->jobCount(), 0);
    QVERIFY(!app.window.bottomBar()->removeJobButton()->isEnabled());
    QVERIFY(!app.menu()->deleteAction()->isEnabled());
    QVERIFY(!app.menu()->archiveAllAction()->isEnabled());
}

void TestJobCommands::deleteKeysGoToTheFocusedList()
{
    writeSample();
    App app;
    app.select({1});
    VLTaskTable* table = app.window.tasksTable();
    table->setFocus(Qt::TabFocusReason);
    app.controller.tasksArrayController()->setSelectionIndex(0);
    VLAlert::clearShownAlerts();
    QTest::keyClick(table, Qt::Key_Delete);
    // One task, once; no node and no question about nodes.
    VLJob* acme = app.jobs()->currentJob();
    // One task left, and not none, shows that the key press was handled once. No question was
    // asked, because init() switched it off for tasks.
    QCOMPARE(acme->taskCount(), 1);
    QCOMPARE(acme->taskAtIndex(0)->VL_TASK_DESCRIPTION(), u"Calls"_qs);
    QVERIFY(VLAlert::shownAlerts().isEmpty());
    QCOMPARE(app.jobs()->jobCount(), 2);
    // In the title editor the keys edit the text.
    app.outline()->setFocus(Qt::TabFocusReason);
    // With the editor open, Backspace belongs to the text: "Acme" becomes "Acm" and the job itself
    // stays.
    openTitleEditor(app.outline(), acme);
    QTest::keyClick(app.outline()->jobTitleEditor(), Qt::Key_End);
    QTest::keyClick(app.outline()->jobTitleEditor(), Qt::Key_Backspace);
    QTest::keyClick(app.outline()->jobTitleEditor(), Qt::Key_Return);
    QCOMPARE(acme->displayName(), u"Acm"_qs);
    QVERIFY(VLAlert::shownAlerts().isEmpty());
}

void TestJobCommands::aNodeDeletedBeforeItsTitleEditorOpens()
{
    App app;
    app.press(QKeySequence(u"Ctrl+N"_qs));
    QCOMPARE(app.jobs()->jobCount(), 1);
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    // The new job's editor is due on the next turn of the event loop, and no turn has passed yet.
    // The pending opening is therefore left with a node that no longer exists and must do nothing.
    app.menu()->deleteAction()->trigger(); // before the editor's turn
    QCOMPARE(app.jobs()->jobCount(), 0);
    // Runs the event loop so that the pending opening really gets its turn before the check.
    QTest::qWait(20);
    QVERIFY(!app.outline()->editingJobTitle());
}

void TestJobCommands::duplicateKeepsTheExpandedFlags_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("title");
    QTest::newRow("group with a collapsed group inside") << 0 << u"Duplicate Folder"_qs;
    QTest::newRow("job") << 2 << u"Duplicate Job"_qs;
}

// Duplicates by shortcut and compares the copy, which the command leaves selected, with the
// original: place, name, total time and, for a group, the flags of the groups inside.
void TestJobCommands::duplicateKeepsTheExpandedFlags()
{
    QFETCH(int, row);
    QFETCH(QString, title);
    writeSample();
    App app;
    app.select({row});
    VLJobViewItem* original = app.item(row);
    QCOMPARE(app.menu()->duplicateAction()->text(), title);
    app.press(QKeySequence(u"Ctrl+D"_qs));
    VLJobViewItem* copy = app.outline()->selectedItem();
    QVERIFY(copy != original);
    QCOMPARE(copy->parent(), original->parent());
    QCOMPARE(copy->indexInParent(), original->indexInParent() + 1);
    QCOMPARE(copy->displayName(), original->displayName());
    QCOMPARE(copy->totalTime(), original->totalTime());
    if (VLJobGroup* group = copy->asGroup()) {
        QVERIFY(group->isExpanded());
        QVERIFY(app.outline()->isItemExpanded(group));
        // Child 2 is Archive, after Acme and Globex. Its flag is checked in the model and in the
        // view, because a copy could carry the right flag and still be shown open.
        const VLJobGroup* inner = group->childAtIndex(2)->asGroup();
        QVERIFY(!inner->isExpanded());
        QVERIFY(!app.outline()->isItemExpanded(inner));
        QCOMPARE(names(*group), names(*original->asGroup()));
    } else {
        QCOMPARE(copy->asJob()->taskCount(), 2);
        // The copy must own tasks of its own; shared ones would make a change in one job show up
        // in the other.
        QVERIFY(copy->asJob()->taskAtIndex(0) != original->asJob()->taskAtIndex(0));
    }
    // The original is as it was.
    QVERIFY(app.outline()->isItemExpanded(app.item(0)));
}

void TestJobCommands::resetTimes()
{
    writeSample();
    App app;
    // A group: disabled, and the command does nothing.
    app.select({0});
    QVERIFY(!app.menu()->resetTimesAction()->isEnabled());
    // Called past the disabled menu item, to show that the command itself refuses a group. The
    // total stays at 840 seconds.
    app.controller.jobCommands().resetJobTasksTimesAction();
    QCOMPARE(app.jobs()->root()->totalTime(), 840.0);

    app.select({2});
    QVERIFY(app.menu()->resetTimesAction()->isEnabled());
    // Moves the wall clock by an hour so that the new date differs from the one the tasks had. The
    // exact comparison below needs a clock that stands still between reading it here and the
    // command.
    m_env->clock().stepWallClock(3600);
    const QDateTime now = VLClock::now();
    app.menu()->resetTimesAction()->trigger();
    const VLJob* globex = app.item(2)->asJob();
    for (const auto& task : globex->tasks()) {
        QCOMPARE(task->seconds(), 0.0);
        QCOMPARE(task->date(), now);
        // The sample gives every task of this job a note, so the reset has to clear the notes as
        // well, while the descriptions stay.
        QCOMPARE(task->note(), QString());
    }
    QCOMPARE(globex->taskAtIndex(0)->VL_TASK_DESCRIPTION(), u"Planning"_qs);
    QCOMPARE(globex->taskAtIndex(1)->VL_TASK_DESCRIPTION(), u"Calls"_qs);
    // The other jobs keep their times.
    QCOMPARE(app.jobs()->root()->totalTime(), 840.0 - 120.0);
    QCOMPARE(app.controller.tasksArrayController()->index(0, VLTaskArrayController::TimeColumn).data().toString(),
             u"00:00:00"_qs);
}

void TestJobCommands::archiveAllThenImport()
{
    writeSample();
    App app;
    const QString path = m_env->dataHome() + u"/exported.twk"_qs;
    // The panel takes its answer from what is set beforehand, so the path has to be there before
    // the shortcut is pressed.
    VLPanels::setNextFileName(path);
    app.press(QKeySequence(u"Ctrl+Shift+S"_qs));
    QCOMPARE(VLPanels::shownPanels().size(), 1);
    QCOMPARE(VLPanels::shownPanels().first().title, u"Save Job Archive"_qs);
    QCOMPARE(VLPanels::shownPanels().first().proposedName, u"All Jobs"_qs);
    QVERIFY(QFile::exists(path));

    VLPanels::setNextFileNames({path});
    app.press(QKeySequence::Open);
    QCOMPARE(VLPanels::shownPanels().last().title, u"Import Job Archive"_qs);
    // The archive of everything comes back as one group, named after the root it was made from, at
    // the end of the top level; it is not merged into the existing nodes.
    QCOMPARE(names(*app.jobs()->root()), (QStringList{u"Clients"_qs, u"Solo"_qs, u"All Jobs"_qs}));
    VLJobViewItem* imported = app.jobs()->root()->childAtIndex(2);
    QCOMPARE(app.outline()->allSelectedItems(), QList<VLJobViewItem*>{imported});
    // In its file this group was the root at level -1, and here it is a top-level node, so the
    // import has to raise the level of the whole subtree by one: this one to 0 and Clients from 0
    // to 1.
    QCOMPARE(imported->level(), 0);
    QCOMPARE(names(*imported->asGroup()), (QStringList{u"Clients"_qs, u"Solo"_qs}));
    QCOMPARE(imported->totalTime(), 840.0);
    // Its groups open as they were stored; the whole tree lies one level deeper.
    const VLJobGroup* clients = imported->asGroup()->childAtIndex(0)->asGroup();
    QCOMPARE(clients->level(), 1);
    QVERIFY(app.outline()->isItemExpanded(clients));
    QVERIFY(!app.outline()->isItemExpanded(clients->childAtIndex(2)));
    QVERIFY(VLAlert::shownAlerts().isEmpty());
}

void TestJobCommands::archiveNamesAreCleanedAndAbsentSelectionDoesNothing()
{
    writeSample();
    App app;
    app.select({4});
    // A slash in a name would be read as a folder in the proposed path, so it has to be turned
    // into a hyphen: "Acme/2025" is proposed as "Acme-2025".
    app.item(4)->setDisplayName(u"Acme/2025"_qs);
    // The name is proposed before the user answers, so the panel can be cancelled and nothing is
    // written.
    VLPanels::setNextCancel();
    app.press(QKeySequence::Save);
    QCOMPARE(VLPanels::shownPanels().size(), 1);
    QCOMPARE(VLPanels::shownPanels().first().proposedName, u"Acme-2025"_qs);

    // Nothing selected: the item is disabled, and the command asks for nothing.
    app.outline()->selectionModel()->clearSelection();
    QVERIFY(!app.menu()->archiveSelectedAction()->isEnabled());
    app.controller.jobCommands().archiveSelectedJob();
    QCOMPARE(VLPanels::shownPanels().size(), 1);

    // A file that cannot be written: the alert, nothing else changes.
    app.select({4});
    // The folder does not exist, so the file cannot be opened for writing.
    VLPanels::setNextFileName(m_env->dataHome() + u"/no such folder/x.twk"_qs);
    app.controller.jobCommands().archiveSelectedJob();
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QCOMPARE(VLAlert::shownAlerts().first().message, u"Error"_qs);
    QCOMPARE(VLAlert::shownAlerts().first().informativeText, u"There was an error writing the file."_qs);
    QCOMPARE(VLAlert::shownAlerts().first().buttons, QStringList{u"OK"_qs});
}

void TestJobCommands::badArchivesLeaveTreeAndFileUntouched_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << u"text"_qs;
    QTest::newRow("truncated archive") << u"truncated"_qs;
    QTest::newRow("missing") << u"missing"_qs;
    QTest::newRow("directory") << u"directory"_qs;
    QTest::newRow("unreadable") << u"unreadable"_qs;
}

// Puts something unusable at the path, then offers it through the menu and through openFile().
// Each way must end in the same warning, with the tree and the bytes of the job data file
// unchanged.
void TestJobCommands::badArchivesLeaveTreeAndFileUntouched()
{
    QFETCH(QString, kind);
    writeSample();
    const QString path = m_env->dataHome() + u"/bad.twk"_qs;
    if (kind == u"directory"_qs) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind != u"missing"_qs) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray archive = VLTreeArchiver::archivedDataWithRootObject(*sampleTree());
        file.write(kind == u"text"_qs ? QByteArray("just some notes\n") : archive.left(archive.size() / 2));
        file.close();
        if (kind == u"unreadable"_qs) {
            file.setPermissions({});
            // A user such as root can read the file in spite of the missing permissions, and then
            // the case cannot be set up, so the row is skipped.
            if (QFile(path).open(QIODevice::ReadOnly)) {
                QSKIP("running with permission to read anything");
            }
        }
    }
    // Each way gets an application of its own. The second one loads the file that the first has
    // left behind, so that has to be still intact.
    for (const QString& how : {u"menu"_qs, u"desktop"_qs}) {
        App app;
        const QByteArray before = readBytes(mainPath());
        // readBytes() gives an empty array on failure, and two failed reads would compare equal at
        // the end.
        QVERIFY(!before.isEmpty());
        VLAlert::clearShownAlerts();
        bool answered = false;
        if (how == u"menu"_qs) {
            VLPanels::setNextFileNames({path});
            app.controller.jobCommands().importJobArchive();
        } else {
            // openFile() asks before it imports, so this answer accepts the question and lets the
            // command get as far as reading the file.
            VLAlert::setNextAnswer(VLAlert::FirstButton);
            answered = app.controller.jobCommands().openFile(path);
        }
        QVERIFY(!answered);
        // The last alert and not the first: openFile() has shown its question before the error,
        // while the menu command has shown the error alone.
        const VLAlert::Request& alert = VLAlert::shownAlerts().last();
        QCOMPARE(alert.style, VLAlert::Style::Warning);
        QCOMPARE(alert.message, u"Error Reading Job Archive"_qs);
        QCOMPARE(alert.informativeText, u"The job archive did not contain valid job data."_qs);
        QCOMPARE(alert.buttons, QStringList{u"OK"_qs});
        QCOMPARE(names(*app.jobs()->root()), (QStringList{u"Clients"_qs, u"Solo"_qs}));
        QCOMPARE(readBytes(mainPath()), before);
    }
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

void TestJobCommands::openFileAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("imported");
    QTest::newRow("OK") << int(VLAlert::FirstButton) << true;
    QTest::newRow("Cancel") << int(VLAlert::SecondButton) << false;
}

void TestJobCommands::openFileAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, imported);
    // Two dots, because the question must drop just the last suffix: "Acme.v2.twk" is asked about
    // as "Acme.v2" and not as "Acme".
    const QString path = m_env->dataHome() + u"/Acme.v2.twk"_qs;
    {
        // The root serves only to build the job; the archive is made from its child, so the file
        // holds a single job. The inner block closes the file before the application opens it.
        auto root = std::make_unique<VLJobGroup>(-1);
        addTask(*addJob(*root, u"Acme"_qs), 60);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(VLTreeArchiver::archivedDataWithRootObject(*root->childAtIndex(0)));
    }
    App app;
    VLAlert::setNextAnswer(answer);
    QCOMPARE(app.controller.jobCommands().openFile(path), imported);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    const VLAlert::Request& alert = VLAlert::shownAlerts().first();
    QCOMPARE(alert.style, VLAlert::Style::Warning);
    QCOMPARE(alert.message, u"Import Job Archive"_qs);
    QCOMPARE(alert.informativeText, u"Would you like to import the job archive Acme.v2?"_qs);
    QCOMPARE(alert.buttons, (QStringList{u"OK"_qs, u"Cancel"_qs}));
    // No sample is written in this test, so the tree starts empty and the count is the number of
    // imported nodes.
    QCOMPARE(app.jobs()->jobCount(), imported ? 1 : 0);
    if (imported) {
        QCOMPARE(app.outline()->selectedItem()->displayName(), u"Acme"_qs);
    }
}

// Hands the same file over twice before the start, then checks that both requests were kept until
// the data was loaded and were asked about one after the other.
void TestJobCommands::filesWaitForTheLoad()
{
    const QString path = m_env->dataHome() + u"/Solo.twk"_qs;
    {
        auto root = std::make_unique<VLJobGroup>(-1);
        addJob(*root, u"Imported"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(VLTreeArchiver::archivedDataWithRootObject(*root->childAtIndex(0)));
    }
    writeSample();
    // Made by hand and not through App, whose constructor would have loaded the data before the
    // files could be handed over.
    KRAppController controller;
    VLMainWindow window;
    // Given before the data is loaded: nothing happens yet.
    controller.jobCommands().openFiles({path, path});
    // Gives the event loop a few turns, so that a question asked too early would show up here.
    QTest::qWait(10);
    QVERIFY(VLAlert::shownAlerts().isEmpty());
    controller.awakeFromNib(&window);
    window.show();
    // The user imports the first and declines the second; each question comes after the previous answer.
    QList<int> answers{VLAlert::FirstButton, VLAlert::SecondButton};
    QStringList seen;
    VLAlert::setPresenter([&](const VLAlert::Request& request) {
        // Notes how many top-level nodes there are when each question comes. The sample gives 2;
        // the first import makes it 3 before the second question, which shows that the first was
        // finished by then.
        seen.append(request.message + u' ' + QString::number(controller.jobs()->jobCount()));
        return answers.isEmpty() ? int(VLAlert::SecondButton) : answers.takeFirst();
    });
    controller.applicationDidFinishLaunching();
    QVERIFY(seen.isEmpty()); // on a later turn
    QTRY_COMPARE(seen.size(), 2);
    // The presenter holds references to local variables of this function, so it must be gone
    // before they are.
    VLAlert::setPresenter({});
    QCOMPARE(seen, (QStringList{u"Import Job Archive 2"_qs, u"Import Job Archive 3"_qs}));
    QCOMPARE(names(*controller.jobs()->root()), (QStringList{u"Clients"_qs, u"Solo"_qs, u"Imported"_qs}));
    // There is no App here whose destructor would do this, and the window and the controller still
    // exist at this point.
    controller.applicationWillTerminate();
}

// The deleteEnabled column stands for everything that needs a selection, not for the delete
// command alone. Resetting times needs a job, so it is off for a group too. With nothing selected
// the titles are those for a folder.
void TestJobCommands::menuValidation_data()
{
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<QString>("deleteTitle");
    QTest::addColumn<bool>("deleteEnabled");
    QTest::addColumn<QString>("duplicateTitle");
    QTest::addColumn<bool>("resetEnabled");
    QTest::addColumn<QString>("jobSummary");
    QTest::addColumn<QString>("taskSummary");
    QTest::newRow("group") << QList<int>{0} << u"Delete Folder"_qs << true << u"Duplicate Folder"_qs << false
                           << u"Clients - 00:14:00"_qs << u"No Task Selected"_qs;
    QTest::newRow("job") << QList<int>{1} << u"Delete Job"_qs << true << u"Duplicate Job"_qs << true
                         << u"Acme - 00:02:00"_qs << u"Planning"_qs;
    QTest::newRow("job without tasks") << QList<int>{4} << u"Delete Job"_qs << true << u"Duplicate Job"_qs << true
                                       << u"Solo - 00:00:00"_qs << (kSecondBuild ? QString() : u"No Tasks"_qs);
    QTest::newRow("nothing") << QList<int>{} << u"Delete Folder"_qs << false << u"Duplicate Folder"_qs << false
                             << u"No Job Selected"_qs << u"No Task Selected"_qs;
}

void TestJobCommands::menuValidation()
{
    QFETCH(QList<int>, selection);
    QFETCH(QString, deleteTitle);
    QFETCH(bool, deleteEnabled);
    QFETCH(QString, duplicateTitle);
    QFETCH(bool, resetEnabled);
    QFETCH(QString, jobSummary);
    QFETCH(QString, taskSummary);
    writeSample();
    App app;
    // Needed for the check further down that looks into the tray icon's menu.
    app.controller.setTrayIcon(std::make_unique<VLTrayIcon>());
    app.select(selection);
    if (selection.isEmpty()) {
        app.outline()->selectionModel()->clearSelection();
    }
    // Revalidated by the selection itself: no menu had to be opened.
    VLMainMenu* menu = app.menu();
    QCOMPARE(menu->deleteAction()->text(), deleteTitle);
    QCOMPARE(menu->deleteAction()->isEnabled(), deleteEnabled);
    QCOMPARE(menu->archiveSelectedAction()->isEnabled(), deleteEnabled);
    QVERIFY(menu->archiveAllAction()->isEnabled());
    QCOMPARE(menu->duplicateAction()->text(), duplicateTitle);
    // What acts on the selection needs one: the menu items and the bar's button alike.
    QCOMPARE(menu->duplicateAction()->isEnabled(), deleteEnabled);
    QCOMPARE(menu->renameAction()->isEnabled(), deleteEnabled);
    QCOMPARE(app.window.bottomBar()->removeJobButton()->isEnabled(), deleteEnabled);
    QVERIFY(menu->newJobAction()->isEnabled());
    QCOMPARE(menu->resetTimesAction()->isEnabled(), resetEnabled);
    QCOMPARE(menu->jobSummaryAction()->text(), jobSummary);
    QCOMPARE(menu->taskSummaryAction()->text(), taskSummary);
    QVERIFY(!menu->jobSummaryAction()->isEnabled());
    QVERIFY(!menu->taskSummaryAction()->isEnabled());
    QCOMPARE(menu->trayJobSummaryAction()->text(), jobSummary);
    QCOMPARE(menu->trayTaskSummaryAction()->text(), taskSummary);
    // Compares the action objects and not their texts: the tray menu shows the very action that
    // the main menu keeps up to date.
    QCOMPARE(app.controller.timingEngine().trayIcon()->menu()->actions().first(), menu->trayJobSummaryAction());
    // Made elsewhere: present, and disabled until their windows are handed in.
    QVERIFY(!menu->preferencesAction()->isEnabled());
    QVERIFY(!menu->reportsAction()->isEnabled());
    QVERIFY(!menu->jobSettingsAction()->isEnabled());
    QCOMPARE(menu->preferencesAction()->shortcut(), QKeySequence(u"Ctrl+,"_qs));
    // A disabled command does nothing by its shortcut either.
    const int before = app.jobs()->jobCount();
    VLAlert::clearShownAlerts();
    // The key press bypasses the menu item, so the command has to be refused there as well: no
    // question and no node removed.
    if (!deleteEnabled) {
        QTest::keyClick(app.outline(), Qt::Key_Delete);
        QVERIFY(VLAlert::shownAlerts().isEmpty());
        QCOMPARE(app.jobs()->jobCount(), before);
    }
}

void TestJobCommands::informationFollowsTheTimer()
{
    writeSample();
    App app;
    app.controller.setTrayIcon(std::make_unique<VLTrayIcon>());
    VLMainMenu* menu = app.menu();
    app.select({1});
    // Task 1 of Acme is "Calls", so the summary shows whether the chosen task is timed or just the
    // first one.
    app.controller.tasksArrayController()->setSelectionIndex(1);
    app.press(QKeySequence(u"Ctrl+T"_qs));
    QVERIFY(app.controller.timingEngine().isTiming());
    QCOMPARE(menu->timerAction()->text(), u"Stop Timer"_qs);
    app.select({2}); // Globex selected, Acme timed
    // While the timer runs, the summaries belong to the timed job and not to the selected one;
    // after the stop they go back to the selection.
    QCOMPARE(menu->jobSummaryAction()->text(), u"Acme - 00:02:00"_qs);
    QCOMPARE(menu->taskSummaryAction()->text(), u"Calls"_qs);
    // A tick changes the total: the title follows on the next turn.
    m_env->clock().advance(61.5);
    // Acme had 120 seconds and gets 61.5 more. The total of 181.5 seconds is 3 minutes and 1.5
    // seconds, shown rounded up as 00:03:02.
    app.controller.timingEngine().updateTime();
    QTRY_COMPARE(menu->trayJobSummaryAction()->text(), u"Acme - 00:03:02"_qs);
    app.controller.timingEngine().trayIcon()->toggleTimerAction()->trigger();
    QVERIFY(!app.controller.timingEngine().isTiming());
    QCOMPARE(menu->timerAction()->text(), u"Start Timer"_qs);
    QCOMPARE(menu->jobSummaryAction()->text(), u"Globex - 00:02:00"_qs);
}

void TestJobCommands::inspectorFollowsTheLists()
{
    writeSample();
    App app;
    // inspector() makes the panel if there is none yet, without showing it; madeInspector() gives
    // it only once it has been made.
    VLInfoPanel* inspector = app.controller.windowOpeners().inspector();
    QVERIFY(inspector);
    QVERIFY(!inspector->isVisible());
    app.press(QKeySequence(u"Ctrl+I"_qs));
    QVERIFY(inspector->isVisible());
    QCOMPARE(inspector->windowTitle(), u"Job Group Info"_qs); // row 0, Clients
    app.select({1});
    QCOMPARE(inspector->windowTitle(), u"Job Info"_qs);
    QCOMPARE(inspector->job(), app.item(1)->asJob());
    // The inspector may have become the active window when it was shown; the click and the focus
    // change that follow are meant for the main window.
    app.window.activateWindow();
    app.clickTask(1);
    QCOMPARE(inspector->windowTitle(), u"Task Info"_qs);
    QCOMPARE(inspector->task(), app.item(1)->asJob()->taskAtIndex(1));
    app.outline()->setFocus(Qt::MouseFocusReason);
    QCOMPARE(inspector->windowTitle(), u"Job Info"_qs);
    app.outline()->selectionModel()->clearSelection();
    QCOMPARE(inspector->windowTitle(), u"Job Info"_qs);
    QVERIFY(!inspector->job());
    // Deleting the shown job leaves the inspector empty.
    app.select({2});
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    QTest::keyClick(app.outline(), Qt::Key_Delete);
    // The panel must let go of the deleted job and its tasks, or it would keep pointers to
    // destroyed objects.
    QVERIFY(!inspector->job());
    QVERIFY(!inspector->task());
}

void TestJobCommands::inspectorShowsAndHidesWithItsKeys()
{
    writeSample();
    App app;
    VLInfoPanel* inspector = app.controller.windowOpeners().inspector();
    // The outline is named as the target, since the focus may move to the inspector as it opens
    // and closes. The same keys have to both show and hide it.
    app.press(QKeySequence(u"Ctrl+I"_qs), app.outline());
    QVERIFY(inspector->isVisible());
    app.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app.window));
    app.press(QKeySequence(u"Ctrl+I"_qs), app.outline());
    QVERIFY(!inspector->isVisible());
    app.press(QKeySequence(u"Ctrl+I"_qs), app.outline());
    QVERIFY(inspector->isVisible());
    // The same keys in the inspector itself.
    inspector->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(inspector));
    // Falls back to the panel itself when nothing inside it has the focus.
    app.press(QKeySequence(u"Ctrl+I"_qs), inspector->focusWidget() ? inspector->focusWidget() : inspector);
    QVERIFY(!inspector->isVisible());
}

void TestJobCommands::inspectorMadeOnFirstUseShowsTheSelection()
{
    // The window comes up without the inspector; when it is first opened, after the user has chosen a job and
    // clicked a task, it shows that task on its task tab and its own keys close it.
    writeSample();
    App app;
    QVERIFY(!app.controller.windowOpeners().madeInspector());
    app.select({1});
    app.window.activateWindow();
    app.clickTask(1);
    QVERIFY(!app.controller.windowOpeners().madeInspector());
    app.press(QKeySequence(u"Ctrl+I"_qs), app.window.tasksTable());
    // Read through madeInspector(), which makes nothing, so a panel found here was made by the
    // shortcut. It missed the earlier selection changes and has to pick up the current job and
    // task when it is made.
    VLInfoPanel* inspector = app.controller.windowOpeners().madeInspector();
    QVERIFY(inspector);
    QVERIFY(inspector->isVisible());
    QCOMPARE(inspector->windowTitle(), u"Task Info"_qs);
    QCOMPARE(inspector->job(), app.item(1)->asJob());
    QCOMPARE(inspector->task(), app.item(1)->asJob()->taskAtIndex(1));
    inspector->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(inspector));
    app.press(QKeySequence(u"Ctrl+I"_qs), inspector->focusWidget() ? inspector->focusWidget() : inspector);
    QVERIFY(!inspector->isVisible());
}

void TestJobCommands::emptyWindowTellsHowToBegin()
{
    // The first start: no job data. The list says how to begin, and "−" has nothing to delete.
    App app;
    app.window.resize(640, 400);
    QApplication::processEvents();
    QWidget* viewport = app.outline()->viewport();
    // The placeholder colour can be translucent, so the grey seen on screen is a blend with the
    // white behind it. Black at alpha 128, for example, gives 0 + 255 * 127 / 255 = 127.
    const QColor hint = app.outline()->palette().color(QPalette::PlaceholderText);
    // The text's pixels in a band across the middle, where no row of a short list reaches: as dark as the hint's
    // colour over the list's white, give or take the smoothing.
    const int textGray = qGray(hint.rgb()) * hint.alpha() / 255 + 255 * (255 - hint.alpha()) / 255;
    // Grabs the list anew at each call and collects the matching pixels up to 24 logical pixels
    // above and below the middle. The image is in device pixels, hence the ratio. The y values are
    // relative to the middle, so those above it are negative.
    const auto middlePixels = [&](auto matches) {
        const QImage image = viewport->grab().toImage();
        const int middle = image.height() / 2;
        const int reach = int(24 * viewport->devicePixelRatioF());
        QList<QPoint> found;
        for (int y = middle - reach; y <= middle + reach; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (matches(image.pixel(x, y))) {
                    found.append(QPoint(x, y - middle));
                }
            }
        }
        return found;
    };
    // Allows for smoothed edges: with a text grey of 127, greys from 88 to 166 match.
    const auto hintColoured = [&](QRgb pixel) {
        return qAbs(qGray(pixel) - textGray) < 40;
    };
    const QList<QPoint> text = middlePixels(hintColoured);
    QVERIFY2(text.size() > 50, "no hint drawn");
    // Centred: as much of the text above the middle as below it, as much left as right.
    const QList<QPoint> ink = middlePixels([](QRgb pixel) { return qGray(pixel) < 230; });
    // Top and bottom start at the middle itself and can only move outwards. Left starts at the far
    // side and right at 0, so that the first pixel found sets them.
    int top = 0;
    int bottom = 0;
    int left = viewport->width();
    int right = 0;
    for (const QPoint& p : ink) {
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
        left = std::min(left, p.x());
        right = std::max(right, p.x());
    }
    // Top is negative and bottom positive, so for centred text they nearly cancel out: -9 and 10
    // give 1, well within the 4 logical pixels allowed.
    QVERIFY2(qAbs(top + bottom) <= 4 * viewport->devicePixelRatioF(),
             qPrintable(u"text from %1 to %2 around the middle"_qs.arg(top).arg(bottom)));
    // For centred text the left margin equals the right one, so left + right comes to the width:
    // 100 and 540 in an image 640 wide.
    QVERIFY2(qAbs(left + right - viewport->grab().toImage().width()) <= 8 * viewport->devicePixelRatioF(),
             qPrintable(u"text from %1 to %2"_qs.arg(left).arg(right)));
    QVERIFY(!app.window.bottomBar()->removeJobButton()->isEnabled());
    QVERIFY(!app.menu()->deleteAction()->isEnabled());
    QVERIFY(!app.menu()->renameAction()->isEnabled());
    QVERIFY(!app.menu()->duplicateAction()->isEnabled());
    QVERIFY(!app.menu()->archiveSelectedAction()->isEnabled());
    const QString dir = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        app.window.grab().save(dir + (kSecondBuild ? u"/empty-window-classic.png"_qs : u"/empty-window.png"_qs));
    }
    // The first job: the hint goes, and the new job can be deleted.
    app.press(QKeySequence(u"Ctrl+N"_qs), app.outline());
    QCOMPARE(app.jobs()->jobCount(), 1);
    QApplication::processEvents();
    // The single new row stands at the top of the list, outside the band, so any pixel of the
    // hint's colour found here would come from the hint.
    QCOMPARE(middlePixels(hintColoured).size(), 0);
    QVERIFY(app.window.bottomBar()->removeJobButton()->isEnabled());
    QVERIFY(app.menu()->renameAction()->isEnabled());
}

void TestJobCommands::jobSettingsSheetHook()
{
    writeSample();
    App app;
    // The two functions handed in below fill these variables in place of a real sheet, which lets
    // the test see for which job it was opened, on which window, and how often it was cancelled.
    QList<VLJob*> shown;
    int cancelled = 0;
    QWidget* sheetParent = nullptr;
    // Nothing handed in: disabled, and nothing to open.
    app.select({1});
    QVERIFY(!app.menu()->jobSettingsAction()->isEnabled());
    app.controller.windowOpeners().showPeoplePicker();
    app.controller.windowOpeners().setJobSettingsSheet(
        [&](VLJob* job, QWidget* parent) {
            shown.append(job);
            sheetParent = parent;
        },
        [&] { ++cancelled; });
    // Handing in the sheet must revalidate the menu by itself; the selection has not changed since
    // the item was last disabled.
    QVERIFY(app.menu()->jobSettingsAction()->isEnabled());
    // A group: no job to set.
    app.select({0});
    QVERIFY(!app.menu()->jobSettingsAction()->isEnabled());
    app.controller.windowOpeners().showPeoplePicker();
    QVERIFY(shown.isEmpty());

    app.select({2});
    app.press(QKeySequence(u"Ctrl+J"_qs));
    QCOMPARE(shown, QList<VLJob*>{app.item(2)->asJob()});
    // The sheet belongs to the inspector and not to the main window, so the command also has to
    // make and show the inspector.
    QCOMPARE(sheetParent, app.controller.windowOpeners().inspector());
    QVERIFY(app.controller.windowOpeners().inspector()->isVisible());
    QCOMPARE(app.controller.windowOpeners().jobSettingsJob(), app.item(2)->asJob());
    // Deleting its job cancels it before the job goes; a later change of tab has nothing left to cancel.
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    QTest::keyClick(app.outline(), Qt::Key_Delete);
    QCOMPARE(cancelled, 1);
    QVERIFY(!app.controller.windowOpeners().jobSettingsJob());
    // Open again: a change of the inspector's tab cancels it.
    app.select({1});
    app.controller.windowOpeners().showPeoplePicker();
    // The focus on the task table moves the inspector to its task tab, away from the job whose
    // settings are open. That is the second cancel, after the one for the deleted job.
    app.window.tasksTable()->setFocus(Qt::TabFocusReason);
    QCOMPARE(cancelled, 2);
}

// Quits through the real event loop with the timer running and checks what is left behind: a
// stopped timer, the recorded time in the file and the selected row in the settings.
void TestJobCommands::closingTheWindowQuitsInOrder()
{
    writeSample();
    App app;
    // App's destructor would end the application only after the checks below, so the shutdown is
    // tied to the end of the event loop, as in the running program.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &app.controller, &KRAppController::applicationWillTerminate);
    app.select({1});
    app.controller.timingEngine().timerButtonAction();
    m_env->clock().advance(30);
    app.controller.timingEngine().updateTime();
    // The file read after the quit then has to come from the shutdown.
    QFile::remove(mainPath());
    // Runs once exec() has started its event loop; closing the window before that would not end
    // it.
    QTimer::singleShot(0, &app.window, &QWidget::close);
    // Ends when the application quits; a watchdog keeps a failure from hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    // After ten seconds the loop ends with exit code 1, which the comparison with 0 reports as a
    // failure.
    watchdog.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!app.controller.timingEngine().isTiming());
    // Read without waiting for the store, so the shutdown must not return before the file has been
    // written.
    auto saved = readTree(mainPath());
    QVERIFY(saved);
    // Planning had 90 seconds, and the 30 timed ones make 120.
    QCOMPARE(saved->asGroup()->childAtIndex(0)->asGroup()->childAtIndex(0)->asJob()->taskAtIndex(0)->seconds(), 120.0);
    QCOMPARE(m_env->defaults().integerForKey(u"jobRow"_qs), 1);
}

void TestJobCommands::addingAndRemovingTasksSaveAtOnce()
{
    writeSample();
    App app;
    app.select({1});
    // Waits for pending saves and counts Acme's tasks in the file, not in memory. A missing or
    // unreadable file gives -1, which fails the comparison without following a null pointer.
    const auto savedAcmeTasks = [this, &app] {
        app.controller.jobDataStore().waitForSaves();
        auto saved = readTree(mainPath());
        return saved ? saved->asGroup()->childAtIndex(0)->asGroup()->childAtIndex(0)->asJob()->taskCount() : -1;
    };
    QFile::remove(mainPath());
    QTest::mouseClick(app.window.bottomBar()->addTaskButton(), Qt::LeftButton);
    QCOMPARE(savedAcmeTasks(), 3);
    QCoreApplication::processEvents(); // the first build's description editor opens on the next turn
    app.controller.tasksArrayController()->setSelectionIndex(0);
    // Removed again, so that the file written for the added task cannot pass for the save after
    // the removal.
    QFile::remove(mainPath());
    QTest::mouseClick(app.window.bottomBar()->removeTaskButton(), Qt::LeftButton);
    QCOMPARE(savedAcmeTasks(), 2);
}

// The tests use widgets, so they need the full QApplication that this macro creates.
QTEST_MAIN(TestJobCommands)
#include "tst_jobcommands.moc"
