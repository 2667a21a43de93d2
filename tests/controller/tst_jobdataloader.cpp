#include "KRAppController.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTrayIcon.h"
#include "VLTreeArchiver.h"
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
    void theShownJobShowsItsTasksOnceRead();
    void inputWaitsForTheTasks();
    void theTraysTimerWaitsForTheTasks();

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
    };
    QString mainPath() const { return m_env->applicationFolder() + u"/jobData.twk"_qs; }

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
    QTest::newRow("periodic save before any task is in") << u"save"_qs;
    QTest::newRow("quit before any task is in") << u"quit"_qs;
    QTest::newRow("quit while the tasks come") << u"quit while coming"_qs;
    QTest::newRow("save once they are in") << u"save after"_qs;
}

void TestJobDataLoader::nothingIsLostRightAfterTheStart()
{
    QFETCH(QString, when);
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

void TestJobDataLoader::theShownJobShowsItsTasksOnceRead()
{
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
}

void TestJobDataLoader::inputWaitsForTheTasks()
{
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

QTEST_MAIN(TestJobDataLoader)
#include "tst_jobdataloader.moc"
