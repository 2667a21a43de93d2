#include "KRAppController.h"
#include "VLAlert.h"
#include "VLAppRun.h"
#include "VLBottomBar.h"
#include "VLBottomButton.h"
#include "VLBuildFlavour.h"
#include "VLDockIconRenderer.h"
#include "VLIdleSource.h"
#include "VLJob.h"
#include "VLJobOutlineView.h"
#include "VLJobs.h"
#include "VLLog.h"
#include "VLMainWindow.h"
#include "VLNotificationCenter.h"
#include "VLSleepWatcher.h"
#include "VLTask.h"
#include "VLTaskArrayController.h"
#include "VLTaskTable.h"
#include "VLTestEnvironment.h"
#include "VLTestTrees.h"
#include "VLTreeArchiver.h"
#include "VLTreeUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace VLTestTrees;

namespace {
// An idle counter that answers what the test says, in milliseconds.
class FakeIdleSource : public VLIdleSource
{
public:
    explicit FakeIdleSource(quint64* seconds)
        : m_seconds(seconds)
    {}
    quint64 idleMilliseconds() override { return *m_seconds * 1000 + 400; }
    QString backendName() const override { return QStringLiteral("fake"); }

private:
    quint64* m_seconds;
};

// Sleep notices on the test's command.
class FakeSleepWatcher : public VLSleepWatcher
{
public:
    void setHoldsSleep(bool hold) override { holds = hold; }
    void sleep() { Q_EMIT computerWillSleep(); }
    void wake() { Q_EMIT computerDidWake(); }
    void sleptUnnoticed(double seconds) { Q_EMIT computerSlept(seconds); }
    bool holds = false;
};

// Clients (expanded) > [Acme: Planning 90 s, Calls 30 s; Globex: Design 60 s; Empty (no tasks)].
std::unique_ptr<VLJobGroup> sampleTree()
{
    auto root = std::make_unique<VLJobGroup>(-1);
    VLJobGroup* clients = addGroup(*root, u"Clients"_qs, true);
    VLJob* acme = addJob(*clients, u"Acme"_qs);
    addTask(*acme, 90, u"Planning"_qs);
    addTask(*acme, 30, u"Calls"_qs);
    VLJob* globex = addJob(*clients, u"Globex"_qs);
    addTask(*globex, 60, u"Design"_qs);
    addJob(*clients, u"Empty"_qs);
    return root;
}

enum Row
{
    ClientsRow = 0,
    AcmeRow = 1,
    GlobexRow = 2,
    EmptyRow = 3
};
} // namespace

// The timer: what it adds to which task, across stalls, clock steps and sleeps, its idle offers, and its timers.
class TestTiming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { KRAppController::initialize(); }
    void init();
    void cleanup();

    void accounting_data();
    void accounting();
    void refusesToStartWithoutTimedTasks_data();
    void refusesToStartWithoutTimedTasks();
    void timersFollowTheState();
    void stopWhileAsleepStopsEveryTimer();
    void tickWithoutTaskAddsNothingAndKeepsRunning();
    void storedSelectionBeyondTheTasksTimesTheLastTask();
    void removingTheTimedTasks_data();
    void removingTheTimedTasks();
    void iconRedrawnOnceWhenTheHourTurns();
    void anHourOfJitterStallsAndSleepAddsExactlyWhatPassed();
    void iconFollowsTheTimerAndTheSettings();
    void buttonImagesAndEnabling();
    void toggleNotificationStartsAndStops();
    void theRealButtonStartsAndStops();

    void idleText_data();
    void idleText();
    void idleWarning_data();
    void idleWarning();
    void subtractTakesFromTheTaskTimedWhileAway();
    void warningDoesNotOutliveTheRun();
    void alertIsNeverOpenedTwice();
    void sleepIsOfferedAsIdleTime();
    void shortSleepDoesNotSwellLaterOffers();
    void sleepWhileStoppedIsNotCounted();
    void doubledWakeChangesNothing();
    void sleepUnnoticedCountsAsIdle();
    void goingToSleepSavesAndHoldsOnlyWhileTiming();
    void timedTimeIsSavedAtOnce_data();
    void timedTimeIsSavedAtOnce();
    void sortedTableTimesTheTaskShownSelected();
    void idleAndWakeLogLines_data();
    void idleAndWakeLogLines();

private:
    void start(int jobRow = AcmeRow, int taskRow = 1);
    VLJob* job(int row) const;
    VLTask* task(int jobRow, int taskRow) const { return job(jobRow)->taskAtIndex(taskRow); }
    void tick(double seconds)
    {
        m_env->clock().advance(seconds);
        m_app->controller.updateTime();
    }
    // One idle check with the counter at `seconds`, after 2.5 s of the clock.
    void idleCheck(quint64 seconds)
    {
        m_env->clock().advance(2.5);
        m_idleSeconds = seconds;
        m_app->controller.idleTimerFired();
    }

    using AppRun = VLAppRun;

    std::unique_ptr<VLTestEnvironment> m_env;
    std::unique_ptr<AppRun> m_app;
    FakeSleepWatcher* m_sleep = nullptr;
    quint64 m_idleSeconds = 0;
};

void TestTiming::init()
{
    m_env = std::make_unique<VLTestEnvironment>();
    QVERIFY(QDir().mkpath(m_env->applicationFolder()));
    QFile file(m_env->applicationFolder() + u"/jobData.twk"_qs);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(VLTreeArchiver::archivedDataWithRootObject(*sampleTree()));
    file.close();
    m_env->set(u"jobRow"_qs, int(AcmeRow));
    m_env->set(u"maxIdleTime"_qs, 5);
    m_idleSeconds = 0;
    m_app = std::make_unique<AppRun>();
    m_app->controller.setIdleSource(std::make_unique<FakeIdleSource>(&m_idleSeconds));
    auto watcher = std::make_unique<FakeSleepWatcher>();
    m_sleep = watcher.get();
    m_app->controller.setSleepWatcher(std::move(watcher));
}

void TestTiming::cleanup()
{
    m_app.reset();
    m_env.reset();
    VLAlert::setPresenter({});
}

VLJob* TestTiming::job(int row) const
{
    return VLJobs::itemForIndex(m_app->window.jobsOutlineView()->indexForRow(row))->asJob();
}

void TestTiming::start(int jobRow, int taskRow)
{
    m_app->window.jobsOutlineView()->selectRow(jobRow);
    m_app->controller.tasksArrayController()->setSelectionIndex(taskRow);
    m_app->controller.timerButtonAction();
    QVERIFY(m_app->controller.isTiming());
}

void TestTiming::accounting_data()
{
    // Steps: "t N" advances N seconds and ticks; "w N" steps the wall clock only; "z N" sleeps N seconds unnoticed;
    // "g" selects Globex in the job list; "s" stops; "r N" selects task row N of the shown job; "S" and "W" are the
    // notices that the computer goes to sleep and woke; "u N" tells of a sleep of N seconds seen only after it.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<double>("planning");
    QTest::addColumn<double>("calls");
    QTest::addColumn<double>("design");

    QTest::newRow("three ticks on the second task") << u"t 1;t 1;t 1"_qs << 90.0 << 33.0 << 60.0;
    QTest::newRow("a ten-second stall adds all of it") << u"t 1;t 10"_qs << 90.0 << 41.0 << 60.0;
    QTest::newRow("another job selected while running") << u"t 1;g;t 1;t 1"_qs << 90.0 << 33.0 << 60.0;
    QTest::newRow("stop 0.6 s after a tick adds nothing more") << u"t 1;z 0.6;s"_qs << 90.0 << 31.0 << 60.0;
    QTest::newRow("another task of the timed job selected") << u"t 1;r 0;t 2"_qs << 92.0 << 31.0 << 60.0;
    QTest::newRow("wall clock stepped back an hour") << u"t 1;w -3600;t 1"_qs << 90.0 << 32.0 << 60.0;
    QTest::newRow("wall clock stepped forward a day") << u"t 1;w 86400;t 1"_qs << 90.0 << 32.0 << 60.0;
    QTest::newRow("an unannounced sleep is added at the next tick") << u"t 1;z 1200;t 1"_qs << 90.0 << 1232.0 << 60.0;
    QTest::newRow("a stop within a second of a wake keeps the sleep")
        << u"t 1;S;z 1200;W;z 0.6;s"_qs << 90.0 << 1231.0 << 60.0;
    QTest::newRow("a stop within a second of an unannounced sleep keeps it")
        << u"t 1;z 1200;u 1200;z 0.6;s"_qs << 90.0 << 1231.0 << 60.0;
}

void TestTiming::accounting()
{
    QFETCH(QString, steps);
    start(AcmeRow, 1);
    VLJob* acme = job(AcmeRow);
    for (const QString& step : steps.split(u';')) {
        const QStringList parts = step.split(u' ');
        const double value = parts.size() > 1 ? parts[1].toDouble() : 0.0;
        switch (parts[0].at(0).unicode()) {
        case 't':
            tick(value);
            break;
        case 'w':
            m_env->clock().stepWallClock(value);
            break;
        case 'z':
            m_env->clock().suspend(value);
            break;
        case 'g':
            m_app->window.jobsOutlineView()->selectRow(GlobexRow);
            QCOMPARE(m_app->controller.jobs()->activeJob(), acme);
            break;
        case 'r':
            m_app->controller.tasksArrayController()->setSelectionIndex(int(value));
            break;
        case 's':
            m_app->controller.timerButtonAction();
            break;
        case 'S':
            m_sleep->sleep();
            break;
        case 'W':
            m_sleep->wake();
            break;
        case 'u':
            m_sleep->sleptUnnoticed(value);
            break;
        default:
            QFAIL("unknown step");
        }
    }
    QFETCH(double, planning);
    QFETCH(double, calls);
    QFETCH(double, design);
    QCOMPARE(acme->taskAtIndex(0)->time(), planning);
    QCOMPARE(acme->taskAtIndex(1)->time(), calls);
    QCOMPARE(task(GlobexRow, 0)->time(), design);
}

void TestTiming::refusesToStartWithoutTimedTasks_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("a group selected") << int(ClientsRow);
    QTest::newRow("a job without tasks") << int(EmptyRow);
    QTest::newRow("nothing selected") << -1;
}

void TestTiming::refusesToStartWithoutTimedTasks()
{
    QFETCH(int, row);
    VLJobOutlineView* outline = m_app->window.jobsOutlineView();
    if (row < 0) {
        outline->selectionModel()->clearSelection();
    } else {
        outline->selectRow(row);
    }
    m_app->controller.timerButtonAction();
    // Through the space bar's notification too.
    Q_EMIT VLNotificationCenter::defaultCenter()->VLToggleTimerNotification();
    QVERIFY(!m_app->controller.isTiming());
    QVERIFY(!m_app->controller.tickTimer().isActive());
    QCOMPARE(m_app->controller.jobs()->activeJob(), nullptr);
    QVERIFY(VLAlert::shownAlerts().isEmpty());
}

void TestTiming::timersFollowTheState()
{
    const KRAppController& c = m_app->controller;
    start();
    QCOMPARE(c.jobs()->activeJob(), job(AcmeRow));
    QCOMPARE(c.tickTimer().interval(), 1000);
    QCOMPARE(c.animationTimer().interval(), 100);
    QCOMPARE(c.idleTimer().interval(), 2500);
    QVERIFY(c.tickTimer().isActive() && c.animationTimer().isActive() && c.idleTimer().isActive());
    QVERIFY(m_sleep->holds);

    m_sleep->sleep();
    QVERIFY(!c.tickTimer().isActive() && !c.idleTimer().isActive());
    QVERIFY(c.animationTimer().isActive());
    m_sleep->wake();
    QVERIFY(c.tickTimer().isActive() && c.idleTimer().isActive());

    m_app->controller.timerButtonAction();
    QVERIFY(!c.isTiming());
    QVERIFY(!c.tickTimer().isActive() && !c.animationTimer().isActive() && !c.idleTimer().isActive());
    QCOMPARE(c.jobs()->activeJob(), nullptr);
    QVERIFY(!m_sleep->holds);
}

void TestTiming::stopWhileAsleepStopsEveryTimer()
{
    const KRAppController& c = m_app->controller;
    start();
    m_sleep->sleep();
    m_app->controller.timerButtonAction();
    QVERIFY(!c.animationTimer().isActive());
    m_sleep->wake();
    QVERIFY(!c.tickTimer().isActive() && !c.idleTimer().isActive());
    start();
    // The real timers, for a second and a half: one tick, about fifteen frames, never doubled.
    QSignalSpy frames(&c.animationTimer(), &QTimer::timeout);
    QTest::qWait(1050);
    QVERIFY2(frames.count() <= 12, qPrintable(QString::number(frames.count())));
}

void TestTiming::tickWithoutTaskAddsNothingAndKeepsRunning()
{
    start(AcmeRow, 1);
    VLJob* acme = job(AcmeRow);
    acme->setSelectedTask(5);
    tick(1);
    QVERIFY(m_app->controller.isTiming());
    QCOMPARE(acme->taskAtIndex(0)->time(), 90.0);
    QCOMPARE(acme->taskAtIndex(1)->time(), 30.0);
    acme->setSelectedTask(0);
    tick(1);
    // Only the time since the previous tick: nothing from the tick that found no task is carried over.
    QCOMPARE(acme->taskAtIndex(0)->time(), 91.0);
}

void TestTiming::storedSelectionBeyondTheTasksTimesTheLastTask()
{
    // A file edited by hand, whose Acme names a fifth task of its two.
    m_app.reset();
    std::unique_ptr<VLJobGroup> tree = sampleTree();
    tree->childAtIndex(0)->asGroup()->childAtIndex(0)->asJob()->setSelectedTask(4);
    QFile file(m_env->applicationFolder() + u"/jobData.twk"_qs);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(VLTreeArchiver::archivedDataWithRootObject(*tree));
    file.close();
    m_app = std::make_unique<AppRun>();
    QCOMPARE(m_app->controller.jobs()->currentJob(), job(AcmeRow));
    QCOMPARE(m_app->controller.tasksArrayController()->selectionIndex(), 1);
    m_app->controller.timerButtonAction();
    tick(3);
    QCOMPARE(task(AcmeRow, 1)->time(), 33.0);
}

void TestTiming::removingTheTimedTasks_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("running");
    QTest::newRow("one of two: the timer goes on") << QList<int>{1} << true;
    QTest::newRow("the last ones: the timer stops") << QList<int>{0, 1} << false;
}

void TestTiming::removingTheTimedTasks()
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
    QCOMPARE(m_app->controller.isTiming(), running);
    QCOMPARE(m_app->controller.tickTimer().isActive(), running);
    if (running) {
        return;
    }
    QCOMPARE(m_app->controller.jobs()->activeJob(), nullptr);
    // A task added afterwards starts from nothing: no time waits for it.
    tasks->add();
    tick(5);
    QCOMPARE(job(AcmeRow)->taskAtIndex(0)->time(), 0.0);
}

void TestTiming::iconRedrawnOnceWhenTheHourTurns()
{
    task(AcmeRow, 1)->setSeconds(3597.2);
    start(AcmeRow, 1);
    tick(1); // 59:58, minute 59: the first tick sets the minute
    QSignalSpy icons(&m_app->controller, &KRAppController::dockIconChanged);
    tick(1); // 59:59
    QCOMPARE(icons.count(), 0);
    tick(1); // 1:00:00: minute 0
    QCOMPARE(icons.count(), 1);
    tick(1);
    tick(58);
    QCOMPARE(icons.count(), 1);
    tick(1); // 1:01:00
    QCOMPARE(icons.count(), 2);
}

void TestTiming::anHourOfJitterStallsAndSleepAddsExactlyWhatPassed()
{
    QRandomGenerator random(20261221);
    start(AcmeRow, 0);
    const double before = task(AcmeRow, 0)->time();
    const double startElapsed = VLClock::elapsed();
    for (int i = 0; i < 3600; ++i) {
        double step = 0.8 + random.bounded(0.4);
        if (i % 600 == 599) {
            step += 10.0; // the event loop stalled
        }
        if (i == 1800) {
            m_sleep->sleep();
            m_env->clock().suspend(1200);
            m_sleep->wake();
        }
        if (i % 97 == 0) {
            m_env->clock().stepWallClock(i % 2 ? -30 : 45); // NTP and users adjusting the clock
        }
        tick(step);
    }
    const double passed = VLClock::elapsed() - startElapsed;
    QVERIFY(qAbs(task(AcmeRow, 0)->time() - before - passed) < 1e-6);
}

void TestTiming::iconFollowsTheTimerAndTheSettings()
{
    const QImage plain = VLDockIconRenderer::render({});
    QSignalSpy icons(&m_app->controller, &KRAppController::dockIconChanged);
    auto last = [&] {
        return icons.last().at(0).value<QImage>();
    };
    start();
    QCoreApplication::processEvents();
    QVERIFY(!icons.isEmpty());
    QVERIFY(last() != plain);
    const QImage timed = last();
    // Both settings off: the plain icon, at once.
    m_env->set(u"showBadge"_qs, false);
    m_env->set(u"showTimeStamp"_qs, false);
    QCOMPARE(last(), plain);
    m_env->set(u"showTimeStamp"_qs, true);
    QVERIFY(last() != plain);
    m_env->set(u"showBadge"_qs, true);
    QCOMPARE(last(), timed);
    // Stopping restores the plain icon on the next turn of the event loop.
    m_app->controller.timerButtonAction();
    QCoreApplication::processEvents();
    QCOMPARE(last(), plain);
    QCOMPARE(m_app->window.windowIcon().pixmap(128).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             plain.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestTiming::buttonImagesAndEnabling()
{
    KRAppController& c = m_app->controller;
    QCOMPARE(c.timerButtonImageName(), u"goButton"_qs);
    c.tasksArrayController()->setSelectionIndex(VLTaskArrayController::NoSelection);
    // The list keeps one task selected; an empty job has none.
    m_app->window.jobsOutlineView()->selectRow(EmptyRow);
    QVERIFY(!c.isTimerButtonEnabled());
    m_app->window.jobsOutlineView()->selectRow(AcmeRow);
    QVERIFY(c.isTimerButtonEnabled());
    start();
    QCOMPARE(c.timerButtonImageName(), u"stop1"_qs);
    QStringList frames;
    for (int i = 0; i < 8; ++i) {
        c.updateAnimation();
        frames << c.timerButtonImageName();
    }
    QCOMPARE(frames, (QStringList{u"stop2"_qs, u"stop3"_qs, u"stop4"_qs, u"stop5"_qs, u"stop6"_qs, u"stop7"_qs,
                                  u"stop8"_qs, u"stop1"_qs}));
    // Running: enabled even when another job without tasks is shown.
    m_app->window.jobsOutlineView()->selectRow(EmptyRow);
    QVERIFY(c.isTimerButtonEnabled());
    c.timerButtonAction();
    QCOMPARE(c.timerButtonImageName(), u"goButton"_qs);
    QVERIFY(!c.isTimerButtonEnabled());
}

void TestTiming::toggleNotificationStartsAndStops()
{
    m_app->window.jobsOutlineView()->selectRow(GlobexRow);
    Q_EMIT VLNotificationCenter::defaultCenter()->VLToggleTimerNotification();
    QVERIFY(m_app->controller.isTiming());
    QCOMPARE(m_app->controller.jobs()->activeJob(), job(GlobexRow));
    Q_EMIT VLNotificationCenter::defaultCenter()->VLToggleTimerNotification();
    QVERIFY(!m_app->controller.isTiming());
}

void TestTiming::theRealButtonStartsAndStops()
{
    VLBottomButton* button = m_app->window.bottomBar()->timerButton();
    m_app->window.jobsOutlineView()->selectRow(EmptyRow);
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->disabledImageName(), u"goButton_disabled"_qs);
    m_app->window.jobsOutlineView()->selectRow(AcmeRow);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->imageName(), u"goButton"_qs);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(m_app->controller.isTiming());
    QCOMPARE(button->imageName(), u"stop1"_qs);
    // The real animation timer: a few frames in 0.35 s.
    QTRY_VERIFY_WITH_TIMEOUT(button->imageName() != u"stop1"_qs, 1000);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!m_app->controller.isTiming());
    QCOMPARE(button->imageName(), u"goButton"_qs);
}

void TestTiming::idleText_data()
{
    QTest::addColumn<quint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("61") << quint64(61) << u" 1 minute and 1 second"_qs;
    QTest::newRow("7322") << quint64(7322) << u" 2 hours 2 minutes and 2 seconds"_qs;
    QTest::newRow("3600") << quint64(3600) << u" 1 hour"_qs;
    QTest::newRow("3930") << quint64(3930) << u" 1 hour 5 minutes and 30 seconds"_qs;
    QTest::newRow("minutes alone take no and") << quint64(600) << u" 10 minutes"_qs;
    QTest::newRow("one minute alone") << quint64(60) << u" 1 minute"_qs;
    QTest::newRow("hours and seconds") << quint64(3630) << u" 1 hour 30 seconds"_qs;
    QTest::newRow("one second") << quint64(1) << u" 1 second"_qs;
}

void TestTiming::idleText()
{
    QFETCH(quint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(KRAppController::idleText(seconds), text);
}

void TestTiming::idleWarning_data()
{
    // Counter readings, one per check, with a limit of 5 minutes.
    QTest::addColumn<QList<quint64>>("readings");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("offered"); // the idle text of the alert, empty for none

    QTest::newRow("280 s stays below the limit") << QList<quint64>{280} << false << QString();
    QTest::newRow("300 s reaches it") << QList<quint64>{300} << true << QString();
    QTest::newRow("no alert while still away") << QList<quint64>{300, 400, 450} << true << QString();
    QTest::newRow("the largest reading is offered on return")
        << QList<quint64>{300, 400, 450, 2} << false << u" 7 minutes and 30 seconds"_qs;
    QTest::newRow("a dip below the limit never started anything") << QList<quint64>{290, 1} << false << QString();
}

void TestTiming::idleWarning()
{
    QFETCH(QList<quint64>, readings);
    start();
    VLAlert::setNextAnswer(VLAlert::SecondButton);
    for (quint64 reading : std::as_const(readings)) {
        idleCheck(reading);
    }
    QFETCH(bool, pending);
    QFETCH(QString, offered);
    QCOMPARE(m_app->controller.isIdleWarningPending(), pending);
    if (offered.isEmpty()) {
        QVERIFY(VLAlert::shownAlerts().isEmpty());
        VLAlert::setNextAnswer(VLAlert::FirstButton); // unused
        return;
    }
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    const VLAlert::Request& alert = VLAlert::shownAlerts().first();
    QCOMPARE(alert.style, VLAlert::Style::Warning);
    QCOMPARE(alert.message, u"Idle Warning"_qs);
    QCOMPARE(alert.informativeText, u"You've been idle for"_qs + offered +
                                        u", would you like to subtract this time from the currently running timer?"_qs);
    QCOMPARE(alert.buttons, (QStringList{u"Subtract"_qs, u"Do Nothing"_qs}));
}

void TestTiming::subtractTakesFromTheTaskTimedWhileAway()
{
    // Away for 600 s while the timer ran on Calls (30 s + 600 s); back, the click selects Planning.
    m_env->set(u"maxIdleTime"_qs, 10);
    start(AcmeRow, 1);
    for (int i = 0; i < 600; ++i) {
        tick(1);
    }
    idleCheck(600);
    m_app->controller.tasksArrayController()->setSelectionIndex(0);
    tick(1);
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    idleCheck(1);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QCOMPARE(task(AcmeRow, 1)->time(), 30.0);
    // Planning kept the tick after the click (the 2.5 s of the check and 1 s).
    QCOMPARE(task(AcmeRow, 0)->time(), 93.5);

    // Never more than the timer gave the task: 100 s of ticks on a task of 1000 s, 600 s idle.
    VLAlert::clearShownAlerts();
    m_app->controller.timerButtonAction();
    task(AcmeRow, 0)->setSeconds(1000);
    start(AcmeRow, 0);
    for (int i = 0; i < 100; ++i) {
        tick(1);
    }
    idleCheck(600);
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    idleCheck(0);
    QCOMPARE(task(AcmeRow, 0)->time(), 1000.0);

    // "Do Nothing" leaves it all.
    m_app->controller.timerButtonAction();
    start(AcmeRow, 0);
    for (int i = 0; i < 600; ++i) {
        tick(1);
    }
    idleCheck(600);
    VLAlert::setNextAnswer(VLAlert::SecondButton);
    idleCheck(0);
    QCOMPARE(task(AcmeRow, 0)->time(), 1600.0);
}

void TestTiming::warningDoesNotOutliveTheRun()
{
    start();
    idleCheck(900);
    QVERIFY(m_app->controller.isIdleWarningPending());
    m_app->controller.timerButtonAction();
    start();
    QVERIFY(!m_app->controller.isIdleWarningPending());
    idleCheck(1);
    QVERIFY(VLAlert::shownAlerts().isEmpty());
}

void TestTiming::alertIsNeverOpenedTwice()
{
    start();
    int presented = 0;
    VLAlert::setPresenter([&](const VLAlert::Request&) {
        ++presented;
        // The idle timer fires inside the alert's event loop.
        idleCheck(0);
        idleCheck(1000);
        idleCheck(0);
        return int(VLAlert::SecondButton);
    });
    idleCheck(400);
    idleCheck(1);
    QCOMPARE(presented, 1);
}

void TestTiming::sortedTableTimesTheTaskShownSelected()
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
    m_app->controller.timerButtonAction();
    QVERIFY(m_app->controller.isTiming());
    tick(1);
    tick(1);
    QCOMPARE(job(AcmeRow)->selectedTaskObject()->time(), 92.0);
    m_app->controller.timerButtonAction();
    // Away and back: the list shows the stored order, with the same task selected.
    m_app->window.jobsOutlineView()->selectRow(GlobexRow);
    m_app->window.jobsOutlineView()->selectRow(AcmeRow);
    QCOMPARE(tasks->selectedObjects().size(), 1);
    QCOMPARE(tasks->selectedObjects().first()->VL_TASK_DESCRIPTION(), u"Planning"_qs);
    QCOMPARE(tasks->selectedObjects().first()->time(), 92.0);
}

void TestTiming::idleAndWakeLogLines_data()
{
    // Steps: "i N" an idle check with the counter at N seconds; "s N" a sleep of N seconds with both notices;
    // "z N" a sleep of N seconds seen only afterwards; "x" stops the timer.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("firstBuild");
    QTest::addColumn<QStringList>("secondBuild");

    QTest::newRow("an idle check") << u"i 7"_qs << QStringList()
                                   << QStringList{u"currentIdleTime: 7"_qs, u"sleepIdleTime: 0"_qs};
    QTest::newRow("a wake") << u"s 1200"_qs << QStringList() << QStringList{u"set sleep time to 1200"_qs};
    QTest::newRow("an idle check after a wake counts the sleep")
        << u"s 1200;i 3"_qs << QStringList()
        << QStringList{u"set sleep time to 1200"_qs, u"currentIdleTime: 1203"_qs, u"sleepIdleTime: 1200"_qs};
    QTest::newRow("a sleep seen only afterwards")
        << u"z 300"_qs << QStringList() << QStringList{u"set sleep time to 300"_qs};
    // Without a running timer there is no idle check and no accounted sleep: nothing is written.
    QTest::newRow("stopped") << u"x;i 7;s 60"_qs << QStringList() << QStringList();
}

void TestTiming::idleAndWakeLogLines()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, firstBuild);
    QFETCH(QStringList, secondBuild);
    start();
    QStringList log;
    VLLog::setSink([&log](const QString& line) { log.append(line); });
    for (const QString& step : steps.split(u';')) {
        const QStringList parts = step.split(u' ');
        const double n = parts.size() > 1 ? parts.at(1).toDouble() : 0;
        if (parts.first() == u"i") {
            idleCheck(quint64(n));
        } else if (parts.first() == u"s") {
            m_sleep->sleep();
            m_env->clock().suspend(n);
            m_sleep->wake();
        } else if (parts.first() == u"z") {
            m_sleep->sleptUnnoticed(n);
        } else if (parts.first() == u"x") {
            m_app->controller.timerButtonAction();
        }
    }
    VLLog::setSink({});
    QCOMPARE(log, kSecondBuild ? secondBuild : firstBuild);
}

void TestTiming::sleepIsOfferedAsIdleTime()
{
    m_env->set(u"maxIdleTime"_qs, 10);
    start(AcmeRow, 1);
    tick(1);
    m_sleep->sleep();
    m_env->clock().suspend(1200);
    m_sleep->wake();
    QCOMPARE(m_app->controller.sleepIdleTime(), quint64(1200));
    tick(1);
    QCOMPARE(task(AcmeRow, 1)->time(), 30.0 + 1 + 1200 + 1);
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    idleCheck(1); // the key press that woke the computer
    idleCheck(0);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
    QVERIFY(VLAlert::shownAlerts().first().informativeText.contains(u" 20 minutes and 1 second"_qs));
    // Back to what the task held before the sleep, give or take the ticks after the return.
    QVERIFY(task(AcmeRow, 1)->time() < 40.0);
}

void TestTiming::shortSleepDoesNotSwellLaterOffers()
{
    m_env->set(u"maxIdleTime"_qs, 10);
    start();
    m_sleep->sleep();
    m_env->clock().suspend(60);
    m_sleep->wake();
    idleCheck(1); // the user is back at once
    QCOMPARE(m_app->controller.sleepIdleTime(), quint64(0));
    idleCheck(590); // later, 590 s away: below the limit on its own
    QVERIFY(!m_app->controller.isIdleWarningPending());
}

void TestTiming::sleepWhileStoppedIsNotCounted()
{
    m_sleep->sleep();
    m_env->clock().suspend(3600);
    m_sleep->wake();
    start();
    QCOMPARE(m_app->controller.sleepIdleTime(), quint64(0));
    idleCheck(1);
    QVERIFY(!m_app->controller.isIdleWarningPending());
    QVERIFY(m_app->controller.tickTimer().isActive());
}

void TestTiming::doubledWakeChangesNothing()
{
    start();
    m_sleep->wake();
    QCOMPARE(m_app->controller.sleepIdleTime(), quint64(0));
    m_sleep->sleep();
    m_env->clock().suspend(100);
    m_sleep->wake();
    m_env->clock().advance(50);
    m_sleep->wake();
    QCOMPARE(m_app->controller.sleepIdleTime(), quint64(100));
    QVERIFY(m_app->controller.tickTimer().isActive());
}

void TestTiming::sleepUnnoticedCountsAsIdle()
{
    m_env->set(u"maxIdleTime"_qs, 10);
    start(AcmeRow, 1);
    tick(1);
    m_env->clock().suspend(1500);
    m_sleep->sleptUnnoticed(1500);
    tick(1);
    QCOMPARE(task(AcmeRow, 1)->time(), 30.0 + 1502);
    VLAlert::setNextAnswer(VLAlert::SecondButton);
    idleCheck(0);
    idleCheck(0);
    QCOMPARE(VLAlert::shownAlerts().size(), 1);
}

void TestTiming::goingToSleepSavesAndHoldsOnlyWhileTiming()
{
    const QString path = m_env->applicationFolder() + u"/jobData.twk"_qs;
    start(AcmeRow, 1);
    m_env->clock().advance(42);
    m_sleep->sleep();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    auto saved = VLTreeUnarchiver::unarchiveObjectWithData(file.readAll());
    QVERIFY(saved);
    auto* root = static_cast<VLJobGroup*>(saved.root.get());
    const VLJob* acme = root->childAtIndex(0)->asGroup()->childAtIndex(0)->asJob();
    QCOMPARE(acme->taskAtIndex(1)->time(), 72.0);
}

void TestTiming::timedTimeIsSavedAtOnce_data()
{
    QTest::addColumn<bool>("subtract");
    QTest::newRow("the timer stopped") << false;
    QTest::newRow("idle time subtracted while it runs") << true;
}

void TestTiming::timedTimeIsSavedAtOnce()
{
    QFETCH(bool, subtract);
    const auto savedCalls = [this] {
        m_app->controller.jobDataStore().waitForSaves();
        QFile file(m_env->applicationFolder() + u"/jobData.twk"_qs);
        if (!file.open(QIODevice::ReadOnly)) {
            return -1.0;
        }
        auto saved = VLTreeUnarchiver::unarchiveObjectWithData(file.readAll());
        return saved.root
                   ? saved.root->asGroup()->childAtIndex(0)->asGroup()->childAtIndex(0)->asJob()->taskAtIndex(1)->time()
                   : -1.0;
    };
    start(AcmeRow, 1);
    if (!subtract) {
        for (int i = 0; i < 20; ++i) {
            tick(1);
        }
        m_app->controller.timerButtonAction();
        QCOMPARE(savedCalls(), 50.0);
        return;
    }
    for (int i = 0; i < 400; ++i) {
        tick(1);
    }
    m_app->controller.saveTimerFired();
    QCOMPARE(savedCalls(), 430.0);
    idleCheck(400);
    VLAlert::setNextAnswer(VLAlert::FirstButton);
    idleCheck(1);
    QCOMPARE(task(AcmeRow, 1)->time(), 30.0);
    QCOMPARE(savedCalls(), 30.0);
}

QTEST_MAIN(TestTiming)
#include "tst_timing.moc"
