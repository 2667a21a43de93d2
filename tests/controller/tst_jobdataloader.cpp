#include "KRAppController.h"
#include "VLAlert.h"
#include "VLJob.h"
#include "VLJobDataOutline.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLMainWindow.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTrayIcon.h"
#include "VLTreeArchiver.h"
#include "VLTreeSnapshot.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
// Three groups of ten jobs with 40 tasks each (every text its own), the selected task different in each job; a job
// without tasks; and one from elsewhere whose selected index lies beyond its three tasks.
std::unique_ptr<VLJobGroup> startTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    root->setDisplayName(u"All Jobs"_qs);
    for (int g = 0; g < 3; ++g) {
        VLJobGroup* group = VLTestTrees::addGroup(*root, u"Group %1"_qs.arg(g), g == 0);
        for (int j = 0; j < 10; ++j) {
            VLJob* job = VLTestTrees::addJob(*group, u"Job %1.%2"_qs.arg(g).arg(j), 40.0 + j);
            for (int t = 0; t < 40; ++t) {
                VLTestTrees::addTask(*job, 60.0 * t + 0.25, u"Task %1.%2.%3"_qs.arg(g).arg(j).arg(t),
                                     t % 3 ? std::nullopt : std::optional<QString>(u"Note %1"_qs.arg(t)));
            }
            job->setSelectedTask((g * 10 + j) % 40);
        }
    }
    VLTestTrees::addJob(*root, u"Idle"_qs);
    VLJob* foreign = VLTestTrees::addJob(*root, u"Foreign"_qs);
    for (int t = 0; t < 3; ++t) {
        VLTestTrees::addTask(*foreign, t, u"Foreign %1"_qs.arg(t));
    }
    foreign->setSelectedTask(99);
    return root;
}

// The file's tree as a start that reads everything at once holds it, in the archive's bytes.
QByteArray asLoaded(const QByteArray& file)
{
    VLUnarchiveResult result = VLTreeUnarchiver::unarchiveObjectWithData(file);
    return result ? VLTreeArchiver::archivedDataWithRootObject(*result.root) : QByteArray();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int tasksHeld(const VLJobViewItem& item)
{
    if (const VLJobGroup* group = item.asGroup()) {
        int count = 0;
        for (const auto& child : group->childItems()) {
            count += tasksHeld(*child);
        }
        return count;
    }
    return item.asJob()->taskCount();
}

QStringList jobNames(const VLJobViewItem& item)
{
    QStringList names;
    if (const VLJobGroup* group = item.asGroup()) {
        for (const auto& child : group->childItems()) {
            names += jobNames(*child);
        }
    } else {
        names.append(item.displayName());
    }
    return names;
}

// The start tree with other names, and its jobs in another order: an outline that does not describe the file.
std::unique_ptr<VLJobGroup> otherTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* group = VLTestTrees::addGroup(*root, u"Elsewhere"_qs, true);
    VLTestTrees::addJob(*group, u"Not in the file"_qs);
    VLTestTrees::addJob(*root, u"Neither"_qs);
    return root;
}
} // namespace

// The start as the program makes it: the file read while the window is built, the jobs first and their tasks
// after the window is up.
class TestJobDataLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KRAppController::initialize(); }
    void init();
    void cleanup() { m_env.reset(); }

    void nothingIsLostRightAfterTheStart_data();
    void nothingIsLostRightAfterTheStart();
    void theShownJobShowsItsTasksOnceRead_data();
    void theShownJobShowsItsTasksOnceRead();
    void inputWaitsForTheTasks_data();
    void inputWaitsForTheTasks();
    void theTraysTimerWaitsForTheTasks();
    void aStartLeavesTheOutlineForTheNext();
    void theFileWinsOverAnOutlineThatDiffers_data();
    void theFileWinsOverAnOutlineThatDiffers();
    void aFileThatNoLongerReadsReplacesItsOutline();

private:
    struct Start
    {
        KRAppController controller;
        VLMainWindow window;
        Start()
        {
            controller.beginLoadingJobData();
            controller.awakeFromNib(&window);
            window.show();
            controller.applicationDidFinishLaunching();
        }
        // As the program ends: the reading is over before the window goes.
        ~Start() { controller.finishLoadingTasks(); }
    };
    QString mainPath() const { return m_env->applicationFolder() + u"/jobData.twk"_qs; }
    QString outlinePath() const { return m_env->applicationFolder() + u"/jobData.outline"_qs; }
    // The outline a start leaves, as after any earlier session; or, given `tree`, an outline of that tree that claims
    // to describe the file as it is.
    void writeOutline(const VLJobGroup* tree = nullptr)
    {
        if (!tree) {
            VLJobDataStore().load(m_env->applicationFolder());
        } else {
            QString error;
            QVERIFY2(VLJobDataOutline::write(m_env->applicationFolder(), *VLJobDataOutline::identityOf(mainPath()),
                                             VLTreeSnapshot::outlineOf(*tree), &error),
                     qPrintable(error));
        }
        QVERIFY(QFileInfo::exists(outlinePath()));
    }
    static void addOutlineColumn() { QTest::addColumn<bool>("outlined"); }

    std::unique_ptr<VLTestEnvironment> m_env;
    QByteArray m_file;
};

void TestJobDataLoader::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    m_file = VLTreeArchiver::archivedDataWithRootObject(*startTree());
    QFile file(mainPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(m_file), m_file.size());
}

void TestJobDataLoader::nothingIsLostRightAfterTheStart_data()
{
    QTest::addColumn<QString>("when");
    addOutlineColumn();
    for (const bool outlined : {false, true}) {
        const char* from = outlined ? "outline, " : "file, ";
        QTest::addRow("%speriodic save before any task is in", from) << u"save"_qs << outlined;
        QTest::addRow("%squit before any task is in", from) << u"quit"_qs << outlined;
        QTest::addRow("%squit while the tasks come", from) << u"quit while coming"_qs << outlined;
        QTest::addRow("%ssave once they are in", from) << u"save after"_qs << outlined;
    }
}

void TestJobDataLoader::nothingIsLostRightAfterTheStart()
{
    QFETCH(QString, when);
    QFETCH(bool, outlined);
    if (outlined) {
        writeOutline();
    }
    {
        Start start;
        KRAppController& controller = start.controller;
        if (when == u"quit while coming"_qs) {
            QTest::qWait(1);
            controller.applicationWillTerminate();
        } else if (when == u"save after"_qs) {
            QTRY_COMPARE(tasksHeld(*controller.jobs()->root()), 1203);
            controller.saveTimerFired();
        } else if (when == u"save"_qs) {
            controller.saveTimerFired();
        } else {
            controller.applicationWillTerminate();
        }
        QCOMPARE(tasksHeld(*controller.jobs()->root()), 1203);
    }
    QCOMPARE(asLoaded(readFile(mainPath())), asLoaded(m_file));
}

void TestJobDataLoader::theShownJobShowsItsTasksOnceRead_data()
{
    addOutlineColumn();
    QTest::newRow("file") << false;
    QTest::newRow("outline") << true;
}

void TestJobDataLoader::theShownJobShowsItsTasksOnceRead()
{
    QFETCH(bool, outlined);
    if (outlined) {
        writeOutline();
    }
    // The sixth row: Group 0 (open) > Job 0.4, whose selected task is its fifth.
    m_env->set(u"jobRow"_qs, 5);
    Start start;
    VLJob* job = start.controller.jobs()->currentJob();
    QVERIFY(job);
    QCOMPARE(job->displayName(), u"Job 0.4"_qs);
    // The job list is complete before any task is in.
    QCOMPARE(start.window.jobsOutlineView()->numberOfRows(), 15);
    VLTaskArrayController* tasks = start.controller.tasksArrayController();
    QCOMPARE(tasks->rowCount(), 0);

    QTRY_COMPARE(tasks->rowCount(), 40);
    QCOMPARE(tasks->selectionIndex(), 4);
    QCOMPARE(start.controller.selectedTask()->VL_TASK_DESCRIPTION(), u"Task 0.4.4"_qs);
    QCOMPARE(job->selectedTask(), 4);
    // Each job as stored, the index out of range brought into it as a full read does.
    QTRY_COMPARE(tasksHeld(*start.controller.jobs()->root()), 1203);
    const auto& top = start.controller.jobs()->root()->childItems();
    QCOMPARE(top[4]->asJob()->selectedTask(), 2);
    QCOMPARE(top[1]->asGroup()->childAtIndex(7)->asJob()->selectedTask(), 17);
    QCOMPARE(top[1]->asGroup()->childAtIndex(7)->asJob()->taskAtIndex(39)->time(), 60.0 * 39 + 0.25);
    // The first save after the start copies no job's tasks while the window waits: each has its copy made ahead.
    QTRY_VERIFY(std::all_of(top.begin() + 1, top.end(), [](const auto& node) {
        const VLJobGroup* group = node->asGroup();
        return group ? group->childAtIndex(9)->asJob()->hasTaskSnapshot() : node->asJob()->hasTaskSnapshot();
    }));
}

void TestJobDataLoader::inputWaitsForTheTasks_data()
{
    theShownJobShowsItsTasksOnceRead_data();
}

void TestJobDataLoader::inputWaitsForTheTasks()
{
    QFETCH(bool, outlined);
    if (outlined) {
        writeOutline();
    }
    Start start;
    QCOMPARE(tasksHeld(*start.controller.jobs()->root()), 0);
    // A key for the task table, before the event loop has run once: the tasks are in before it arrives.
    QTest::keyClick(start.window.tasksTable(), Qt::Key_Down);
    QCOMPARE(tasksHeld(*start.controller.jobs()->root()), 1203);
}

void TestJobDataLoader::theTraysTimerWaitsForTheTasks()
{
    m_env->set(u"jobRow"_qs, 5);
    Start start;
    auto tray = std::make_unique<VLTrayIcon>();
    VLTrayIcon* icon = tray.get();
    start.controller.setTrayIcon(std::move(tray));
    QCOMPARE(start.controller.jobs()->currentJob()->taskCount(), 0);
    // The tray's menu item reaches the program without any input to its windows.
    Q_EMIT icon->toggleTimerRequested();
    QVERIFY(start.controller.timingEngine().isTiming());
    QCOMPARE(start.controller.jobs()->activeJob()->selectedTaskObject()->VL_TASK_DESCRIPTION(), u"Task 0.4.4"_qs);
    start.controller.timingEngine().timerButtonAction();
}

void TestJobDataLoader::aStartLeavesTheOutlineForTheNext()
{
    {
        Start start;
        QCOMPARE(tasksHeld(*start.controller.jobs()->root()), 0);
    }
    // Without its tasks, and for this very file.
    std::unique_ptr<VLJobGroup> outline = VLJobDataOutline::read(m_env->applicationFolder());
    QVERIFY(outline);
    QCOMPARE(tasksHeld(*outline), 0);
    QCOMPARE(jobNames(*outline), jobNames(*startTree()));
    QVERIFY(VLTreeSnapshot::outlineOf(*outline).holdsTheSameAs(VLTreeSnapshot::outlineOf(*startTree())));
    QCOMPARE(QFileInfo(outlinePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // A file put in place of the job data file is read first: the outline does not describe it.
    auto other = otherTree();
    const QByteArray replaced = VLTreeArchiver::archivedDataWithRootObject(*other);
    QFile::remove(mainPath());
    QFile file(mainPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(replaced), replaced.size());
    file.close();
    QVERIFY(!VLJobDataOutline::read(m_env->applicationFolder()));
    Start start;
    QCOMPARE(jobNames(*start.controller.jobs()->root()), jobNames(*other));
}

void TestJobDataLoader::theFileWinsOverAnOutlineThatDiffers_data()
{
    QTest::addColumn<QString>("finish");
    QTest::newRow("the tasks read in the event loop") << u"loop"_qs;
    QTest::newRow("a key before the event loop ran") << u"key"_qs;
    QTest::newRow("the quit first") << u"quit"_qs;
}

void TestJobDataLoader::theFileWinsOverAnOutlineThatDiffers()
{
    QFETCH(QString, finish);
    writeOutline(otherTree().get());
    QStringList log;
    VLLog::setSink([&log](const QString& line) { log.append(line); });
    m_env->set(u"jobRow"_qs, 5);
    {
        Start start;
        KRAppController& controller = start.controller;
        // What the window shows first is the outline's,
        QCOMPARE(jobNames(*controller.jobs()->root()), jobNames(*otherTree()));
        // and then the file's, with its tasks and the stored row selected again.
        if (finish == u"key"_qs) {
            // Any key at all waits for the file, even one that does nothing.
            QTest::keyClick(start.window.tasksTable(), Qt::Key_Shift);
            QCOMPARE(tasksHeld(*controller.jobs()->root()), 1203);
        } else if (finish == u"quit"_qs) {
            controller.applicationWillTerminate();
        }
        QTRY_COMPARE(tasksHeld(*controller.jobs()->root()), 1203);
        QCOMPARE(jobNames(*controller.jobs()->root()), jobNames(*startTree()));
        QCOMPARE(start.window.jobsOutlineView()->numberOfRows(), 15);
        QCOMPARE(controller.jobs()->currentJob()->displayName(), u"Job 0.4"_qs);
        QTRY_COMPARE(controller.tasksArrayController()->selectionIndex(), 4);
        controller.applicationWillTerminate();
    }
    VLLog::setSink({});
    QVERIFY(log.join(u'\n').contains(u"outline of the job data did not match"_qs));
    QCOMPARE(asLoaded(readFile(mainPath())), asLoaded(m_file));
    // The next start finds an outline of the file.
    std::unique_ptr<VLJobGroup> outline = VLJobDataOutline::read(m_env->applicationFolder());
    QVERIFY(outline);
    QCOMPARE(jobNames(*outline), jobNames(*startTree()));
}

void TestJobDataLoader::aFileThatNoLongerReadsReplacesItsOutline()
{
    // A file whose outline is of its last save, but whose bytes no longer read (a damaged disk, say).
    writeOutline();
    QByteArray damaged = m_file;
    const qsizetype half = damaged.size() / 2;
    damaged.replace(half, damaged.size() - half, QByteArray(damaged.size() - half, '\0'));
    {
        QFile file(mainPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(damaged), damaged.size());
    }
    writeOutline(startTree().get());
    VLAlert::clearShownAlerts();
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    Start start;
    QCOMPARE(jobNames(*start.controller.jobs()->root()), jobNames(*startTree()));
    // The save waits for the file: the tree shown goes, the user is told as at any start that read nothing, and
    // the file that did not read is kept aside, never written over.
    start.controller.saveAllJobDataAndWait();
    QCOMPARE(jobNames(*start.controller.jobs()->root()), QStringList());
    QTRY_COMPARE(VLAlert::shownAlerts().size(), 1);
    QCOMPARE(VLAlert::shownAlerts().first().message, u"Error Reading Job Data"_qs);
    const QStringList aside = QDir(m_env->applicationFolder()).entryList({u"jobData.twk.unreadable-*"_qs}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readFile(m_env->applicationFolder() + u'/' + aside.first()), damaged);
}

QTEST_MAIN(TestJobDataLoader)
#include "tst_jobdataloader.moc"
