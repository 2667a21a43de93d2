/*
 * Takes the application controller through start, saves and quit in a test environment built anew
 * for each test, and checks the tree, the window, the alerts and the files on disk. A typical test
 * writes a job data file, builds an AppRun, which loads it and quits when destroyed, and then
 * reads the file back. Files and stored settings therefore have to be in place before the AppRun
 * is built, and the results of a quit are read after its scope has closed. Saves are written on
 * the store's thread, hence waitForSaves() before a look at the disk. Two tests also start the
 * real program to contend for the folder's lock.
 */
#include "KRAppController.h"
#include "VLAlert.h"
#include "VLAppRun.h"
#include "VLBottomBar.h"
#include "VLBottomButton.h"
#include "VLDataFolderLock.h"
#include "VLEditWindow.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"
#include "VLVerticleSplitView.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTest>

#include <atomic>

#include <unistd.h>

namespace {
// Clients (expanded) > [Acme, Globex], Solo: four visible rows.
std::unique_ptr<VLJobGroup> sampleTree()
{
    // The tests count on these rows: 0 Clients, 1 Acme, 2 Globex, 3 Solo. Acme and Globex each
    // have "Planning" with 90 seconds at index 0 and "Calls" with 30 at index 1; Solo has no
    // tasks. Another order or another time here changes expected numbers in many tests.
    auto root = std::make_unique<VLJobGroup>(-1);
    auto clients = std::make_unique<VLJobGroup>();
    clients->setDisplayName(u"Clients"_qs);
    clients->setIsExpanded(true);
    for (const QString& name : {u"Acme"_qs, u"Globex"_qs}) {
        auto job = std::make_unique<VLJob>();
        job->setDisplayName(name);
        job->insertTask(std::make_unique<VLTask>(90, u"Planning"_qs), 0);
        job->insertTask(std::make_unique<VLTask>(30, u"Calls"_qs), 1);
        // Inserting at the current number of children appends, so Acme becomes child 0 and Globex
        // child 1. The tasks go in beforehand because `job` is null after the move.
        clients->insertChild(std::move(job), clients->numberOfChildren());
    }
    root->insertChild(std::move(clients), 0);
    auto solo = std::make_unique<VLJob>();
    solo->setDisplayName(u"Solo"_qs);
    root->insertChild(std::move(solo), 1);
    return root;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Opening for writing empties a file that exists but does not create missing folders, which is
    // why callers make the application folder first. The bytes are on disk for the next reader
    // once `file` closes at the return.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::unique_ptr<VLJobViewItem> readTree(const QString& path)
{
    // Goes straight to the unarchiver instead of through the store, so that a test sees exactly
    // the file it names, be it the main file, the backup or one set aside. A file that cannot be
    // opened gives null.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    return std::move(VLTreeUnarchiver::unarchiveObjectWithData(file.readAll()).root);
}

using AppRun = VLAppRun;
} // namespace

// Start-up, the periodic and event-driven saves, and quitting.
class TestAppController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KRAppController::initialize(); }
    void init();
    // Runs after the test function has returned, when its local AppRun has already quit, so a quit
    // still finds the environment it started in.
    void cleanup() { m_env.reset(); }

    void firstStartShowsEmptyTreeWithoutAlert();
    void loadsTreeExpandedAsStoredAndSelectsStoredRow();
    void unreadableDataAlertsOnceAndStartsEmpty();
    void selectingJobShowsItsTasks();
    void barButtonsAddAndRemoveTasks();
    void tabGoesThroughTheWindowAsItReads();
    void saveTimerSavesEvery300Seconds();
    void saveNotificationSaves();
    void periodicSaveOfAnUnchangedTreeWritesNothing();
    void quitSavesAndNextStartRestores();
    void quitKeepsTheEditInProgress_data();
    void quitKeepsTheEditInProgress();
    void awakeFromNibWorksOnce();
    void nothingIsSavedBeforeTheLoad();
    void restoreWhileRunningSurvivesTheQuit();
    void leftoversAreRemovedAtStart();
    void folderHeldByAnotherProcessIsNeverWritten();
    void lockOfAProcessThatDiedIsTakenOver();
    void failedSaveAtQuitAsks_data();
    void failedSaveAtQuitAsks();
    void quitAlertNamesTheBackupThatHoldsTheChanges();
    void refusalNamesTheFilesNotOpened_data();
    void refusalNamesTheFilesNotOpened();
    void windowBackgroundFollowsTheKeyboard();
    void taskSelectionHandlerEndsTheEditFirst();

private:
    void startTarnwick(QProcess& process) const;
    // Put together at each call, because init() gives every test another environment.
    QString mainPath() const { return m_env->applicationFolder() + u"/jobData.twk"_qs; }

    std::unique_ptr<VLTestEnvironment> m_env;
};

void TestAppController::init()
{
    // cleanup() has emptied the pointer by now. Otherwise the assignment would build the new
    // environment while the old one still existed, and take the old one down afterwards.
    m_env = std::make_unique<VLTestEnvironment>();
}

void TestAppController::firstStartShowsEmptyTreeWithoutAlert()
{
    // A missing file counts as a first start and not as a reading error, in contrast to the
    // unreadable file further down.
    AppRun app;
    QVERIFY(VLAlert::shownAlerts().isEmpty());
    QCOMPARE(app.controller.jobs()->root()->numberOfChildren(), 0);
    QCOMPARE(app.outline()->numberOfRows(), 0);
    QCOMPARE(app.controller.jobs()->root()->displayName(), u"All Jobs"_qs);
}

void TestAppController::loadsTreeExpandedAsStoredAndSelectsStoredRow()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    // Row 2 is Globex only if the stored expansion is restored before the stored selection: with
    // Clients collapsed there would be just rows 0 and 1.
    m_env->set(u"jobRow"_qs, 2);
    AppRun app;
    QCOMPARE(app.outline()->numberOfRows(), 4);
    QVERIFY(app.outline()->isExpanded(app.outline()->indexForRow(0)));
    QCOMPARE(app.outline()->selectedRow(), 2);
    QCOMPARE(app.controller.jobs()->currentJob()->displayName(), u"Globex"_qs);
}

void TestAppController::unreadableDataAlertsOnceAndStartsEmpty()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    // The file exists and can be opened, so what fails is making sense of its bytes.
    writeFile(mainPath(), "this is not job data");
    AppRun app;
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    const VLAlert::Request& alert = VLAlert::shownAlerts().first();
    QCOMPARE(alert.style, VLAlert::Style::Critical);
    QCOMPARE(alert.message, u"Error Reading Job Data"_qs);
    QCOMPARE(alert.informativeText, u"There was an error reading your job data. Please restore from a backup."_qs);
    QCOMPARE(alert.buttons, QStringList{u"OK"_qs});
    // After the alert the application goes on with an empty tree.
    QCOMPARE(app.controller.jobs()->root()->numberOfChildren(), 0);
}

void TestAppController::barButtonsAddAndRemoveTasks()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    // With this setting off the remove button is expected to act at once: the count is compared
    // right after the click, and no alert is given an answer.
    m_env->set(u"taskDeleteCheck"_qs, false);
    AppRun app;
    VLBottomBar* bar = app.window.bottomBar();
    // A group is shown: no tasks to add to or remove.
    QVERIFY(!bar->addTaskButton()->isEnabled());
    QVERIFY(!bar->removeTaskButton()->isEnabled());
    // Row 1 is Acme, a job, so both task buttons become enabled.
    app.outline()->selectRow(1);
    VLJob* acme = app.controller.jobs()->currentJob();
    QVERIFY(bar->addTaskButton()->isEnabled());
    QVERIFY(bar->removeTaskButton()->isEnabled());
    QTest::mouseClick(bar->addTaskButton(), Qt::LeftButton);
    // Two tasks from the sample and the new one make three, and the new one stands last, at index
    // 2.
    QCOMPARE(acme->taskCount(), 3);
    QCOMPARE(acme->taskAtIndex(2)->VL_TASK_DESCRIPTION(), u"New Task"_qs);
    QCoreApplication::processEvents(); // the description editor opens on the next turn
    app.controller.tasksArrayController()->setSelectionIndex(0);
    QTest::mouseClick(bar->removeTaskButton(), Qt::LeftButton);
    QCOMPARE(acme->taskCount(), 2);
    // Removing index 0 took "Planning" away, so "Calls" moved up from index 1.
    QCOMPARE(acme->taskAtIndex(0)->VL_TASK_DESCRIPTION(), u"Calls"_qs);
}

// Tab and Shift+Tab go from the job list to the task table and on through the bar's buttons from the left, then
// round; a button pressed with Space does its command, and a button with the focus shows it.
void TestAppController::tabGoesThroughTheWindowAsItReads()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    AppRun app;
    // QApplication::focusWidget() is null while no window of the application is active, and the
    // key clicks below are sent to what it returns.
    QVERIFY(QTest::qWaitForWindowActive(&app.window));
    // A job and a task are selected so that the task buttons are enabled; Tab passes over disabled
    // widgets.
    app.outline()->selectRow(1);
    app.controller.tasksArrayController()->setSelectionIndex(0);
    VLBottomBar* bar = app.window.bottomBar();
    // Starts with the widget after the job list and ends with the list itself, so seven Tabs make
    // one full round.
    const QList<QWidget*> order{
        app.window.tasksTable(), bar->addJobButton(),     bar->removeJobButton(), bar->timerButton(),
        bar->addTaskButton(),    bar->removeTaskButton(), app.outline()};
    app.outline()->setFocus(Qt::OtherFocusReason);
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // The forward round ended on the job list, the last entry, so the way back begins one before
    // it, at index 5, and six steps lead to the task table.
    for (qsizetype i = order.size() - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), order.at(i));
    }
    // The ring shows on the focused button.
    bar->addTaskButton()->setFocus(Qt::TabFocusReason);
    // Taken while the button has the focus; the second picture is taken once the task table has
    // it, and only the difference between the two is checked.
    const QImage focused = bar->addTaskButton()->grab().toImage();
    app.window.tasksTable()->setFocus(Qt::TabFocusReason);
    QVERIFY(bar->addTaskButton()->grab().toImage() != focused);
    // Space presses it; a click never takes the focus from the list.
    VLJob* acme = app.controller.jobs()->currentJob();
    const int tasks = acme->taskCount();
    bar->addTaskButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar->addTaskButton(), Qt::Key_Space);
    QCOMPARE(acme->taskCount(), tasks + 1);
    // A new task opens its description editor on the next turn of the event loop. It is let open
    // and then closed, so that the focus can go back to the job list before the click is tried.
    QCoreApplication::processEvents();
    app.window.tasksTable()->endAllEditing();
    app.outline()->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(bar->addTaskButton(), Qt::LeftButton);
    QVERIFY(!bar->addTaskButton()->hasFocus());
}

void TestAppController::selectingJobShowsItsTasks()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    AppRun app;
    QCOMPARE(app.outline()->selectedRow(), 0); // never stored: row 0
    QCOMPARE(app.controller.jobs()->currentJobGroup()->displayName(), u"Clients"_qs);
    // The row selected at first is a group, which has no tasks of its own to show.
    QCOMPARE(app.controller.tasksArrayController()->rowCount(), 0);

    // A click on Acme, as the user does it.
    const QRect acme = app.outline()->visualRect(app.outline()->indexForRow(1));
    // visualRect() answers in the viewport's coordinates, so the click goes to the viewport and
    // not to the view around it.
    QTest::mouseClick(app.outline()->viewport(), Qt::LeftButton, {}, acme.center());
    QCOMPARE(app.controller.jobs()->currentJob()->displayName(), u"Acme"_qs);
    QVERIFY(!app.controller.jobs()->isJobGroupSelected());
    VLTaskArrayController* tasks = app.controller.tasksArrayController();
    QCOMPARE(tasks->rowCount(), 2);
    QCOMPARE(tasks->index(0, VLTaskArrayController::DescriptionColumn).data().toString(), u"Planning"_qs);
    // 90 seconds are shown as one minute and thirty seconds.
    QCOMPARE(tasks->index(0, VLTaskArrayController::TimeColumn).data().toString(), u"00:01:30"_qs);

    // A task's update reaches its row.
    QSignalSpy changed(tasks, &QAbstractItemModel::dataChanged);
    // Index 1 is "Calls": 30 + 5 = 35 seconds. The spy was set up after the job was selected, so
    // the one signal it counts comes from this change.
    app.controller.jobs()->currentJob()->taskAtIndex(1)->addSecondsToTime(5);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tasks->index(1, VLTaskArrayController::TimeColumn).data().toString(), u"00:00:35"_qs);
}

void TestAppController::saveTimerSavesEvery300Seconds()
{
    AppRun app;
    const QTimer& timer = app.controller.saveTimer();
    QVERIFY(timer.isActive());
    QVERIFY(!timer.isSingleShot());
    // The interval is in milliseconds, 300,000 for five minutes. The test checks the timer's
    // settings and then calls its handler itself instead of waiting.
    QCOMPARE(timer.interval(), 300 * 1000);

    auto job = std::make_unique<VLJob>();
    job->setDisplayName(u"Unsaved"_qs);
    app.controller.jobs()->root()->insertChild(std::move(job), 0);
    // Changing the tree does not write by itself, so the file found below must come from the save.
    QVERIFY(!QFile::exists(mainPath()));
    app.controller.saveTimerFired();
    // Written on the store's thread.
    app.controller.jobDataStore().waitForSaves();
    auto saved = readTree(mainPath());
    QVERIFY(saved);
    QCOMPARE(saved->asGroup()->childAtIndex(0)->displayName(), u"Unsaved"_qs);
}

void TestAppController::saveNotificationSaves()
{
    AppRun app;
    QVERIFY(!QFile::exists(mainPath()));
    Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    app.controller.jobDataStore().waitForSaves();
    // One save leaves both the job data file and the backup beside it, even for an empty tree.
    QVERIFY(QFile::exists(mainPath()));
    QVERIFY(QFile::exists(m_env->applicationFolder() + u"/~jobData.twk"_qs));
}

void TestAppController::periodicSaveOfAnUnchangedTreeWritesNothing()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    AppRun app;
    // Atomic because the hook counts on the store's thread while the test reads the number on its
    // own.
    std::atomic<int> writes = 0;
    app.controller.jobDataStore().setBeforeWrite([&](const QByteArray&) { ++writes; });
    // Returns the total so far, not the writes of this one call. The expected values thus run 1,
    // 1, 1 and, after the task has changed, 2, 2.
    const auto periodicSave = [&] {
        app.controller.saveTimerFired();
        app.controller.jobDataStore().waitForSaves();
        return writes.load();
    };
    const auto onDisk = [this] {
        QFile file(mainPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The session's first save writes the tree it loaded; the next ones, with nothing changed, nothing.
    QCOMPARE(periodicSave(), 1);
    const QByteArray first = onDisk();
    QCOMPARE(periodicSave(), 1);
    QCOMPARE(periodicSave(), 1);
    app.outline()->selectRow(2);
    // One second more on a single task has to be enough for the tree to count as changed.
    app.controller.jobs()->currentJob()->taskAtIndex(0)->addSecondsToTime(1);
    QCOMPARE(periodicSave(), 2);
    QVERIFY(onDisk() != first);
    QCOMPARE(periodicSave(), 2);
}

void TestAppController::quitSavesAndNextStartRestores()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    // Declared outside the block so that the first run's sizes are still there to compare with the
    // second's.
    QList<int> sizes;
    {
        AppRun app;
        app.outline()->selectRow(2);
        // 90 + 12.25 = 102.25: the fraction of a second has to survive the trip through the file.
        app.controller.jobs()->currentJob()->taskAtIndex(0)->addSecondsToTime(12.25);
        app.window.splitView()->setSizes({300, 460});
        // Read back instead of taking 300 and 460, because a splitter fits the sizes it is given
        // to the room it has.
        sizes = app.window.splitView()->sizes();
    } // quits
    // The selected row is kept in the settings, not in the tree's file.
    QCOMPARE(m_env->defaults().integerForKey(u"jobRow"_qs), 2);
    auto saved = readTree(mainPath());
    QVERIFY(saved);
    const VLJob* globex = saved->asGroup()->childAtIndex(0)->asGroup()->childAtIndex(1)->asJob();
    QCOMPARE(globex->taskAtIndex(0)->time(), 102.25);

    // Starts on what the first run left behind, both the file and the settings.
    AppRun next;
    QCOMPARE(next.outline()->selectedRow(), 2);
    QCOMPARE(next.window.splitView()->sizes(), sizes);
}

void TestAppController::quitKeepsTheEditInProgress_data()
{
    // A column of the task table, or -1 for the job list's title editor; the window's close button or the quit alone.
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("note pop-up") << int(VLTaskArrayController::NoteColumn) << false;
    QTest::newRow("description") << int(VLTaskArrayController::DescriptionColumn) << false;
    QTest::newRow("job title, window closed") << -1 << true;
    QTest::newRow("description, window closed") << int(VLTaskArrayController::DescriptionColumn) << true;
}

void TestAppController::quitKeepsTheEditInProgress()
{
    QFETCH(int, column);
    QFETCH(bool, closeWindow);
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    const QString typed = u"typed before quitting"_qs;
    {
        AppRun app;
        QVERIFY(QTest::qWaitForWindowExposed(&app.window));
        app.outline()->selectRow(2);
        VLTaskTable* table = app.window.tasksTable();
        QWidget* editor = nullptr;
        if (column < 0) {
            app.outline()->startEditingTitleOfJobItem(app.controller.jobs()->currentJob());
            editor = app.outline()->jobTitleEditor();
        } else {
            const QRect cell = table->visualRect(app.controller.tasksArrayController()->index(0, column));
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 5, cell.center().y()));
            // The cast gives both branches one common type, which the conditional operator needs
            // here.
            editor = column == VLTaskArrayController::NoteColumn ? static_cast<QWidget*>(table->noteTextView())
                                                                 : table->descriptionEditor();
        }
        // Shows that an edit is really under way; without one the rest of the test would say
        // nothing about keeping it.
        QVERIFY(editor->isVisible());
        // What is typed has to take the place of the old text, since the comparisons are with
        // `typed` alone and not with, say, "Planning" followed by it.
        QTest::keyClicks(editor, typed);
        if (closeWindow) {
            app.window.close();
            // Kept as the window goes, before the quit that follows.
            const VLJob* globex = app.controller.jobs()->currentJob();
            // Looks at the job in memory while the application still runs, which tells the commit
            // on closing apart from the one on quitting.
            QCOMPARE(column < 0 ? globex->displayName() : globex->taskAtIndex(0)->VL_TASK_DESCRIPTION(), typed);
        }
    } // quits with the editor open
    auto saved = readTree(mainPath());
    QVERIFY(saved);
    const VLJob* globex = saved->asGroup()->childAtIndex(0)->asGroup()->childAtIndex(1)->asJob();
    const VLTask* task = globex->taskAtIndex(0);
    // Picks the place where this row's edit should have ended: the job's title, the task's note or
    // its description.
    QCOMPARE(column < 0                                    ? globex->displayName()
             : column == VLTaskArrayController::NoteColumn ? task->note()
                                                           : task->VL_TASK_DESCRIPTION(),
             typed);
}

void TestAppController::awakeFromNibWorksOnce()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    AppRun app;
    // The same address after the second call shows that the tree was not loaded again; equal names
    // would not show that.
    VLJobViewItem* first = app.controller.jobs()->jobAtIndex(0);
    VLMainWindow other;
    app.controller.awakeFromNib(&other);
    QCOMPARE(app.controller.jobs()->jobAtIndex(0), first);
    QCOMPARE(app.controller.window(), &app.window);
    // The second window was left unwired: its list got no model.
    QCOMPARE(other.jobsOutlineView()->model(), nullptr);
}

void TestAppController::nothingIsSavedBeforeTheLoad()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*sampleTree());
    writeFile(mainPath(), bytes);
    // No window is wired and nothing is loaded, so this controller's tree is not the user's. The
    // notification, the timer and the quit are each tried, as any of them could otherwise replace
    // the stored jobs with an empty tree.
    KRAppController controller;
    Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
    controller.saveTimerFired();
    controller.applicationWillTerminate();
    QFile file(mainPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    // The backup is part of the check too: no save may have got as far as creating it.
    QVERIFY(!QFile::exists(m_env->applicationFolder() + u"/~jobData.twk"_qs));
}

namespace {
QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file of the folder with its bytes, to show that nothing was written.
QMap<QString, QByteArray> contentsOf(const QString& folder)
{
    QMap<QString, QByteArray> contents;
    // Hidden files are listed as well. Two of these maps are equal only if the same names hold the
    // same bytes, so a file added, removed or changed shows up; subfolders are not looked into.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        contents.insert(name, readFile(QDir(folder).filePath(name)));
    }
    return contents;
}

bool runAsRoot(const QStringList& args)
{
    // Without root rights the command is not even started and the answer is false. Needs at least
    // one argument, the program's name.
    return geteuid() == 0 && QProcess::execute(args.first(), args.mid(1)) == 0;
}
} // namespace

void TestAppController::startTarnwick(QProcess& process) const
{
    // The offscreen platform lets the program run without a display, and the environment comes
    // from the same object that gives the test its application folder.
    QProcessEnvironment environment = m_env->programEnvironment(u"offscreen"_qs);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TARNWICK_BINARY), {});
    // Tells only that the process exists. Callers wait for the lock file to learn how far it has
    // come.
    QVERIFY(process.waitForStarted());
}

void TestAppController::restoreWhileRunningSurvivesTheQuit()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), "damaged beyond reading");
    const QByteArray good = VLTreeArchiver::archivedDataWithRootObject(*sampleTree());
    {
        AppRun app;
        QCOMPARE(VLAlert::shownAlerts().size(), 1); // "Please restore from a backup."
        // A change made in this session, so that the quit has something of its own to save.
        auto job = std::make_unique<VLJob>();
        job->setDisplayName(u"Typed after the alert"_qs);
        app.controller.jobs()->root()->insertChild(std::move(job), 0);
        // The user does as told, while Tarnwick runs.
        writeFile(mainPath(), good);
    } // quits
    // The file was replaced after the session had read it, so the quit must leave it alone. The
    // session's tree goes into a file of its own beside it.
    QCOMPARE(readFile(mainPath()), good);
    // The end of the name varies, so the file is looked up by pattern, and exactly one is
    // expected.
    const QStringList beside = QDir(m_env->applicationFolder()).entryList({u"jobData.twk.unsaved-*"_qs});
    QCOMPARE(beside.size(), 1);
    auto session = readTree(m_env->applicationFolder() + u'/' + beside.first());
    QVERIFY(session);
    QCOMPARE(session->asGroup()->childAtIndex(0)->displayName(), u"Typed after the alert"_qs);

    // The list of shown alerts outlasts the AppRun; the first run's alert would still be in it.
    VLAlert::clearShownAlerts();
    AppRun next;
    QVERIFY(VLAlert::shownAlerts().isEmpty());
    // The restored file is the one that loads: the sample's four rows, without the session's extra
    // job.
    QCOMPARE(next.outline()->numberOfRows(), 4);
}

void TestAppController::leftoversAreRemovedAtStart()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    const QByteArray bytes = VLTreeArchiver::archivedDataWithRootObject(*sampleTree());
    writeFile(mainPath(), bytes);
    const QString leftover = m_env->applicationFolder() + u"/~jobData.twk.KCOcOG"_qs;
    // The bytes are a valid tree, so the file has to go because of its name and not because it is
    // damaged.
    writeFile(leftover, bytes);
    AppRun app;
    QVERIFY(!QFile::exists(leftover));
    QCOMPARE(app.outline()->numberOfRows(), 4);
}

void TestAppController::folderHeldByAnotherProcessIsNeverWritten()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    // The program itself runs on the same folder first.
    QProcess first;
    startTarnwick(first);
    const QString lockPath = m_env->applicationFolder() + u'/' + VLDataFolderLock::lockFileName();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockPath), 30000);
    // And has read the data: its load leaves the outline of the file.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_env->applicationFolder() + u"/jobData.outline"_qs), 30000);
    // Taken only once the first process has finished loading; a picture taken earlier could differ
    // from the later one because of that process's own files.
    const QMap<QString, QByteArray> before = contentsOf(m_env->applicationFolder());

    // Answers the coming alert in advance; its first and only button is "Quit".
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    {
        // A second start, through the same steps as the program's.
        KRAppController controller;
        QVERIFY(!controller.lockDataFolder());
        QCOMPARE(VLAlert::shownAlerts().size(), 1);
        const VLAlert::Request& alert = VLAlert::shownAlerts().first();
        QCOMPARE(alert.message, u"Tarnwick Is Already Running"_qs);
        QVERIFY2(alert.informativeText.contains(m_env->applicationFolder()), qPrintable(alert.informativeText));
        // The text names the process that holds the folder, so that the user can find it.
        QVERIFY2(alert.informativeText.contains(QString::number(first.processId())), qPrintable(alert.informativeText));
        QCOMPARE(alert.buttons, QStringList{u"Quit"_qs});
        // Even when a window is wired and the quit runs anyway, nothing is read or written.
        VLMainWindow window;
        controller.awakeFromNib(&window);
        // The file holds the sample tree, so an empty root shows that it was not loaded.
        QCOMPARE(controller.jobs()->root()->numberOfChildren(), 0);
        Q_EMIT VLNotificationCenter::defaultCenter()->VLSaveJobDataNotification();
        controller.saveTimerFired();
        controller.applicationWillTerminate();
        // The attempts to save were passed over in silence: still just the one alert from the
        // refused lock.
        QCOMPARE(VLAlert::shownAlerts().size(), 1);
    }
    // Compared while the first process is still running, as its own quit may change the folder.
    QCOMPARE(contentsOf(m_env->applicationFolder()), before);
    first.terminate();
    QVERIFY(first.waitForFinished(30000));
    // terminate() sends SIGTERM on Unix; exit code 0 shows that the program answers it with an
    // ordinary quit.
    QCOMPARE(first.exitCode(), 0);
}

void TestAppController::lockOfAProcessThatDiedIsTakenOver()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    QProcess killed;
    startTarnwick(killed);
    const QString lockPath = m_env->applicationFolder() + u'/' + VLDataFolderLock::lockFileName();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockPath), 30000);
    // Ended without a chance to remove its lock.
    killed.kill();
    QVERIFY(killed.waitForFinished(30000));
    QVERIFY(QFile::exists(lockPath));

    AppRun app;
    QVERIFY(VLAlert::shownAlerts().isEmpty());
    QLockFile other(lockPath);
    // A second lock on the same path fails at once, with no waiting time, which shows that the new
    // run holds the lock and did not merely ignore the old file.
    QVERIFY(!other.tryLock(0));
}

void TestAppController::failedSaveAtQuitAsks_data()
{
    QTest::addColumn<bool>("tryAgain");
    QTest::newRow("try again after freeing space") << true;
    QTest::newRow("quit anyway") << false;
}

void TestAppController::failedSaveAtQuitAsks()
{
    QFETCH(bool, tryAgain);
    // A small file system of our own makes a full disk real; it needs the right to mount one.
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    const QString folder = m_env->applicationFolder();
    // The mount covers whatever the folder held before, so the data file is written only after it.
    if (!runAsRoot({u"mount"_qs, u"-t"_qs, u"tmpfs"_qs, u"-o"_qs, u"size=96k"_qs, u"tarnwick-test"_qs, folder})) {
        QSKIP("needs the right to mount a small file system");
    }
    // Set up before the application is created, so that on every way out it runs after the
    // application is gone. The lazy unmount detaches the folder even if something in it is still
    // open.
    const auto unmount = qScopeGuard([folder] { runAsRoot({u"umount"_qs, u"-l"_qs, folder}); });
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    const QByteArray before = readFile(mainPath());

    auto app = std::make_unique<AppRun>();
    auto* big = new VLJob();
    big->setDisplayName(u"Big"_qs);
    // The tree has to outgrow the file system's 96 KiB, or 98,304 bytes, which the existing files
    // share. 2000 descriptions of 45 characters come to 90,000 characters before the times are
    // counted.
    for (int i = 0; i < 2000; ++i) {
        big->insertTask(std::make_unique<VLTask>(i, u"A task with a description long enough to fill"_qs), i);
    }
    app->controller.jobs()->root()->insertChild(std::unique_ptr<VLJob>(big), 0);
    // The periodic saves fail without a word.
    app->controller.saveTimerFired();
    QVERIFY(VLAlert::shownAlerts().isEmpty());
    QCOMPARE(readFile(mainPath()), before);

    int asked = 0;
    // Stands in for the user at each alert and counts them. The first button is "Try Again", the
    // second "Quit Anyway".
    VLAlert::setPresenter([&](const VLAlert::Request&) {
        ++asked;
        if (!tryAgain) {
            return int(VLAlert::SecondButton);
        }
        // The user makes room, then tries again.
        runAsRoot({u"mount"_qs, u"-o"_qs, u"remount,size=8m"_qs, folder});
        return int(VLAlert::FirstButton);
    });
    // The presenter refers to local variables of this test, so it has to be taken away before they
    // go, also when a check returns early.
    const auto noPresenter = qScopeGuard([] { VLAlert::setPresenter({}); });
    app.reset(); // quits
    // One question is enough either way: the second attempt succeeds in the larger file system, or
    // the user's answer to quit is accepted.
    QCOMPARE(asked, 1);
    const VLAlert::Request& alert = VLAlert::shownAlerts().first();
    QCOMPARE(alert.style, VLAlert::Style::Critical);
    QCOMPARE(alert.buttons, (QStringList{u"Try Again"_qs, u"Quit Anyway"_qs}));
    QVERIFY2(alert.informativeText.contains(u"No space left on device"_qs), qPrintable(alert.informativeText));
    auto saved = readTree(mainPath());
    QVERIFY(saved);
    // Big was inserted at index 0. After a successful retry it is first in the file; after
    // quitting anyway the old file is still whole and begins with Clients.
    QCOMPARE(saved->asGroup()->childAtIndex(0)->displayName(), tryAgain ? u"Big"_qs : u"Clients"_qs);
}

// The job data file cannot be replaced (a folder stands in its place) but the backup can: the changes are not lost,
// and the alert says where they are.
void TestAppController::quitAlertNamesTheBackupThatHoldsTheChanges()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    auto app = std::make_unique<AppRun>();
    auto job = std::make_unique<VLJob>();
    job->setDisplayName(u"Initech"_qs);
    app->controller.jobs()->root()->insertChild(std::move(job), 0);
    QVERIFY(QFile::remove(mainPath()));
    // The folder is given content so that it can neither be replaced by renaming a file over it
    // nor be removed as an empty one.
    QVERIFY(QDir().mkpath(mainPath() + u"/in the way"_qs));

    VLAlert::setNextAnswer(VLAlert::SecondButton); // quit anyway
    app.reset();
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    const VLAlert::Request& alert = VLAlert::shownAlerts().first();
    QCOMPARE(alert.message, u"Your Job Data Could Not Be Saved"_qs);
    const QString backup = m_env->applicationFolder() + u"/~jobData.twk"_qs;
    QVERIFY2(alert.informativeText.contains(backup), qPrintable(alert.informativeText));
    // The text must not speak of loss here, since the backup checked below holds the new job.
    QVERIFY2(!alert.informativeText.contains(u"lost"_qs), qPrintable(alert.informativeText));
    auto saved = readTree(backup);
    QVERIFY(saved);
    QCOMPARE(saved->asGroup()->childAtIndex(0)->displayName(), u"Initech"_qs);
}

void TestAppController::refusalNamesTheFilesNotOpened_data()
{
    QTest::addColumn<bool>("heldByAnother"); // else the folder is missing, so no lock file can be made there
    QTest::addColumn<QString>("message");
    QTest::newRow("held by another process") << true << u"Tarnwick Is Already Running"_qs;
    QTest::newRow("cannot be locked") << false << u"The Job Data Folder Cannot Be Locked"_qs;
}

// A start that may not run says which of its files were not opened, and why.
void TestAppController::refusalNamesTheFilesNotOpened()
{
    QFETCH(bool, heldByAnother);
    QFETCH(QString, message);
    const QString folder = m_env->applicationFolder();
    // Declared outside the condition so that, once taken, the lock is held to the end of the test.
    // In the other case it is never locked.
    VLDataFolderLock holder(folder);
    if (heldByAnother) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(holder.tryLock());
    }
    VLDataFolderLock lock(folder);
    // Fails for a different reason in each row: the folder is held through `holder`, or it does
    // not exist. The lock itself is what tells refuseDataFolder() which message to show.
    QVERIFY(!lock.tryLock());
    const QString file = u"/home/someone/Website.twk"_qs;
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    KRAppController::refuseDataFolder(lock, {file}, u"the running Tarnwick does not answer"_qs);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    const VLAlert::Request& alert = VLAlert::shownAlerts().first();
    QCOMPARE(alert.message, message);
    QVERIFY2(alert.informativeText.contains(u'"' + file + u'"'), qPrintable(alert.informativeText));
    QVERIFY2(alert.informativeText.contains(u"the running Tarnwick does not answer"_qs),
             qPrintable(alert.informativeText));
    QVERIFY2(alert.informativeText.contains(folder), qPrintable(alert.informativeText));
    QCOMPARE(alert.buttons, QStringList{u"Quit"_qs});
}

void TestAppController::windowBackgroundFollowsTheKeyboard()
{
    // The tile: 20 × 94, light grey 0.9216 at the top to dark grey 0.8431 at the bottom, one grey per row.
    const QImage tile = VLMainWindow::backgroundTile();
    QCOMPARE(tile.size(), QSize(20, 94));
    // 0.9216 × 255 is 235.0 and 0.8431 × 255 is 215.0, rounded to whole greys.
    QCOMPARE(qGray(tile.pixel(0, 0)), 235);
    QCOMPARE(qGray(tile.pixel(0, 93)), 215);
    for (int y = 1; y < 94; ++y) {
        // Going down, a row may equal the one above but not be lighter; the first and last pixels
        // of each row are compared to show that the grey does not change across it.
        QVERIFY(qGray(tile.pixel(0, y)) <= qGray(tile.pixel(0, y - 1)));
        QCOMPARE(tile.pixel(19, y), tile.pixel(0, y));
    }

    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    AppRun app;
    app.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app.window));
    // What the window itself paints, without its views: the tile repeats from the top of the content.
    const auto background = [&app](int y) {
        // DrawWindowBackground without DrawChildren leaves the views out of the picture. `y`
        // counts from the top of the central widget, since that is where the tile starts.
        QImage image(app.window.size(), QImage::Format_RGB32);
        app.window.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image.pixel(5, app.window.centralWidget()->y() + y);
    };
    // The single grey expected while another window has the keyboard.
    const QRgb flat = QColor::fromRgbF(0.93f, 0.93f, 0.93f).rgb();
    QCOMPARE(background(0), tile.pixel(0, 0));
    QCOMPARE(background(42), tile.pixel(0, 42));
    // The tile is 94 high, so row 136 shows the tile's row 42 again.
    QCOMPARE(background(94 + 42), tile.pixel(0, 42));

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(background(42), flat);
    app.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app.window));
    QCOMPARE(background(42), tile.pixel(0, 42));

    // A pop-up editor with the keyboard belongs to the window, which keeps its gradient.
    app.outline()->selectRow(1);
    VLTaskTable* table = app.window.tasksTable();
    const QRect cell =
        table->visualRect(app.controller.tasksArrayController()->index(0, VLTaskArrayController::NoteColumn));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 5, cell.center().y()));
    QVERIFY(table->noteWindow()->isVisible());
    // Called directly, with the pop-up open, so the handler has to tell by itself that the
    // keyboard is still within the window's own editor.
    app.window.windowDidResignKey();
    QCOMPARE(background(42), tile.pixel(0, 42));
}

void TestAppController::taskSelectionHandlerEndsTheEditFirst()
{
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeFile(mainPath(), VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    AppRun app;
    QVERIFY(QTest::qWaitForWindowExposed(&app.window));
    app.outline()->selectRow(1);
    VLTaskTable* table = app.window.tasksTable();
    // Row 1 of Acme's tasks is "Calls", so the text typed below has to end up in the task at index
    // 1.
    const QRect cell =
        table->visualRect(app.controller.tasksArrayController()->index(1, VLTaskArrayController::DescriptionColumn));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 5, cell.center().y()));
    QVERIFY(table->descriptionEditor()->isVisible());
    QTest::keyClicks(table->descriptionEditor(), u"Meetings"_qs);
    // The handler as the list's own paths call it, directly: the edit is kept in its task before anything else.
    app.controller.tableViewSelectionDidChange();
    // Both halves are needed: the editor is closed and its text is in the task it was opened on.
    QVERIFY(!table->descriptionEditor()->isVisible());
    QCOMPARE(app.controller.jobs()->currentJob()->taskAtIndex(1)->VL_TASK_DESCRIPTION(), u"Meetings"_qs);
}

QTEST_MAIN(TestAppController)
#include "tst_appcontroller.moc"
