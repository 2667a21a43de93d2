#include "KRAppController.h"
#include "VLAlert.h"
#include "VLAppRun.h"
#include "VLBottomBar.h"
#include "VLBottomButton.h"
#include "VLBuildFlavour.h"
#include "VLDockIconRenderer.h"
#include "VLFakeTimingSources.h"
#include "VLIdleSource.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLSleepWatcher.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTimingEngine.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTest>

using namespace VLTestTrees;

namespace {
enum Row
{
    ClientsRow = 0,
    AcmeRow = 1,
    GlobexRow = 2,
    EmptyRow = 3
};
} // namespace

// The timer as the application wires it: its button, the job list and the task list that choose what it times, the
// window's icon and the job data file it saves to.
class TestAppTiming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KRAppController::initialize(); }
    void init();
    void cleanup();

    void theRealButtonStartsAndStops();
    void sortedTableTimesTheTaskShownSelected();
    void removingTheTimedTasks_data();
    void removingTheTimedTasks();
    void storedSelectionBeyondTheTasksTimesTheLastTask();
    void timedTimeReachesTheFile_data();
    void timedTimeReachesTheFile();

private:
    void writeTree(const VLJobGroup& root);
    void start(int jobRow = AcmeRow, int taskRow = 1);
    VLJob* job(int row) const;
    VLTask* task(int jobRow, int taskRow) const { return job(jobRow)->taskAtIndex(taskRow); }
    VLTimingEngine& engine() const { return m_app->controller.timingEngine(); }
    void tick(double seconds)
    {
        m_env->clock().advance(seconds);
        engine().updateTime();
    }
    // Acme's Calls as the job data file holds it, or -1.
    double savedCalls() const;

    std::unique_ptr<VLTestEnvironment> m_env;
    std::unique_ptr<VLAppRun> m_app;
};

void TestAppTiming::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    writeTree(*timingTree());
    m_env->set(u"jobRow"_qs, int(AcmeRow));
    m_env->set(u"maxIdleTime"_qs, 5);
    m_app = std::make_unique<VLAppRun>();
}

void TestAppTiming::cleanup()
{
    m_app.reset();
    m_env.reset();
    VLAlert::setPresenter({});
}

void TestAppTiming::writeTree(const VLJobGroup& root)
{
    QFile file(m_env->applicationFolder() + u"/jobData.twk"_qs);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(VLTreeArchiver::archivedDataWithRootObject(root));
}

VLJob* TestAppTiming::job(int row) const
{
    return VLJobs::itemForIndex(m_app->window.jobsOutlineView()->indexForRow(row))->asJob();
}

void TestAppTiming::start(int jobRow, int taskRow)
{
    m_app->window.jobsOutlineView()->selectRow(jobRow);
    m_app->controller.tasksArrayController()->setSelectionIndex(taskRow);
    engine().timerButtonAction();
    QVERIFY(engine().isTiming());
}

double TestAppTiming::savedCalls() const
{
    QFile file(m_env->applicationFolder() + u"/jobData.twk"_qs);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1.0;
    }
    auto saved = VLTreeUnarchiver::unarchiveObjectWithData(file.readAll());
    return saved.root
               ? saved.root->asGroup()->childAtIndex(0)->asGroup()->childAtIndex(0)->asJob()->taskAtIndex(1)->time()
               : -1.0;
}

void TestAppTiming::theRealButtonStartsAndStops()
{
    VLBottomButton* button = m_app->window.bottomBar()->timerButton();
    m_app->window.jobsOutlineView()->selectRow(EmptyRow);
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->disabledImageName(), u"goButton_disabled"_qs);
    m_app->window.jobsOutlineView()->selectRow(AcmeRow);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->imageName(), u"goButton"_qs);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(engine().isTiming());
    QCOMPARE(button->imageName(), u"stop1"_qs);
    // What a screen reader says of it: the command it now is, and the job it times.
    QCOMPARE(button->accessibleName(), u"Stop Timer"_qs);
    QCOMPARE(button->accessibleDescription(), m_app->controller.jobs()->activeJob()->displayName());
    // The real animation timer: a few frames in 0.35 s.
    QTRY_VERIFY_WITH_TIMEOUT(button->imageName() != u"stop1"_qs, 1000);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!engine().isTiming());
    QCOMPARE(button->imageName(), u"goButton"_qs);
    QCOMPARE(button->accessibleName(), u"Start Timer"_qs);
    QVERIFY(button->accessibleDescription().isEmpty());
    // The window shows the plain icon again once the views caught up.
    QCoreApplication::processEvents();
    QCOMPARE(m_app->window.windowIcon().pixmap(128).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             VLDockIconRenderer::render({}).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestAppTiming::sortedTableTimesTheTaskShownSelected()
{
    // Sorted by description the rows are Calls, Planning; the stored order is Planning, Calls in the second build,
    // which writes no order back. Whatever the build, the task selected on screen is the one timed, remembered and
    // shown again.
    m_app->window.jobsOutlineView()->selectRow(AcmeRow);
    VLTaskTable* table = m_app->window.tasksTable();
    QHeaderView* header = table->horizontalHeader();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(VLTaskArrayController::DescriptionColumn) + 10, header->height() / 2));
    VLTaskArrayController* tasks = m_app->controller.tasksArrayController();
    QCOMPARE(tasks->sortColumn(), int(VLTaskArrayController::DescriptionColumn));
    QCOMPARE(tasks->taskAtRow(0)->VL_TASK_DESCRIPTION(), u"Calls"_qs);
    QCOMPARE(job(AcmeRow)->taskAtIndex(0)->VL_TASK_DESCRIPTION(), kSecondBuild ? u"Planning"_qs : u"Calls"_qs);
    const QRect cell = table->visualRect(tasks->index(1, VLTaskArrayController::DescriptionColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(tasks->selectionIndex(), 1);
    QCOMPARE(job(AcmeRow)->selectedTaskObject()->VL_TASK_DESCRIPTION(), u"Planning"_qs);
    engine().timerButtonAction();
    QVERIFY(engine().isTiming());
    tick(1);
    tick(1);
    QCOMPARE(job(AcmeRow)->selectedTaskObject()->time(), 92.0);
    engine().timerButtonAction();
    // Away and back: the list shows the stored order, with the same task selected.
    m_app->window.jobsOutlineView()->selectRow(GlobexRow);
    m_app->window.jobsOutlineView()->selectRow(AcmeRow);
    QCOMPARE(tasks->selectedObjects().size(), 1);
    QCOMPARE(tasks->selectedObjects().first()->VL_TASK_DESCRIPTION(), u"Planning"_qs);
    QCOMPARE(tasks->selectedObjects().first()->time(), 92.0);
}

void TestAppTiming::removingTheTimedTasks_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("running");
    QTest::newRow("one of two: the timer goes on") << QList<int>{1} << true;
    QTest::newRow("the last ones: the timer stops") << QList<int>{0, 1} << false;
}

void TestAppTiming::removingTheTimedTasks()
{
    QFETCH(QList<int>, rows);
    QFETCH(bool, running);
    m_env->set(u"taskDeleteCheck"_qs, false);
    start(AcmeRow, 1);
    tick(1);
    VLTaskArrayController* tasks = m_app->controller.tasksArrayController();
    QItemSelection selection;
    for (int row : rows) {
        selection.select(tasks->index(row, 0), tasks->index(row, VLTaskArrayController::ColumnCount - 1));
    }
    tasks->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    tasks->remove();
    QCOMPARE(engine().isTiming(), running);
    QCOMPARE(engine().tickTimer().isActive(), running);
    if (running) {
        return;
    }
    QCOMPARE(m_app->controller.jobs()->activeJob(), nullptr);
    // A task added afterwards starts from nothing: no time waits for it.
    tasks->add();
    tick(5);
    QCOMPARE(job(AcmeRow)->taskAtIndex(0)->time(), 0.0);
}

void TestAppTiming::storedSelectionBeyondTheTasksTimesTheLastTask()
{
    // A file edited by hand, whose Acme names a fifth task of its two.
    m_app.reset();
    std::unique_ptr<VLJobGroup> tree = timingTree();
    tree->childAtIndex(0)->asGroup()->childAtIndex(0)->asJob()->setSelectedTask(4);
    writeTree(*tree);
    m_app = std::make_unique<VLAppRun>();
    QCOMPARE(m_app->controller.jobs()->currentJob(), job(AcmeRow));
    QCOMPARE(m_app->controller.tasksArrayController()->selectionIndex(), 1);
    engine().timerButtonAction();
    tick(3);
    QCOMPARE(task(AcmeRow, 1)->time(), 33.0);
}

void TestAppTiming::timedTimeReachesTheFile_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<double>("calls");
    QTest::newRow("the timer stopped") << u"stop"_qs << 50.0;
    QTest::newRow("the computer going to sleep") << u"sleep"_qs << 50.0;
    QTest::newRow("idle time subtracted while it runs") << u"subtract"_qs << 30.0;
}

void TestAppTiming::timedTimeReachesTheFile()
{
    QFETCH(QString, event);
    QFETCH(double, calls);
    quint64 idleSeconds = 0;
    engine().setIdleSource(std::make_unique<FakeIdleSource>(&idleSeconds));
    auto watcher = std::make_unique<FakeSleepWatcher>();
    FakeSleepWatcher* sleep = watcher.get();
    engine().setSleepWatcher(std::move(watcher));
    start(AcmeRow, 1);
    for (int i = 0; i < 20; ++i) {
        tick(1);
    }
    if (event == u"stop") {
        engine().timerButtonAction();
    } else if (event == u"sleep") {
        sleep->sleep();
    } else {
        // The periodic save has the time before the subtraction.
        m_app->controller.saveTimerFired();
        settleSaves(m_app->controller);
        QCOMPARE(savedCalls(), 50.0);
        m_env->clock().advance(380);
        idleSeconds = 400;
        engine().idleTimerFired();
        idleSeconds = 1;
        VLAlert::setNextAnswer(VLAlert::FirstButton);
        engine().idleTimerFired();
        QCOMPARE(VLAlert::shownAlerts().size(), 1);
    }
    // The event itself saved: the file held the 30 s of the start until then. The sleep's save is on the disk when
    // the notice returns, the others soon after.
    if (event != u"sleep") {
        settleSaves(m_app->controller);
    }
    QCOMPARE(savedCalls(), calls);
}

QTEST_MAIN(TestAppTiming)
#include "tst_apptiming.moc"
